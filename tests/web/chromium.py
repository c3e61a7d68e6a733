"""Drives Debian's headless Chromium over the DevTools protocol, for the browser build's tests.

The protocol travels over --remote-debugging-pipe: Chromium reads commands on
its fd 3 and writes replies and events on its fd 4, each message one JSON text
followed by a NUL byte. That needs no websocket library and no free port, so
the tests run from a distribution's packages alone (chromium, python3).

Everything here runs on the caller's thread: replies and events are read only
while the caller waits for something, so there are no locks, and every wait has
a deadline in seconds. A wait that runs out raises ChromiumError naming what it
waited for and the last console lines; if Chromium dies, the next wait fails at
once with the tail of its stderr log.

    with Chromium(width=640, height=480) as browser:
        browser.goto("http://127.0.0.1:8000/")
        browser.wait_for_console(r"ready")
        browser.press("F1", hold=0.5)
        png_bytes = browser.screenshot("shot.png")

Limitations: Linux only (the pipe is set up with fork-time fd juggling); one
page per browser; keys are the US layout of the table KEYS below.
"""

import base64
import ctypes
import json
import os
import re
import select
import shutil
import signal
import subprocess
import tempfile
import time
from dataclasses import dataclass

DEFAULT_EXECUTABLE = "/usr/bin/chromium"
_LIBC = ctypes.CDLL(None)  # loaded here: the child between fork and exec only calls it

# Software GL (SwiftShader behind ANGLE) so that WebGL works with no GPU and
# no display; the rest keeps a test run from reaching the network or the
# user's settings.
BASE_FLAGS = [
    "--headless=new",
    "--no-sandbox",
    "--use-angle=swiftshader",
    "--enable-unsafe-swiftshader",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--disable-quic",
    "--no-first-run",
    "--no-default-browser-check",
    "--disable-extensions",
    "--remote-debugging-pipe",
]


@dataclass(frozen=True)
class Key:
    """What a keyboard sends for one key: `key` and `code` as the DOM names them,
    the Windows virtual-key code (which Chromium also uses as the native code on
    Linux), and the text it types, if any."""

    key: str
    code: str
    key_code: int
    text: str = ""


def _letter(letter):
    return Key(letter.lower(), "Key" + letter.upper(), ord(letter.upper()), letter.lower())


