"""The browser program as its audience meets it, in one browser engine:
the static folder served on 127.0.0.1, the question answered with the
keyboard, frames drawn, F1 and Escape, the music, and frames taken at fixed
frame numbers compared with the desktop's golden frames.

    python3 tests/web/test_browser.py build-web/site [chromium|firefox|webkit]

Chromium runs headless on SwiftShader; Firefox (WebGL on Mesa) and
WebKitGTK run on an Xvfb display the test starts. Every wait is bounded;
frames are counted, never timed (SwiftShader draws a few frames a second)."""

import base64
import functools
import gzip
import os
import shutil
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import png  # noqa: E402
from chromium import ChromiumError  # noqa: E402
from engine import ENGINES, PLAYS_SOUND, open_browser, private_display, private_sound  # noqa: E402
from quiet_runner import run_quietly  # noqa: E402
from served_folder import Server  # noqa: E402

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
GOLDEN = os.path.join(SOURCE, "tests", "golden")
SITE = None  # the static folder, from the command line
ENGINE = "chromium"  # the engine, from the command line

# The golden frames' own terms: 320 x 240, time from the frame number at
# 10 frames a second (tests/test_golden.cpp).
GOLDEN_RATE, GOLDEN_SIZE = 10, (320, 240)
# Every scene type's still (tests/test_golden.cpp's, less the two that need
# keys at a given frame: the overlay and the flash).
STILLS = {5: "type00-boot-banner", 15: "type01-boot-loading", 30: "type02-boot-raster-bars",
          70: "type03-terrain", 120: "type13-terrain-slogan", 138: "type09-kick-slogan",
          170: "type04-title-solid", 240: "type08-logo", 310: "type07-bar-lattice",
          380: "type05-sphere-slogan", 480: "type06-fractal", 565: "type10-credits",
          595: "type11-crash", 640: "type12-crash-end"}
# Where the frames may differ. The television noise draws one random number
# per pixel from fract(sin(x) * 43758.5453), which magnifies the last bits
# of sin(); SwiftShader and Mesa compute sin() differently, so each pixel's
# noise and displacement differ while their statistics do not. So the
# comparison is of means: the whole frame's, channel by channel, and each
# 16 x 16 block's, and the star's box (it holds 8-bit sums of the fill and
# the outline, which differ when the outline is drawn filled).
FRAME_MEAN_TOLERANCE = 1.0
BLOCK, BLOCK_TOLERANCE = 16, 16.0
STAR_BOX, STAR_TOLERANCE = (232, 162, 48, 40), 4.0
# The program's size as a browser downloads it.
SIZE_BUDGET = 1_000_000

server = None


def setUpModule():
    global server
    server = Server(SITE)


def tearDownModule():
    server.stop()


def block_means(image, size):
    """The mean colour of each size x size block, row by row."""
    means = []
    for y in range(0, image.height, size):
        for x in range(0, image.width, size):
            box = (x, y, min(size, image.width - x), min(size, image.height - y))
            means.append(png.mean_colour(image, box)[:3])
    return means


def largest_difference(first, second):
    return max(abs(a - b) for f, s in zip(first, second) for a, b in zip(f, s))


def kept_frames(browser, query, frames, timeout):
    """Loads the page with time from the frame number and returns the frames
    the program handed over, as pictures."""
    keep = ",".join(str(f) for f in frames)
    browser.goto(f"{server.url}index.html?{query}&keep={keep}")
    browser.wait_for("document.getElementById('status').textContent.includes('ended')", timeout=timeout)
    pictures = {}
    for frame in frames:
        url = browser.evaluate(f"window.cinderveilFrames[{frame}] || ''")
        if not url.startswith("data:image/png;base64,"):
            raise AssertionError(f"frame {frame} was not kept; console: {browser.console_tail(15)}")
        pictures[frame] = png.read(base64.b64decode(url.split(",", 1)[1]))
    return pictures


def once_more_if_webkit_drops_the_page(test):
    """Runs a test case once more when WebKitWebDriver ended the session
    because it took the page for crashed or hung: on a busy machine 3 of
    some 25 WebKit cases run lost their session so, mid-show. The cause is
    not pinned down (no crash was left behind), so the second run must
    pass, and the first loss is printed."""
    @functools.wraps(test)
    def run(self):
        if ENGINE != "webkit":
            return test(self)
        try:
            return test(self)
        except ChromiumError as error:
            if "page crash or hang" not in str(error) and "unknown error" not in str(error):
                raise
            print(f"{test.__name__}: WebKit dropped the page ({str(error).splitlines()[0]}); once more")
        return test(self)
    return run


