"""serve.py (tools/web/) on a folder, started and read as a test would: the
address it prints, a GET sent as written, and a clean stop."""

import http.client
import os
import re
import select
import signal
import subprocess
import sys

SERVE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "web", "serve.py")


class Server:
    """serve.py on a folder; `.url` and `.port` once it listens."""

    def __init__(self, folder, *extra):
        self.process = subprocess.Popen([sys.executable, SERVE, folder, *extra],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        ready, _, _ = select.select([self.process.stdout], [], [], 10)
        self.line = self.process.stdout.readline() if ready else ""
        match = re.fullmatch(r"serving .* at (http://127\.0\.0\.1:(\d+)/)\n", self.line)
        if not match:
            self.stop()
            raise AssertionError(f"serve.py printed {self.line!r} within 10 s")
        self.url, self.port = match.group(1), int(match.group(2))

    def get(self, path):
        """(status, content type) of a GET sent exactly as written ('..' and all)."""
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=5)
        try:
            connection.request("GET", path)
            response = connection.getresponse()
            response.read()
            return response.status, response.getheader("Content-Type")
        finally:
            connection.close()

    def stop(self):
        """SIGTERM; returns the exit code, or None if it outlived 5 s. What it
        wrote on stderr is kept in self.stderr."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        try:
            code = self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            code = None
        self.stderr = self.process.stderr.read()
        self.process.stdout.close()
        self.process.stderr.close()
        return code