KEYS = {
    "Escape": Key("Escape", "Escape", 27),
    "Enter": Key("Enter", "Enter", 13, "\r"),
    "Tab": Key("Tab", "Tab", 9),
    "Space": Key(" ", "Space", 32, " "),
    "Backspace": Key("Backspace", "Backspace", 8),
    "ArrowLeft": Key("ArrowLeft", "ArrowLeft", 37),
    "ArrowUp": Key("ArrowUp", "ArrowUp", 38),
    "ArrowRight": Key("ArrowRight", "ArrowRight", 39),
    "ArrowDown": Key("ArrowDown", "ArrowDown", 40),
    **{f"F{n}": Key(f"F{n}", f"F{n}", 111 + n) for n in range(1, 13)},
    **{c: _letter(c) for c in "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
    **{str(d): Key(str(d), f"Digit{d}", 48 + d, str(d)) for d in range(10)},
}


@dataclass(frozen=True)
class ConsoleLine:
    """One console message, log entry or uncaught exception of the page.
    `kind` is "console", "log" or "exception"; `level` is the message's type
    ("log", "error", "warning", ...)."""

    kind: str
    level: str
    text: str

    def __str__(self):
        return f"[{self.kind}:{self.level}] {self.text}"


class ChromiumError(RuntimeError):
    """A wait that ran out, a command Chromium refused, or Chromium's death."""


class Chromium:
    """One headless Chromium with one page, killed when the `with` block ends.

    width, height: the window and viewport size in CSS pixels (scale 1).
    executable: the browser; default $CHROMIUM or /usr/bin/chromium.
    mute_audio: adds --mute-audio (the default): a test run makes no sound
        on a desk, and the page's AudioContext clock still advances muted
        (currentTime and getOutputTimestamp() alike, measured headless).
    extra_flags: more command-line flags.
    log_path: where Chromium's stderr goes; default a file in the temporary
        folder, which is removed at the end (stderr_tail() still reads it
        afterwards), so give a path to keep the whole log.
    start_timeout: seconds for Chromium to answer its first command.
    """

    def __init__(self, width=800, height=600, *, executable=None, mute_audio=True,
                 extra_flags=(), log_path=None, start_timeout=30.0):
        self.width = width
        self.height = height
        self.executable = executable or os.environ.get("CHROMIUM") or DEFAULT_EXECUTABLE
        self.mute_audio = mute_audio
        self.extra_flags = list(extra_flags)
        self.log_path = log_path
        self.start_timeout = start_timeout
        self.console = []  # ConsoleLine, oldest first; tests read it freely
        self.process = None
        self.work_dir = None  # the profile, Chromium's TMPDIR and the log
        self.profile_dir = None
        self._to_browser = None
        self._from_browser = None
        self._buffer = b""
        self._next_id = 0
        self._replies = {}
        self._session = None
        self._load_events = 0
        self._log_text = None

    # --- life cycle -------------------------------------------------------

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exception):
        self.close()
        return False

    def start(self):
        """Starts Chromium and attaches to a fresh page showing about:blank."""
        self.work_dir = tempfile.mkdtemp(prefix="cinderveil-chromium-")
        self.profile_dir = os.path.join(self.work_dir, "profile")
        # Chromium leaves a folder for its singleton socket in TMPDIR when it
        # is killed; pointed here, that goes with everything else.
        browser_tmp = os.path.join(self.work_dir, "tmp")
        os.mkdir(browser_tmp)
        if self.log_path is None:
            self.log_path = os.path.join(self.work_dir, "chromium-stderr.log")
        flags = BASE_FLAGS + [f"--window-size={self.width},{self.height}",
                              f"--user-data-dir={self.profile_dir}"]
        if self.mute_audio:
            flags.append("--mute-audio")
        command = [self.executable, *flags, *self.extra_flags, "about:blank"]

        browser_reads, we_write = os.pipe()
        we_read, browser_writes = os.pipe()
        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen(
                command, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                env={**os.environ, "TMPDIR": browser_tmp},
                close_fds=False, start_new_session=True,
                preexec_fn=lambda: _child_setup(browser_reads, browser_writes))
        os.close(browser_reads)
        os.close(browser_writes)
        self._to_browser, self._from_browser = we_write, we_read

        self.send("Browser.getVersion", timeout=self.start_timeout, session=False)
        target = self.send("Target.createTarget", {"url": "about:blank"}, session=False)
        attached = self.send("Target.attachToTarget", {
            "targetId": target["targetId"], "flatten": True}, session=False)
        self._session = attached["sessionId"]
        # The window holds a headless "toolbar" and has a minimum width, so the
        # viewport is set exactly rather than derived from --window-size.
        self.send("Emulation.setDeviceMetricsOverride", {
            "width": self.width, "height": self.height, "deviceScaleFactor": 1, "mobile": False})
        for domain in ("Page", "Runtime", "Log"):
            self.send(f"{domain}.enable")

    def close(self):
        """Ends Chromium (politely, then by signal to its whole process group)
        and removes the temporary profile. Safe to call twice."""
        if self.process is not None:
            if self.process.poll() is None and self._to_browser is not None:
                try:
                    self._write({"id": 0, "method": "Browser.close"})
                    self.process.wait(timeout=1)
                except (OSError, ChromiumError, subprocess.TimeoutExpired):
                    pass
            _end_process_group(self.process)
        for fd in (self._to_browser, self._from_browser):
            if fd is not None:
                os.close(fd)
        self._to_browser = self._from_browser = None
        if self.work_dir is not None:
            self._keep_log_text()
            shutil.rmtree(self.work_dir, ignore_errors=True)
            self.work_dir = None

    def stderr_tail(self, lines=40):
        """The last lines Chromium wrote to stderr, for a failure message;
        still there after close() removed a log kept in the profile."""
        text = self._log_text
        if text is None:
            try:
                with open(self.log_path, "rb") as log:
                    text = log.read().decode("utf-8", "replace")
            except (OSError, TypeError):
                return "(no Chromium log)"
        return "\n".join(text.splitlines()[-lines:])

    def _keep_log_text(self):
        """Reads a log kept inside the temporary folder before the folder goes."""
        if self.log_path and self.log_path.startswith(self.work_dir + os.sep):
            self._log_text = self.stderr_tail(lines=1000)
            self.log_path = None

    def console_tail(self, lines=15):
        """The last console lines as text, for a failure message."""
        tail = self.console[-lines:]
        return "\n".join(str(line) for line in tail) if tail else "(no console lines)"

    # --- the protocol -------------------------------------------------------

    def send(self, method, params=None, *, timeout=10.0, session=True):
        """Sends one command (to the page unless session=False) and returns
        its result; a protocol error raises ChromiumError."""
        self._next_id += 1
        message = {"id": self._next_id, "method": method, "params": params or {}}
        if session and self._session:
            message["sessionId"] = self._session
        self._write(message)
        reply = self._wait(lambda: self._replies.pop(message["id"], None),
                           timeout, f"the reply to {method}")
        if "error" in reply:
            raise ChromiumError(f"{method} failed: {reply['error'].get('message')}")
        return reply.get("result", {})

    def _write(self, message):
        data = json.dumps(message).encode() + b"\0"
        try:
            while data:
                data = data[os.write(self._to_browser, data):]
        except BrokenPipeError:
            self._fail_dead()

    def _wait(self, check, timeout, what):
        """Reads messages until check() returns something other than None, or
        fails when the deadline passes or Chromium dies."""
        deadline = time.monotonic() + timeout
        while True:
            found = check()
            if found is not None:
                return found
            left = deadline - time.monotonic()
            if left <= 0:
                raise ChromiumError(
                    f"timed out after {timeout:g} s waiting for {what}\n"
                    f"last console lines:\n{self.console_tail()}")
            self._read_messages(min(left, 0.5))

    def _read_messages(self, timeout):
        """Handles every whole message that arrives within `timeout` seconds."""
        ready, _, _ = select.select([self._from_browser], [], [], max(timeout, 0))
        if not ready:
            if self.process.poll() is not None:
                self._fail_dead()
            return
        chunk = os.read(self._from_browser, 1 << 20)
        if not chunk:
            self._fail_dead()
        self._buffer += chunk
        *messages, self._buffer = self._buffer.split(b"\0")
        for raw in messages:
            self._handle(json.loads(raw))

    def _handle(self, message):
        if "id" in message:
            self._replies[message["id"]] = message
            return
        method, params = message.get("method"), message.get("params", {})
        if method == "Runtime.consoleAPICalled":
            text = " ".join(_remote_text(arg) for arg in params.get("args", []))
            self.console.append(ConsoleLine("console", params.get("type", "log"), text))
        elif method == "Log.entryAdded":
            entry = params.get("entry", {})
            self.console.append(ConsoleLine("log", entry.get("level", ""), entry.get("text", "")))
        elif method == "Runtime.exceptionThrown":
            details = params.get("exceptionDetails", {})
            description = details.get("exception", {}).get("description")
            self.console.append(ConsoleLine("exception", "error",
                                            description or details.get("text", "")))
        elif method == "Page.loadEventFired":
            self._load_events += 1

    def _fail_dead(self):
        """The pipe closes a moment before the process can be reaped."""
        try:
            code = self.process.wait(timeout=2)
        except subprocess.TimeoutExpired:
            code = "unknown, still ending"
        raise ChromiumError(f"Chromium died (exit code {code}); its stderr ends:\n"
                            f"{self.stderr_tail()}")

    # --- the page -----------------------------------------------------------

    def goto(self, url, timeout=30.0):
        """Navigates the page and waits for its load event."""
        loads_before = self._load_events
        result = self.send("Page.navigate", {"url": url}, timeout=timeout)
        if result.get("errorText"):
            raise ChromiumError(f"cannot open {url}: {result['errorText']}")
        self._wait(lambda: True if self._load_events > loads_before else None,
                   timeout, f"the load event of {url}")

    def add_init_script(self, source):
        """Runs `source` in every page before the page's own scripts."""
        self.send("Page.addScriptToEvaluateOnNewDocument", {"source": source})

    def evaluate(self, expression, timeout=10.0):
        """The value of a JS expression in the page (promises awaited). Values
        must survive JSON; an exception in the page raises ChromiumError."""
        result = self.send("Runtime.evaluate", {
            "expression": expression, "returnByValue": True, "awaitPromise": True,
            "userGesture": False}, timeout=timeout)
        if "exceptionDetails" in result:
            details = result["exceptionDetails"]
            description = details.get("exception", {}).get("description") or details.get("text")
            raise ChromiumError(f"evaluating {expression!r} threw: {description}")
        value = result.get("result", {})
        return value.get("value", value.get("unserializableValue"))

    def wait_for(self, expression, timeout=10.0, interval=0.1):
        """Evaluates `expression` every `interval` seconds until its value is
        truthy, and returns that value."""
        deadline = time.monotonic() + timeout
        while True:
            value = self.evaluate(expression, timeout=max(deadline - time.monotonic(), 1.0))
            if value:
                return value
            if time.monotonic() >= deadline:
                raise ChromiumError(
                    f"timed out after {timeout:g} s waiting for {expression!r} to be truthy "
                    f"(last value {value!r})\nlast console lines:\n{self.console_tail()}")
            self.pause(interval)

    def wait_for_console(self, pattern, timeout=10.0, start=0):
        """Waits until a console line from index `start` on matches the regex
        `pattern` (re.search), and returns it. Pass start=len(browser.console)
        to ignore lines already seen."""
        regex = re.compile(pattern)
        checked = start

        def find():
            nonlocal checked
            for line in self.console[checked:]:
                checked += 1
                if regex.search(line.text):
                    return line
            return None

        return self._wait(find, timeout, f"a console line matching {pattern!r}")

    def pause(self, seconds):
        """Sleeps while still collecting console lines and noticing a death."""
        deadline = time.monotonic() + seconds
        while (left := deadline - time.monotonic()) > 0:
            self._read_messages(left)

    # --- keys ---------------------------------------------------------------

    def key_down(self, name):
        """Sends the key's press as a user's keyboard would (a user gesture)."""
        key = _key(name)
        self.send("Input.dispatchKeyEvent", {
            "type": "keyDown" if key.text else "rawKeyDown", **_key_fields(key)})

    def key_up(self, name):
        self.send("Input.dispatchKeyEvent", {"type": "keyUp", **_key_fields(_key(name))})

    def press(self, name, hold=0.0):
        """Presses and releases a key, holding it `hold` seconds: a program that
        polls its keys once a frame only sees a key held across a frame."""
        self.key_down(name)
        if hold > 0:
            self.pause(hold)
        self.key_up(name)

    # --- pictures -----------------------------------------------------------

    def screenshot(self, path=None, clip=None):
        """The viewport, or the box clip=(x, y, width, height) in CSS pixels, as
        PNG bytes; also written to `path` when one is given."""
        params = {"format": "png"}
        if clip is not None:
            x, y, width, height = clip
            params["clip"] = {"x": x, "y": y, "width": width, "height": height, "scale": 1}
        result = self.send("Page.captureScreenshot", params, timeout=30.0)
        data = base64.b64decode(result["data"])
        if path is not None:
            with open(path, "wb") as file:
                file.write(data)
        return data

    def element_box(self, selector):
        """(x, y, width, height) of the first element matching a CSS selector,
        in viewport CSS pixels."""
        box = self.evaluate(
            f"(() => {{ const e = document.querySelector({json.dumps(selector)});"
            f" if (!e) return null; const r = e.getBoundingClientRect();"
            f" return [r.x, r.y, r.width, r.height]; }})()")
        if box is None:
            raise ChromiumError(f"no element matches {selector!r}")
        return tuple(box)

    def screenshot_element(self, selector, path=None):
        """The box of the first element matching `selector`, as PNG bytes."""
        return self.screenshot(path, clip=self.element_box(selector))