class Folder(unittest.TestCase):
    def test_the_program_fits_its_size_budget(self):
        total = 0
        for name in ("cinderveil.js", "cinderveil.wasm"):
            with open(os.path.join(SITE, name), "rb") as f:
                total += len(gzip.compress(f.read(), 9))
        print(f"browser program: {total} bytes gzipped (budget {SIZE_BUDGET})")
        self.assertLess(total, SIZE_BUDGET)
        for name in ("index.html", "page.js", "music.mp3"):
            self.assertTrue(os.path.isfile(os.path.join(SITE, name)), name)


# The stills each engine is held to. Firefox draws WebGL with Mesa, as the
# desktop does: its frames are held to the golden frames' own tolerance.
# Chromium's SwiftShader and WebKitGTK's renderer are compared by means.
# SwiftShader draws a few frames a second, so Chromium keeps the first five
# scene types; the others every still.
FRAMES = {"chromium": [5, 15, 30, 70, 170], "firefox": sorted(STILLS), "webkit": sorted(STILLS)}
FRAMES_TIMEOUT = {"chromium": 400, "firefox": 300, "webkit": 300}
PIXEL_EXACT = {"firefox"}
CHANNEL_TOLERANCE, ALLOWED_FRACTION = 3, 0.002
# Firefox's two exceptions, both scenes with a red picture drawn smaller
# than its texture (the logo, the credits): 0.24 % of pixels differ, in the
# red channel only, by up to 18. The desktop's mipmaps are made by the
# driver as level 0 is uploaded (GL_GENERATE_MIPMAP), the browser's by
# generateMipmap() right after it (backends/web/page/gl_dialect.js); see
# the README's browser section.
ALLOWED_FRACTION_OF = {("firefox", 240): 0.003, ("firefox", 565): 0.003}


class FramesFromFrameNumbers(unittest.TestCase):
    @once_more_if_webkit_drops_the_page
    def test_frames_match_the_desktop_golden_frames(self):
        frames = FRAMES[ENGINE]
        started = time.monotonic()
        with open_browser(ENGINE, 800, 600) as browser:
            query = f"frame-rate={GOLDEN_RATE}&size={GOLDEN_SIZE[0]}x{GOLDEN_SIZE[1]}"
            pictures = kept_frames(browser, query, frames, timeout=FRAMES_TIMEOUT[ENGINE])
        print(f"{ENGINE}: frames 0 to {frames[-1]} drawn in {time.monotonic() - started:.0f} s")
        for frame in frames:
            name = STILLS[frame]
            with self.subTest(frame=frame, golden=name):
                web = pictures[frame]
                desktop = png.read(os.path.join(GOLDEN, name + ".png"))
                self.assertEqual((web.width, web.height), GOLDEN_SIZE)
                beyond, worst = png.compare(web, desktop, tolerance=CHANNEL_TOLERANCE)
                fraction = beyond / (web.width * web.height)
                whole = largest_difference([png.mean_colour(web)[:3]], [png.mean_colour(desktop)[:3]])
                blocks = largest_difference(block_means(web, BLOCK), block_means(desktop, BLOCK))
                star = largest_difference([png.mean_colour(web, STAR_BOX)[:3]],
                                          [png.mean_colour(desktop, STAR_BOX)[:3]])
                print(f"frame {frame} ({name}): {100 * fraction:.2f} % of pixels beyond +-3, largest {worst}; "
                      f"means: frame {whole:.2f}, 16 x 16 blocks {blocks:.1f}, star box {star:.1f}")
                if ENGINE in PIXEL_EXACT:
                    allowed = ALLOWED_FRACTION_OF.get((ENGINE, frame), ALLOWED_FRACTION)
                    if fraction > allowed:
                        png.write(f"{ENGINE}-frame_{frame}.png", web)
                    self.assertLessEqual(fraction, allowed, f"saved as {ENGINE}-frame_{frame}.png")
                    continue
                self.assertLess(whole, FRAME_MEAN_TOLERANCE)
                self.assertLess(blocks, BLOCK_TOLERANCE)
                if name == "type04-title-solid":
                    self.assertLess(star, STAR_TOLERANCE, "the star's outline")

    @once_more_if_webkit_drops_the_page
    def test_the_star_outline_is_drawn_as_bands(self):
        """What WebGL received while frame 170, with the star, was drawn:
        the outline's nine edges as bands (quads, so 54 triangle corners),
        since WebGL has neither polygon mode nor wide lines."""
        if ENGINE == "webkit":
            self.skipTest("WebDriver runs no script before the page's own")
        with open_browser(ENGINE, 800, 600) as browser:
            browser.add_init_script(DRAW_RECORDER)
            kept_frames(browser, "frame-rate=10&size=320x240", [169, 170], timeout=300)
            draws = browser.evaluate("window.cinderveilDraws")
        self.assertIn([browser_gl.TRIANGLES, 54], draws, f"draws of frame 170 (mode, count): {draws}")
        self.assertNotIn(browser_gl.LINES, [mode for mode, _ in draws])


