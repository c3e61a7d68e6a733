"""Runs a unittest suite and prints only failures and one summary line, so a
CI log shows "test_driver: 9 passed, 0 failed in 12.3 s" and the exit code
says the rest."""

import io
import time
import unittest


def run_quietly(name, suite):
    """Runs `suite`; prints each failure in full, then one line. Returns the
    exit code: 0 when everything passed, 1 otherwise."""
    started = time.monotonic()
    stream = io.StringIO()
    result = unittest.TextTestRunner(stream=stream, verbosity=0).run(suite)
    problems = result.failures + result.errors
    for test, trace in problems:
        print(f"FAIL: {test}\n{trace}")
    # A test with several failing subtests counts once.
    failed = len({getattr(test, "test_case", test).id() for test, _ in problems})
    passed = result.testsRun - failed - len(result.skipped)
    skipped = f", {len(result.skipped)} skipped" if result.skipped else ""
    print(f"{name}: {passed} passed, {failed} failed{skipped} "
          f"in {time.monotonic() - started:.1f} s")
    return 0 if failed == 0 and result.testsRun > 0 else 1