# --- helpers ----------------------------------------------------------------


def _child_setup(browser_reads, browser_writes):
    """Runs in the child between fork and exec: puts the pipe ends on fds 3
    and 4, where --remote-debugging-pipe looks, and has the kernel kill the
    browser if the test process itself dies without cleaning up."""
    read_copy, write_copy = os.dup(browser_reads), os.dup(browser_writes)
    os.dup2(read_copy, 3)
    os.dup2(write_copy, 4)
    os.set_inheritable(3, True)
    os.set_inheritable(4, True)
    pr_set_pdeathsig = 1
    _LIBC.prctl(pr_set_pdeathsig, signal.SIGKILL)


def _end_process_group(process):
    """SIGKILL to whatever is left of the browser's process group (renderer,
    GPU and utility processes linger for seconds after the browser itself),
    then waits, bounded, until none of them runs. The profile is thrown away,
    so nothing is lost by not letting them finish."""
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    try:
        process.wait(timeout=5)
    except subprocess.TimeoutExpired:
        pass
    deadline = time.monotonic() + 5
    while _group_members(process.pid) and time.monotonic() < deadline:
        time.sleep(0.02)


def _group_members(group):
    """Running processes of a process group. Zombies do not count: in a
    container nobody may ever reap the orphaned ones, and they hold nothing."""
    members = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if fields[0] != "Z" and int(fields[2]) == group:
            members.append(int(entry))
    return members


def _key(name):
    try:
        return KEYS[name]
    except KeyError:
        raise ChromiumError(f"no such key {name!r}; known: {', '.join(KEYS)}") from None


def _key_fields(key):
    fields = {"key": key.key, "code": key.code,
              "windowsVirtualKeyCode": key.key_code, "nativeVirtualKeyCode": key.key_code}
    if key.text:
        fields["text"] = fields["unmodifiedText"] = key.text
    return fields


def _remote_text(remote_object):
    """A console argument as the console would print it."""
    if "value" in remote_object:
        value = remote_object["value"]
        return value if isinstance(value, str) else json.dumps(value)
    return remote_object.get("unserializableValue") or remote_object.get("description", "")


