"""The browser engines the page is tested in, behind one interface:
Chromium (chromium.py, over its DevTools pipe), Firefox and WebKitGTK
(engines/drive.mjs: puppeteer-core over WebDriver BiDi, and WebKitWebDriver).

    with open_browser("firefox", 800, 600) as browser:
        browser.goto(url)
        browser.press("Escape", hold=0.5)
        picture = png.read(browser.screenshot())

Firefox and WebKit draw with WebGL on the X display in $DISPLAY (the tests
start an Xvfb of their own); every one of them runs with a temporary HOME
and profile, removed at the end with every process the browser started."""

import base64
import contextlib
import json
import os
import queue
import re
import select
import shutil
import signal
import subprocess
import tempfile
import threading
import time

import png
from chromium import Chromium, ChromiumError, ConsoleLine

ENGINES = ("chromium", "firefox", "webkit")
DRIVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "engines", "drive.mjs")


def open_browser(engine, width=800, height=600):
    """A started browser of that engine whose viewport is width x height."""
    if engine == "chromium":
        return Chromium(width, height)
    return DrivenBrowser(engine, width, height)


class DrivenBrowser:
    """Firefox or WebKitGTK driven by engines/drive.mjs (Node), with the calls
    of chromium.Chromium that the tests use. Errors are ChromiumError, as
    there, so tests catch one kind."""

    def __init__(self, engine, width, height, start_timeout=60.0):
        self.engine, self.width, self.height = engine, width, height
        self.start_timeout = start_timeout
        self.console = []
        self.process = None
        self.work_dir = None
        self._answers = queue.Queue()
        self._stderr = []
        self._next_id = 1

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exception):
        self.close()

    def start(self):
        self.work_dir = tempfile.mkdtemp(prefix=f"cinderveil-{self.engine}-")
        self.process = subprocess.Popen(
            ["node", DRIVER, self.engine, str(self.width), str(self.height), self.work_dir],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            start_new_session=True, text=True, bufsize=1)
        threading.Thread(target=self._read_stdout, daemon=True).start()
        threading.Thread(target=self._read_stderr, daemon=True).start()
        first = self._next_answer(self.start_timeout, "the browser to start")
        if "started" not in first:
            raise ChromiumError(f"{self.engine} did not start: {first.get('failed')}\n{self.stderr_tail()}")

    def _read_stdout(self):
        for line in self.process.stdout:
            try:
                message = json.loads(line)
            except ValueError:
                self._stderr.append(line.rstrip("\n"))
                continue
            if "console" in message:
                entry = message["console"]
                self.console.append(ConsoleLine(entry["kind"], entry["level"], entry["text"]))
            else:
                self._answers.put(message)
        self._answers.put({"gone": True})

    def _read_stderr(self):
        for line in self.process.stderr:
            self._stderr.append(line.rstrip("\n"))
            del self._stderr[:-400]

    def _next_answer(self, timeout, what):
        try:
            answer = self._answers.get(timeout=timeout)
        except queue.Empty:
            raise ChromiumError(f"timed out after {timeout:g} s waiting for {what}\n"
                                f"last console lines:\n{self.console_tail()}") from None
        if answer.get("gone"):
            self._answers.put(answer)
            raise ChromiumError(f"the {self.engine} driver ended\n{self.stderr_tail()}")
        return answer

    def _call(self, op, wait=30.0, **fields):
        ident = self._next_id
        self._next_id += 1
        try:
            self.process.stdin.write(json.dumps({"id": ident, "op": op, **fields}) + "\n")
            self.process.stdin.flush()
        except (OSError, ValueError):
            raise ChromiumError(f"the {self.engine} driver ended\n{self.stderr_tail()}") from None
        deadline = time.monotonic() + wait
        while True:
            answer = self._next_answer(max(deadline - time.monotonic(), 0.01), f"{op} to answer")
            if answer.get("id") != ident:
                continue  # the late answer to a call that timed out before
            if "error" in answer:
                raise ChromiumError(f"{op} failed: {answer['error']}\nlast console lines:\n{self.console_tail()}")
            return answer.get("value")

    def close(self):
        """Ends the driver and every process below it, and removes the
        temporary HOME and profile. Safe to call twice."""
        if self.process is not None:
            family = _descendants(self.process.pid)
            try:
                self.process.stdin.close()
                self.process.wait(timeout=10)
            except (OSError, ValueError, subprocess.TimeoutExpired):
                pass
            family |= _descendants(self.process.pid)
            for pid in [self.process.pid, *family]:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                pass
            deadline = time.monotonic() + 5
            while any(_running(pid) for pid in family) and time.monotonic() < deadline:
                time.sleep(0.05)
            self.process = None
        if self.work_dir is not None:
            shutil.rmtree(self.work_dir, ignore_errors=True)
            self.work_dir = None

    def stderr_tail(self, lines=40):
        return "\n".join(self._stderr[-lines:]) or f"(nothing from the {self.engine} driver)"

    def console_tail(self, lines=15):
        return "\n".join(str(line) for line in self.console[-lines:]) or "(no console lines)"

    def goto(self, url, timeout=30.0):
        self._call("goto", wait=timeout + 5, url=url, timeout=timeout)

    def evaluate(self, expression, timeout=10.0):
        return self._call("evaluate", wait=timeout, expression=expression)

    def add_init_script(self, source):
        """Runs `source` in every page before the page's own scripts."""
        self._call("init_script", source=source)

    def wait_for(self, expression, timeout=10.0, interval=0.1):
        deadline = time.monotonic() + timeout
        while True:
            value = self.evaluate(expression, timeout=max(deadline - time.monotonic(), 5.0))
            if value:
                return value
            if time.monotonic() >= deadline:
                raise ChromiumError(
                    f"timed out after {timeout:g} s waiting for {expression!r} to be truthy "
                    f"(last value {value!r})\nlast console lines:\n{self.console_tail()}")
            time.sleep(interval)

    def wait_for_console(self, pattern, timeout=10.0, start=0):
        regex = re.compile(pattern)
        deadline = time.monotonic() + timeout
        while True:
            if self.engine == "webkit":
                self.evaluate("0")  # collects the console lines
            for line in self.console[start:]:
                if regex.search(line.text):
                    return line
            if time.monotonic() >= deadline:
                raise ChromiumError(f"timed out after {timeout:g} s waiting for a console line matching "
                                    f"{pattern!r}\nlast console lines:\n{self.console_tail()}")
            time.sleep(0.05)

    def pause(self, seconds):
        time.sleep(seconds)

    def key_down(self, name):
        self._call("key_down", key=name)

    def key_up(self, name):
        self._call("key_up", key=name)

    def press(self, name, hold=0.0):
        self.key_down(name)
        if hold > 0:
            self.pause(hold)
        self.key_up(name)

    def screenshot(self, path=None, clip=None):
        """The viewport as PNG bytes; only `clip`'s box of it when given."""
        data = base64.b64decode(self._call("screenshot", wait=60.0))
        if clip is not None:
            data = png.encode(png.read(data).crop(tuple(round(v) for v in clip)))
        if path is not None:
            with open(path, "wb") as file:
                file.write(data)
        return data

    def element_box(self, selector):
        box = self.evaluate(
            f"(() => {{ const e = document.querySelector({json.dumps(selector)});"
            f" if (!e) return null; const r = e.getBoundingClientRect();"
            f" return [r.x, r.y, r.width, r.height]; }})()")
        if box is None:
            raise ChromiumError(f"no element matches {selector!r}")
        return tuple(box)


