#!/usr/bin/env python3
"""Serves one folder over HTTP on 127.0.0.1, for the browser build and its tests.

    python3 tools/web/serve.py DIR [--port N] [--verbose]

Listens on the loopback address only, on port N or on a free port the system
picks (port 0, the default), and prints exactly one line once it listens:

    serving DIR at http://127.0.0.1:PORT/

so that a test can read the address from its first line of output. WebAssembly
needs its own MIME type to be compiled while it streams in, so .wasm, .js and
.mp3 are given theirs explicitly rather than whatever the host's tables say.
Folders are never listed, and no path may lead outside DIR, neither by ".."
nor through a symbolic link. Every response says "no-store" so that a test
never sees a file from an earlier build. SIGTERM and SIGINT end it cleanly
with exit code 0; a missing folder or a port in use ends it with exit code 2.

Standard library only: the tests run from a distribution's packages.
"""

import argparse
import functools
import http.server
import os
import signal
import sys

MIME_TYPES = {
    ".wasm": "application/wasm",
    ".js": "text/javascript",
    ".mjs": "text/javascript",
    ".mp3": "audio/mpeg",
    ".html": "text/html",
    ".css": "text/css",
    ".json": "application/json",
    ".png": "image/png",
    ".data": "application/octet-stream",
}


class FolderHandler(http.server.SimpleHTTPRequestHandler):
    """Serves files under one folder; never a listing, never a path outside it."""

    verbose = False
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, **MIME_TYPES}

    def send_head(self):
        """Not found when the file's real path (symbolic links followed) lies
        outside the folder; ".." never gets this far, translate_path drops it."""
        root = os.path.realpath(self.directory)
        real = os.path.realpath(self.translate_path(self.path))
        if real != root and not real.startswith(root + os.sep):
            self.send_error(404, "Not found")
            return None
        return super().send_head()

    def list_directory(self, path):
        """A folder without index.html is not found, rather than listed."""
        self.send_error(404, "Not found")
        return None

    def end_headers(self):
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def log_message(self, format, *args):
        if self.verbose:
            super().log_message(format, *args)


class QuietServer(http.server.ThreadingHTTPServer):
    """A client that hangs up mid-file (a page closed by a test) is normal here."""

    daemon_threads = True
    verbose = False

    def handle_error(self, request, client_address):
        if self.verbose:
            super().handle_error(request, client_address)


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description="Serve a folder on 127.0.0.1.")
    parser.add_argument("folder", metavar="DIR")
    parser.add_argument("--port", type=int, default=0, help="port (default: a free one)")
    parser.add_argument("--verbose", action="store_true", help="log every request")
    return parser.parse_args(argv)


def stop_on_signal(signum, frame):
    """serve_forever returns through this exception; the finally block closes."""
    raise SystemExit(0)


def main(argv=None):
    options = parse_arguments(argv)
    if not os.path.isdir(options.folder):
        print(f"serve.py: no such folder: {options.folder}", file=sys.stderr)
        return 2

    handler = functools.partial(FolderHandler, directory=os.path.abspath(options.folder))
    FolderHandler.verbose = options.verbose
    try:
        server = QuietServer(("127.0.0.1", options.port), handler)
    except OSError as error:
        print(f"serve.py: cannot listen on 127.0.0.1:{options.port}: {error.strerror}",
              file=sys.stderr)
        return 2
    server.verbose = options.verbose

    signal.signal(signal.SIGTERM, stop_on_signal)
    signal.signal(signal.SIGINT, stop_on_signal)
    port = server.server_address[1]
    print(f"serving {options.folder} at http://127.0.0.1:{port}/", flush=True)
    try:
        server.serve_forever(poll_interval=0.2)
    finally:
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