class browser_gl:
    LINES, TRIANGLES = 1, 4


# Records the mode and vertex count of each draw WebGL received after frame
# 169 was kept, that is while frame 170 was drawn.
DRAW_RECORDER = """
window.cinderveilDraws = [];
for (const name of ["drawArrays", "drawElements"]) {
  const draw = WebGL2RenderingContext.prototype[name];
  WebGL2RenderingContext.prototype[name] = function (mode, ...rest) {
    const recording = window.cinderveilFrames && window.cinderveilFrames[169] && !window.cinderveilFrames[170];
    if (recording) window.cinderveilDraws.push([mode, name === "drawArrays" ? rest[1] : rest[0]]);
    return draw.call(this, mode, ...rest);
  };
}
"""


class AsAUser(unittest.TestCase):
    @once_more_if_webkit_drops_the_page
    def test_question_keys_statistics_music_and_escape(self):
        with open_browser(ENGINE, 1024, 768) as browser:
            browser.goto(server.url + "index.html")
            browser.wait_for("!document.getElementById('question').hidden", timeout=30)
            self.assertIn("fullscreen mode?", browser.evaluate("document.getElementById('question').innerText"))
            self.assertEqual(browser.evaluate("document.activeElement.textContent"), "Yes")
            # Tab to No and answer with Enter, as on the desktop's box.
            browser.press("Tab")
            browser.press("Enter")
            browser.wait_for("!document.getElementById('stage').hidden", timeout=60)
            self.assertEqual(browser.evaluate("[Module.canvas.width, Module.canvas.height]"), [800, 600])
            self.assertIsNone(browser.evaluate("document.fullscreenElement"))
            # The answer was the gesture that lets sound play.
            if PLAYS_SOUND[ENGINE]:
                browser.wait_for("Module.cinderveilPage.music.context.state === 'running'", timeout=10)

            # The show draws: the canvas is not blank as the page shows it.
            box = browser.element_box("#canvas")
            wait_until(lambda: sum(png.mean_colour(png.read(browser.screenshot(clip=box)))[:3]) / 3 > 8,
                       "the canvas to show a frame", timeout=120)

            # The music starts after the four-second pre-roll; what is heard
            # moves on.
            browser.wait_for(music_plays(), timeout=120)
            first = browser.evaluate("Module.cinderveilPage.music.positionSeconds()")
            browser.pause(1.0)
            later = browser.evaluate("Module.cinderveilPage.music.positionSeconds()")
            self.assertGreater(later, first + 0.5)

            # F1 shows the statistics block over the left of the screen, in
            # its green (a fifth of this box in the golden frame, a twentieth
            # at the least in the scenes seen here).
            left = (box[0] + box[2] / 10, box[1] + box[3] / 10, box[2] * 4 / 10, box[3] * 6 / 10)
            area = left[2] * left[3]
            before = green_pixels(png.read(browser.screenshot(clip=left)))
            browser.press("F1", hold=3.0)
            after = max(green_pixels(png.read(browser.screenshot(clip=left))) for _ in range(3))
            self.assertGreater(after, before + area / 50, f"green pixels before F1 {before}, after {after}")

            # Escape ends the show: the loop and the music stop, the page says so.
            browser.press("Escape", hold=3.0)
            browser.wait_for("document.getElementById('status').textContent === 'The show has ended.'",
                             timeout=60)
            browser.wait_for_console(r"^cinderveil: the show has ended$", timeout=5)
            self.assertTrue(browser.evaluate("document.getElementById('stage').hidden"))
            self.assertEqual(browser.evaluate("Module.cinderveilPage.music.context.state"), "closed")
            self.assertIsNone(browser.evaluate("Module.cinderveilPage.music.source"))

    @once_more_if_webkit_drops_the_page
    def test_the_heard_position_moves_when_the_output_timestamp_lies(self):
        """WebKitGTK's output timestamps run at about twice the rate of the
        page's clock: the page must not follow them into the past."""
        if not PLAYS_SOUND[ENGINE]:
            self.skipTest(f"{ENGINE} plays silently here")
        with open_browser(ENGINE, 800, 600) as browser:
            browser.goto(server.url + "index.html")
            browser.wait_for("!document.getElementById('question').hidden", timeout=30)
            browser.evaluate(LYING_TIMESTAMP)
            browser.press("N")
            browser.wait_for("Module.cinderveilPage.music.source !== null", timeout=120)
            self.assertEqual(browser.evaluate("Module.cinderveilPage.music.context.state"), "running")
            first = browser.evaluate("Module.cinderveilPage.music.positionSeconds()")
            browser.pause(1.5)
            later = browser.evaluate("Module.cinderveilPage.music.positionSeconds()")
            self.assertGreater(browser.evaluate("window.cinderveilStampsAsked"), 0)
            self.assertGreater(later, first + 1.0, f"positions {first} then {later}")

    @once_more_if_webkit_drops_the_page
    def test_the_show_plays_to_its_end_with_its_music(self):
        """In real time: what is heard moves on through the crash screens
        (from 55.5 s of music) to the final one, which lets the music go and
        stays until Escape."""
        with open_browser(ENGINE, 800, 600) as browser:
            browser.goto(server.url + "index.html")
            browser.wait_for("!document.getElementById('question').hidden", timeout=30)
            browser.press("N")
            browser.wait_for(music_plays(), timeout=120)
            positions = []
            deadline = time.monotonic() + 120
            while (position := browser.evaluate("Module.cinderveilPage.music.positionSeconds()")) >= 0:
                self.assertLess(time.monotonic(), deadline, f"the music still plays; heard {positions}")
                positions.append(round(position, 2))
                browser.pause(1.0)
            self.assertEqual(positions, sorted(positions), "the heard position went back")
            # Read about once a second, the last position read lies within
            # about a second of the final screen, which follows the crash
            # (from 55.5 s).
            self.assertGreater(max(positions), 54.5, f"heard {positions}")
            if not PLAYS_SOUND[ENGINE]:
                browser.wait_for_console(r"^cinderveil: no audio output; playing silently$", timeout=5)
            box = browser.element_box("#canvas")
            self.assertGreater(sum(png.mean_colour(png.read(browser.screenshot(clip=box)))[:3]) / 3, 8,
                               "the final screen is drawn")
            browser.press("Escape", hold=3.0)
            browser.wait_for("document.getElementById('status').textContent === 'The show has ended.'",
                             timeout=60)

    @once_more_if_webkit_drops_the_page
    def test_yes_takes_the_screen(self):
        if ENGINE == "firefox":
            self.skipTest("Firefox grants no full screen to a window without the system's focus "
                          "(Xvfb with no window manager)")
        with open_browser(ENGINE, 1024, 768) as browser:
            browser.goto(server.url + "index.html")
            browser.wait_for("!document.getElementById('question').hidden", timeout=30)
            browser.press("Y")
            browser.wait_for("!document.getElementById('stage').hidden", timeout=60)
            self.assertEqual(browser.evaluate("document.fullscreenElement && document.fullscreenElement.id"),
                             "stage")
            self.assertEqual(browser.evaluate("[Module.canvas.width, Module.canvas.height]"),
                             browser.evaluate("[screen.width, screen.height].map(v => Math.round(v * devicePixelRatio))"))


