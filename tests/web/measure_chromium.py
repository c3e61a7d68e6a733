#!/usr/bin/env python3
"""Prints what the browser tests can count on from this machine's headless
Chromium: start-up time to the first page load, the WebGL renderer, whether
the audio clock runs with no sound card (muted and not), and whether
screenshots show WebGL canvases (drawing buffer preserved or not).

    python3 tests/web/measure_chromium.py [--rounds N]

A measuring program, not a test: it prints figures and fails only if the
browser does.
"""

import argparse
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import png  # noqa: E402
from chromium import Chromium  # noqa: E402
from served_folder import Server  # noqa: E402
from test_driver import FIXTURES  # noqa: E402


def spread(values):
    return f"best {min(values):.2f} s, median {statistics.median(values):.2f} s, " \
           f"worst {max(values):.2f} s over {len(values)} rounds"


def measure_start(url, rounds):
    starts, loads = [], []
    for _ in range(rounds):
        began = time.monotonic()
        with Chromium(320, 240) as browser:
            started = time.monotonic()
            browser.goto(url)
            browser.wait_for_console("fixture ready")
            loaded = time.monotonic()
        starts.append(started - began)
        loads.append(loaded - began)
    print(f"start-up to the first reply: {spread(starts)}")
    print(f"start-up to the page loaded and its script run: {spread(loads)}")


def measure_page(url, mute_audio):
    with Chromium(320, 240, mute_audio=mute_audio) as browser:
        browser.goto(url)
        browser.wait_for("fixture.frames > 2")
        label = "--mute-audio" if mute_audio else "no --mute-audio"
        if not mute_audio:
            print(f"WebGL renderer: {browser.evaluate('fixture.renderer')}")
            picture = png.read(browser.screenshot())
            for selector, what in [("#gl", "preserveDrawingBuffer false, redrawn every frame"),
                                   ("#once", "preserveDrawingBuffer false, drawn once"),
                                   ("#kept", "preserveDrawingBuffer true, drawn once")]:
                mean = png.mean_colour(picture.crop(browser.element_box(selector)))
                print(f"screenshot of a canvas, {what}: mean colour "
                      f"{tuple(round(v) for v in mean[:3])}")
        before = browser.evaluate("[fixture.audioState, navigator.userActivation.hasBeenActive]")
        idle = browser.evaluate("measureAudioClock(1)")
        browser.press("A")
        browser.wait_for("fixture.audioState === 'running'", timeout=5)
        after = browser.evaluate("[fixture.audioState, navigator.userActivation.hasBeenActive]")
        clock = browser.evaluate("measureAudioClock(2)")
        steps = browser.evaluate("measureAudioSteps(0.5)")
        print(f"audio ({label}): before a key {before[0]} (user active {before[1]}), "
              f"currentTime +{idle['current']:.3f} s in {idle['wall']:.2f} s; "
              f"after key A {after[0]} (user active {after[1]})")
        print(f"  over {clock['wall']:.3f} s of wall time: currentTime +{clock['current']:.4f} s, "
              f"getOutputTimestamp().contextTime +{clock['context']:.4f} s; "
              f"{clock['sampleRate']} Hz, baseLatency {clock['baseLatency']}, "
              f"outputLatency {clock['outputLatency']}")
        print(f"  currentTime polled for 0.5 s took {steps['distinct']} distinct values, "
              f"a mean step of {steps['meanStep'] * 1000:.1f} ms")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=3)
    options = parser.parse_args()
    server = Server(FIXTURES)
    try:
        print(f"load average: {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores")
        measure_start(server.url, options.rounds)
        measure_page(server.url, mute_audio=False)
        measure_page(server.url, mute_audio=True)
    finally:
        server.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
