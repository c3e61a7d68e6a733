"""Takes the README's picture of the browser program: serves the static
folder, opens the page in headless Chromium, answers "fullscreen mode?" with
No from the keyboard, lets the show run and saves a screenshot of the page.

    python3 tools/web/screenshot.py build-web/site docs/browser.png [SECONDS]
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "web"))

from chromium import Chromium  # noqa: E402
from served_folder import Server  # noqa: E402


def main():
    if len(sys.argv) not in (3, 4) or not os.path.isdir(sys.argv[1]):
        print("usage: screenshot.py SITE_FOLDER OUTPUT.png [SECONDS]", file=sys.stderr)
        return 2
    seconds = float(sys.argv[3]) if len(sys.argv) == 4 else 20.0
    server = Server(sys.argv[1])
    try:
        with Chromium(1024, 768) as browser:
            browser.goto(server.url + "index.html")
            browser.wait_for("!document.getElementById('question').hidden", timeout=30)
            browser.press("N")
            browser.wait_for("!document.getElementById('stage').hidden", timeout=60)
            browser.pause(seconds)
            browser.screenshot(sys.argv[2])
    finally:
        server.stop()
    print(f"saved {sys.argv[2]}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