class FlashWarning(unittest.TestCase):
    @once_more_if_webkit_drops_the_page
    def test_the_warning_shows_before_anything_flashes(self):
        """The page's own box warns above its question, and nothing is drawn
        until the question is answered."""
        with open_browser(ENGINE, 1024, 768) as browser:
            browser.goto(server.url + "index.html")
            browser.wait_for("!document.getElementById('question').hidden", timeout=30)
            # innerText holds only what is rendered.
            text = browser.evaluate("document.getElementById('question').innerText")
            self.assertIn("contains rapidly flashing lights", text)
            self.assertLess(text.index("flashing lights"), text.index("fullscreen mode?"))
            x, y, width, height = browser.element_box("#flash-warning")
            self.assertTrue(width > 0 and height > 0 and x >= 0 and y >= 0 and x + width <= 1024
                            and y + height <= 768, f"the warning's box {x, y, width, height}")
            self.assertTrue(browser.evaluate("document.getElementById('stage').hidden"))


def music_plays():
    """The music plays: heard, or silently where the engine has no sound here."""
    return ("Module.cinderveilPage.music.source !== null" if PLAYS_SOUND[ENGINE]
            else "Module.cinderveilPage.music.silentSince >= 0")


# The output timestamp as WebKitGTK gives it: its performanceTime runs at
# twice the rate of performance.now().
LYING_TIMESTAMP = """
window.cinderveilStampsAsked = 0;
AudioContext.prototype.getOutputTimestamp = function () {
  window.cinderveilStampsAsked++;
  return { contextTime: this.currentTime, performanceTime: 2 * performance.now() };
};
0
"""


