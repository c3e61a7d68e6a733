"""The page in headless Chromium with its sound on, for tests/audio/sync_show.sh:
the site served on 127.0.0.1 with ?sync-log, the question answered No with
the keyboard (the user's gesture that lets sound play), the music heard for a
while, then Escape. Writes the page's sync log in the desktop's format
("position WALL SECONDS", "play WALL", "release WALL"; wall clock in seconds
since 1970) to LOG.

    python3 sync_page.py SITE LOG MUSIC_SECONDS

Chromium plays through the sound server that PULSE_SERVER names. Every wait
is bounded."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "web"))

from chromium import Chromium  # noqa: E402
from served_folder import Server  # noqa: E402


def main():
    site, log_path, music_seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
    server = Server(site)
    try:
        # A small page keeps SwiftShader's frames short on two cores.
        with Chromium(320, 240, mute_audio=False,
                      extra_flags=["--autoplay-policy=user-gesture-required"]) as browser:
            browser.goto(server.url + "?sync-log")
            browser.wait_for("!document.getElementById('question').hidden", timeout=30)
            browser.press("N")
            browser.wait_for("Module.cinderveilPage.music.context.state === 'running'", timeout=20)
            browser.wait_for("Module.cinderveilPage.music.source !== null", timeout=120)
            browser.pause(music_seconds)
            browser.press("Escape", hold=1.0)
            browser.wait_for("Module.cinderveilPage.music.context.state === 'closed'", timeout=30)
            entries = browser.evaluate("window.cinderveilSyncLog")
    finally:
        server.stop()
    with open(log_path, "w") as log:
        for event, wall_ms, seconds in entries:
            if event == "position":
                log.write(f"position {wall_ms / 1000:.6f} {seconds:.6f}\n")
            else:
                log.write(f"{event} {wall_ms / 1000:.6f}\n")
    print(f"{len(entries)} log entries")


if __name__ == "__main__":
    main()
