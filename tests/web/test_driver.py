#!/usr/bin/env python3
"""Tests of the browser-test tools on a page of their own (fixtures/): the
folder server (tools/web/serve.py) and the Chromium driver (chromium.py),
with screenshots read by png.py.

    python3 tests/web/test_driver.py     (exit code 0 or 1, one summary line)

One browser serves the page tests; the tests of start-up failure, death and
clean-up start their own.
"""

import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
REPOSITORY = os.path.dirname(os.path.dirname(HERE))
SERVE = os.path.join(REPOSITORY, "tools", "web", "serve.py")
FIXTURES = os.path.join(HERE, "fixtures")
sys.path.insert(0, HERE)
import png  # noqa: E402
from chromium import Chromium, ChromiumError  # noqa: E402
from quiet_runner import run_quietly  # noqa: E402
from served_folder import Server  # noqa: E402

WIDTH, HEIGHT = 320, 240
GL_BOX = (20, 30, 64, 48)  # where index.html puts the redrawn canvas
RED, GREEN, BLUE = (255, 0, 0), (0, 255, 0), (0, 0, 255)


def processes_of(group, profile_dir):
    """Live processes in the browser's process group or naming its profile."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            with open(f"/proc/{entry}/cmdline", "rb") as cmdline:
                command = cmdline.read().decode(errors="replace")
        except OSError:
            continue
        if fields[0] != "Z" and (int(fields[2]) == group or profile_dir in command):
            found.append(int(entry))
    return found


# --- the server ----------------------------------------------------------------


class Serving(unittest.TestCase):
    def test_types_listing_and_paths_outside(self):
        with tempfile.TemporaryDirectory() as root:
            folder = os.path.join(root, "site")
            os.makedirs(os.path.join(folder, "sub"))
            for name in ("cinderveil.wasm", "cinderveil.js", "music.mp3", "index.html"):
                open(os.path.join(folder, name), "w").close()
            with open(os.path.join(root, "secret.txt"), "w") as secret:
                secret.write("outside")
            os.symlink(os.path.join(root, "secret.txt"), os.path.join(folder, "link.txt"))
            os.symlink(root, os.path.join(folder, "linked"))
            server = Server(folder)
            try:
                cases = [
                    ("/cinderveil.wasm", 200, "application/wasm"),
                    ("/cinderveil.js", 200, "text/javascript"),
                    ("/music.mp3", 200, "audio/mpeg"),
                    ("/", 200, "text/html"),
                    ("/sub/", 404, None),
                    ("/../secret.txt", 404, None),
                    ("/sub/../../secret.txt", 404, None),
                    ("/%2e%2e/secret.txt", 404, None),
                    ("/link.txt", 404, None),
                    ("/linked/secret.txt", 404, None),
                    ("/missing", 404, None),
                ]
                for path, status, content_type in cases:
                    with self.subTest(path=path):
                        got_status, got_type = server.get(path)
                        self.assertEqual(got_status, status)
                        if content_type:
                            self.assertEqual(got_type, content_type)
            finally:
                self.assertEqual(server.stop(), 0, "SIGTERM should end serve.py with code 0")

    def test_quiet_unless_verbose_and_clear_failures(self):
        for flags, requests_logged in [((), 0), (("--verbose",), 2)]:
            with self.subTest(flags=flags):
                listening = Server(FIXTURES, *flags)
                try:
                    listening.get("/index.html")
                    listening.get("/missing")
                    busy = subprocess.run(
                        [sys.executable, SERVE, FIXTURES, "--port", str(listening.port)],
                        capture_output=True, text=True, timeout=10)
                    self.assertEqual(busy.returncode, 2)
                    self.assertIn("cannot listen on 127.0.0.1", busy.stderr)
                finally:
                    self.assertEqual(listening.stop(), 0)
                self.assertEqual(listening.stderr.count('"GET '), requests_logged)
                if not flags:
                    self.assertEqual(listening.stderr, "")
        missing = subprocess.run([sys.executable, SERVE, "/no/such/folder"],
                                 capture_output=True, text=True, timeout=10)
        self.assertEqual((missing.returncode, missing.stdout), (2, ""))
        self.assertIn("no such folder: /no/such/folder", missing.stderr)


# --- the driver on the fixture page --------------------------------------------

server = None
browser = None


def setUpModule():
    global server, browser
    server = Server(FIXTURES)
    browser = Chromium(WIDTH, HEIGHT)
    try:
        browser.start()
    except BaseException:
        browser.close()
        server.stop()
        raise


def tearDownModule():
    browser.close()
    server.stop()


class Page(unittest.TestCase):
    def setUp(self):
        """A fresh load for each test: no key or console line carries over."""
        browser.goto(server.url)
        browser.wait_for_console(r"^fixture ready$", start=len(browser.console) - 5)
        self.first_line = len(browser.console)

    def shot(self):
        return png.read(browser.screenshot())

    def test_page_webgl_and_evaluate(self):
        self.assertEqual(browser.evaluate("[innerWidth, innerHeight]"), [WIDTH, HEIGHT])
        self.assertIn("SwiftShader", browser.evaluate("fixture.renderer"))
        self.assertEqual(browser.evaluate("({a: [1, 'two'], b: null})"), {"a": [1, "two"], "b": None})
        self.assertEqual(browser.evaluate("new Promise(r => setTimeout(() => r(42), 50))"), 42)
        self.assertGreater(browser.wait_for("fixture.frames > 3 && fixture.frames"), 3)
        with self.assertRaisesRegex(ChromiumError, "ReferenceError: nothing_here"):
            browser.evaluate("nothing_here.at_all")
        with self.assertRaisesRegex(ChromiumError, "cannot open"):
            browser.goto("http://127.0.0.1:1/", timeout=10)

    def test_keys_reach_the_page_as_a_keyboard_sends_them(self):
        expected = {
            "Escape": "Escape Escape 27", "F1": "F1 F1 112", "Enter": "Enter Enter 13",
            "Tab": "Tab Tab 9", "Space": "Space   32", "Y": "KeyY y 89", "N": "KeyN n 78",
            "ArrowLeft": "ArrowLeft ArrowLeft 37", "ArrowRight": "ArrowRight ArrowRight 39",
        }
        for name in expected:
            browser.press(name)
        sent = [f"keydown {line}" for line in expected.values()]
        downs = [k for k in browser.evaluate("fixture.keys") if k.startswith("keydown")]
        self.assertEqual(downs, sent)
        with self.assertRaisesRegex(ChromiumError, "no such key 'Shift'"):
            browser.press("Shift")

    def test_a_held_key_spans_frames(self):
        browser.press("N", hold=0.6)
        keys = browser.evaluate("fixture.keys")
        self.assertEqual(keys[-2:], ["keydown KeyN n 78", "keyup KeyN"])
        self.assertGreaterEqual(browser.evaluate("fixture.framesHeld.KeyN || 0"), 2)

    def test_console_lines_and_exceptions(self):
        browser.press("Y")
        line = browser.wait_for_console(r"^key KeyY$", start=self.first_line)
        self.assertEqual((line.kind, line.level), ("console", "log"))
        browser.evaluate("console.warn('careful', 3, [1, 'a'], null)")
        line = browser.wait_for_console(r"careful", start=self.first_line)
        self.assertEqual((line.level, line.text), ("warning", 'careful 3 Array(2) null'))
        browser.press("T")
        line = browser.wait_for_console(r"thrown on purpose", start=self.first_line)
        self.assertEqual(line.kind, "exception")

    def test_waits_that_run_out_say_what_they_waited_for(self):
        browser.evaluate("console.log('the last thing said')")
        browser.wait_for_console("the last thing said", start=self.first_line)
        for wait, what in [
            (lambda: browser.wait_for("fixture.colour === 'never'", timeout=0.5),
             "\"fixture.colour === 'never'\" to be truthy"),
            (lambda: browser.wait_for_console(r"never said", timeout=0.5),
             "a console line matching 'never said'"),
        ]:
            with self.subTest(what=what):
                started = time.monotonic()
                with self.assertRaises(ChromiumError) as caught:
                    wait()
                self.assertLess(time.monotonic() - started, 3.0)
                message = str(caught.exception)
                self.assertIn("timed out after 0.5 s waiting for " + what, message)
                self.assertIn("the last thing said", message)

    def test_screenshots_show_webgl_keys_and_text(self):
        browser.wait_for("fixture.frames > 2")
        picture = self.shot()
        self.assertEqual((picture.width, picture.height), (WIDTH, HEIGHT))
        self.assertEqual(png.colour_counts(picture, GL_BOX), {RED: 64 * 48})
        # the canvases drawn once, buffer preserved or not, are still shown
        self.assertEqual(png.mean_colour(browser_box_picture(picture, "#once"))[:3], BLUE)
        self.assertEqual(png.mean_colour(browser_box_picture(picture, "#kept"))[:3], BLUE)
        self.assertEqual(len(png.colour_counts(picture, (0, 0, 200, 20))), 1)

        browser.press("Space")
        browser.press("F1")
        browser.wait_for("fixture.colour === 'Space'")
        browser.pause(0.3)  # a frame or two to reach the screen
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "canvas.png")
            element = browser.screenshot_element("#gl", path)
            with open(path, "rb") as saved:
                self.assertEqual(saved.read(), element)
        canvas = png.read(element)
        self.assertEqual((canvas.width, canvas.height), GL_BOX[2:])
        self.assertEqual(png.colour_counts(canvas), {GREEN: 64 * 48})
        text = png.colour_counts(self.shot(), (0, 0, 200, 20))
        self.assertGreater(len(text), 2, "F1 should show a line of text in the top left")

    def test_a_key_is_a_user_gesture_that_starts_audio(self):
        self.assertEqual(browser.evaluate("[fixture.activeBeforeKey, fixture.audioState]"),
                         [False, "suspended"])
        browser.press("A")
        browser.wait_for("fixture.audioState === 'running'", timeout=5)
        self.assertTrue(browser.evaluate("navigator.userActivation.hasBeenActive"))
        clock = browser.evaluate("measureAudioClock(0.5)")
        self.assertGreater(clock["current"], 0.25, clock)
        self.assertGreater(clock["context"], 0.25, clock)


def browser_box_picture(picture, selector):
    return picture.crop(browser.element_box(selector))


# --- starting, dying and ending ---------------------------------------------------


class LifeCycle(unittest.TestCase):
    def test_a_browser_that_cannot_start_fails_at_once(self):
        started = time.monotonic()
        with self.assertRaisesRegex(ChromiumError, r"Chromium died \(exit code 1\)"):
            with Chromium(executable="/bin/false"):
                pass
        self.assertLess(time.monotonic() - started, 5.0)

    def test_a_dead_browser_fails_the_next_wait_at_once(self):
        with Chromium(WIDTH, HEIGHT) as doomed:
            group, profile, work_dir = doomed.process.pid, doomed.profile_dir, doomed.work_dir
            os.kill(doomed.process.pid, signal.SIGKILL)
            started = time.monotonic()
            with self.assertRaisesRegex(ChromiumError, "Chromium died") as caught:
                doomed.wait_for_console("never", timeout=20)
            self.assertLess(time.monotonic() - started, 5.0)
            self.assertIn("its stderr ends", str(caught.exception))
        self.assertEqual(processes_of(group, profile), [])
        self.assertFalse(os.path.exists(work_dir))

    def test_nothing_is_left_after_ctrl_c(self):
        """KeyboardInterrupt is no Exception: the `with` must still end it all."""
        try:
            with Chromium(WIDTH, HEIGHT) as doomed:
                group, profile = doomed.process.pid, doomed.profile_dir
                work_dir = doomed.work_dir
                self.assertTrue(os.listdir(os.path.join(work_dir, "tmp")), "TMPDIR unused")
                self.assertGreater(len(processes_of(group, profile)), 2)
                raise KeyboardInterrupt()
        except KeyboardInterrupt:
            pass
        self.assertEqual(processes_of(group, profile), [])
        self.assertFalse(os.path.exists(work_dir))
        self.assertNotEqual(doomed.stderr_tail(), "(no Chromium log)")


if __name__ == "__main__":
    sys.exit(run_quietly("test_driver", unittest.defaultTestLoader.loadTestsFromModule(
        sys.modules[__name__])))