def wait_until(condition, what, timeout):
    """Polls `condition` about once a second until it holds; bounded."""
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(1.0)


def green_pixels(image):
    """Pixels where green clearly leads: the statistics text's colour."""
    count = 0
    for r, g, b, *_ in image.pixels():
        if g > r + 40 and g > b + 40:
            count += 1
    return count


class WithoutMusic(unittest.TestCase):
    @once_more_if_webkit_drops_the_page
    def test_missing_or_undecodable_music_leaves_the_show_silent_with_one_line(self):
        cases = [
            (None, "cinderveil: cannot read music.mp3 (HTTP 404); the show runs silent"),
            (b"ID3" + bytes(range(256)) * 8, "cinderveil: music.mp3 holds no playable MP3 audio; the show runs silent"),
        ]
        for content, line in cases:
            with self.subTest(line=line):
                folder = tempfile.mkdtemp(prefix="cinderveil-site-")
                try:
                    for name in os.listdir(SITE):
                        if name != "music.mp3":
                            shutil.copy(os.path.join(SITE, name), folder)
                    if content is not None:
                        with open(os.path.join(folder, "music.mp3"), "wb") as f:
                            f.write(content)
                    silent = Server(folder)
                    try:
                        with open_browser(ENGINE, 800, 600) as browser:
                            browser.goto(f"{silent.url}index.html?frame-rate=10&size=320x240&keep=20")
                            browser.wait_for("document.getElementById('status').textContent.includes('ended')",
                                             timeout=120)
                            self.assertEqual(browser.evaluate("Module.cinderveilPage.music.lengthSeconds()"), -1)
                            # WebKit's console is heard from the load event on
                            # only, after the music failed.
                            if ENGINE != "webkit":
                                lines = [entry.text for entry in browser.console if "music.mp3" in entry.text]
                                self.assertEqual(lines, [line])
                            self.assertTrue(browser.evaluate("'20' in window.cinderveilFrames"))
                    finally:
                        silent.stop()
                finally:
                    shutil.rmtree(folder)

    @once_more_if_webkit_drops_the_page
    def test_a_bad_page_parameter_is_named(self):
        with open_browser(ENGINE, 800, 600) as browser:
            browser.goto(server.url + "index.html?frame-rate=fast")
            browser.wait_for("document.getElementById('status').textContent.includes('could not start')",
                             timeout=60)
            browser.wait_for_console(r"^cinderveil: bad page parameter frame-rate=fast$", timeout=5)


def main():
    global SITE, ENGINE
    if len(sys.argv) not in (2, 3) or not os.path.isdir(sys.argv[1]) or sys.argv[2:] and sys.argv[2] not in ENGINES:
        print(f"usage: test_browser.py SITE_FOLDER (build-web/site) [{'|'.join(ENGINES)}]", file=sys.stderr)
        return 2
    SITE = os.path.abspath(sys.argv[1])
    ENGINE = sys.argv[2] if len(sys.argv) == 3 else "chromium"
    suite = unittest.defaultTestLoader.loadTestsFromModule(sys.modules[__name__])
    with private_display(ENGINE), private_sound(ENGINE):
        return run_quietly(f"test_browser {ENGINE}", suite)


if __name__ == "__main__":
    sys.exit(main())