@contextlib.contextmanager
def private_display(engine):
    """An Xvfb display of its own in $DISPLAY for the engines that draw on one
    (all but headless Chromium), ended afterwards."""
    if engine == "chromium":
        yield
        return
    reads, writes = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(writes), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                              pass_fds=(writes,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(writes)
    previous = os.environ.get("DISPLAY")
    try:
        ready, _, _ = select.select([reads], [], [], 10.0)
        number = os.read(reads, 64).decode().strip() if ready else ""
        if not number:
            raise RuntimeError("Xvfb gave no display within 10 s")
        os.environ["DISPLAY"] = ":" + number
        yield
    finally:
        os.close(reads)
        server.terminate()
        try:
            server.wait(timeout=5)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()
        if previous is None:
            os.environ.pop("DISPLAY", None)
        else:
            os.environ["DISPLAY"] = previous


# Whether the engine's audio context runs in the tests: Chromium's muted
# output runs without a sound server, WebKitGTK's with the private one
# below. Firefox's is left without a server, so its context stays suspended
# and the page plays silently: with a PulseAudio server, about every second
# run of Firefox ESR 153 froze within seconds of the answer (the content
# process's main thread waiting in its audio remoting, the audio graph's
# thread on a lock; never without a server), see tests/web/README.md.
PLAYS_SOUND = {"chromium": True, "firefox": False, "webkit": True}


@contextlib.contextmanager
def private_sound(engine):
    """A PulseAudio server of its own (tests/audio/sound_server.sh) for
    WebKitGTK, whose audio context stays suspended without one."""
    if engine != "webkit":
        yield
        return
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "audio", "sound_server.sh")
    folder = tempfile.mkdtemp(prefix="cinderveil-sound-")
    previous = dict(os.environ)
    try:
        started = subprocess.run(["bash", script, "start", "pulse", folder], capture_output=True, text=True,
                                 timeout=30)
        if started.returncode != 0:
            raise RuntimeError(f"no sound server: {started.stderr.strip()}")
        for name, value in re.findall(r"export (\w+)=(\S+)", started.stdout):
            os.environ[name] = value.strip("'\"")
        yield
    finally:
        subprocess.run(["bash", script, "stop", folder], capture_output=True, timeout=30)
        os.environ.clear()
        os.environ.update(previous)
        shutil.rmtree(folder, ignore_errors=True)


def _descendants(pid):
    """Every running process below `pid`, found through /proc's parent links."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append(int(entry))
    found, todo = set(), [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            if child not in found:
                found.add(child)
                todo.append(child)
    return found


def _running(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False
