// Drives one browser for the Python tests (tests/web/engine.py): Firefox
// through puppeteer-core over WebDriver BiDi, WebKitGTK's MiniBrowser
// through WebKitWebDriver (W3C WebDriver over HTTP, the few calls it needs
// made with fetch).
//
//     node drive.mjs firefox|webkit WIDTH HEIGHT WORK_DIR
//
// Reads one JSON command a line on stdin ({"id", "op", ...}) and answers
// each with one line {"id", "value"} or {"id", "error"}; the page's console
// lines arrive meanwhile as {"console": {"kind", "level", "text"}}. The
// browser ends when stdin closes or on {"op": "close"}; WORK_DIR (the
// browser's HOME and profile) belongs to the caller.
import { spawn } from "node:child_process";
import { createServer } from "node:net";
import { createInterface } from "node:readline";
import path from "node:path";
import puppeteer from "puppeteer-core";

const [engineName, widthText, heightText, workDir] = process.argv.slice(2);
const width = Number(widthText), height = Number(heightText);

function send(message) { process.stdout.write(JSON.stringify(message) + "\n"); }
function consoleLine(kind, level, text) { send({ console: { kind, level, text } }); }

// Evaluates an expression in the page and awaits a promise it gives; the
// value comes back as JSON, an exception as its message.
const EVALUATE = `
  return Promise.resolve().then(() => (0, eval)(expression)).then(
    (value) => ({ ok: true, value: value === undefined ? null : JSON.parse(JSON.stringify(value) ?? "null") }),
    (error) => ({ ok: false, error: String(error && error.stack || error) }));`;

class Firefox {
  async start() {
    // A profile of its own, with the first-run pages and updates off, in
    // WORK_DIR, which is also HOME.
    this.browser = await puppeteer.launch({
      browser: "firefox",
      executablePath: process.env.FIREFOX || "/usr/bin/firefox-esr",
      headless: false,
      userDataDir: path.join(workDir, "profile"),
      defaultViewport: { width, height },
      args: [`--width=${width + 40}`, `--height=${height + 200}`],
      extraPrefsFirefox: {
        "toolkit.telemetry.reportingpolicy.firstRun": false,
        "datareporting.policy.dataSubmissionEnabled": false,
        "browser.shell.checkDefaultBrowser": false,
        "app.update.auto": false,
        "app.update.enabled": false,
      },
      env: { ...process.env, HOME: workDir, TMPDIR: workDir },
      protocolTimeout: 60000,
    });
    const pages = await this.browser.pages();
    this.page = pages[0] || (await this.browser.newPage());
    await this.page.setViewport({ width, height });
    this.page.on("console", (message) => consoleLine("console", message.type(), message.text()));
    this.page.on("pageerror", (error) => consoleLine("exception", "error", String(error && error.message || error)));
  }
  async goto(url, timeout) { await this.page.goto(url, { waitUntil: "load", timeout: timeout * 1000 }); }
  async evaluate(expression) {
    const result = await this.page.evaluate(new Function("expression", EVALUATE), expression);
    if (!result.ok) throw new Error(result.error);
    return result.value;
  }
  async initScript(source) { await this.page.evaluateOnNewDocument(source); }
  async keyDown(key) { await this.page.keyboard.down(key); }
  async keyUp(key) { await this.page.keyboard.up(key); }
  async screenshot() { return await this.page.screenshot({ encoding: "base64", type: "png" }); }
  async close() { if (this.browser) await this.browser.close(); }
}

// W3C WebDriver key values.
const WEBDRIVER_KEYS = {
  Escape: "\uE00C", Enter: "\uE007", Tab: "\uE004", Space: " ", Backspace: "\uE003",
  ArrowLeft: "\uE012", ArrowUp: "\uE013", ArrowRight: "\uE014", ArrowDown: "\uE015",
  F1: "\uE031", F2: "\uE032", F3: "\uE033", F4: "\uE034", F5: "\uE035", F6: "\uE036",
  F7: "\uE037", F8: "\uE038", F9: "\uE039", F10: "\uE03A", F11: "\uE03B", F12: "\uE03C",
};

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

const CONSOLE_LISTENER = `
  window.cinderveilConsole = [];
  for (const level of ["log", "info", "warn", "error"]) {
    const write = console[level];
    console[level] = (...parts) => {
      window.cinderveilConsole.push([level, parts.map(String).join(" ")]);
      write.apply(console, parts);
    };
  }
  window.addEventListener("error", (event) => window.cinderveilConsole.push(["error", String(event.message)]));`;

class WebKit {
  async start() {
    const port = await freePort();
    // The driver's and browser's own words are kept for a failure message.
    this.driver = spawn(process.env.WEBKIT_WEBDRIVER || "/usr/bin/WebKitWebDriver",
                        [`--port=${port}`, "--host=127.0.0.1"],
                        { env: { ...process.env, HOME: workDir, TMPDIR: workDir }, stdio: ["ignore", "pipe", "pipe"] });
    this.driver.on("exit", () => { this.driverGone = true; });
    const forward = (stream) => createInterface({ input: stream }).on("line", (line) => {
      process.stderr.write(line + "\n");
    });
    forward(this.driver.stdout);
    forward(this.driver.stderr);
    this.base = `http://127.0.0.1:${port}`;
    const deadline = Date.now() + 15000;
    for (;;) {
      try {
        const status = await fetch(this.base + "/status");
        if (status.ok) break;
      } catch (e) { /* not listening yet */ }
      if (this.driverGone || Date.now() > deadline) throw new Error("WebKitWebDriver did not start");
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    const binary = process.env.MINIBROWSER || "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
    const session = await this.call("POST", "/session", {
      capabilities: { alwaysMatch: {
        "webkitgtk:browserOptions": {
          binary,
          args: ["--automation"],
        },
      } },
    });
    this.session = `/session/${session.sessionId}`;
    // The window's outer size grows until the viewport is WIDTH x HEIGHT.
    await this.call("POST", this.session + "/window/rect", { width, height });
    const inner = await this.evaluate("[innerWidth, innerHeight]");
    await this.call("POST", this.session + "/window/rect",
                    { width: 2 * width - inner[0], height: 2 * height - inner[1] });
  }
  async call(method, route, body) {
    const response = await fetch(this.base + route, {
      method,
      headers: { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = await response.json();
    if (!response.ok) throw new Error(`${method} ${route}: ${answer.value.error}: ${answer.value.message}`);
    return answer.value;
  }
  // MiniBrowser started by WebKitWebDriver writes no console lines where
  // they can be read, so the page's console is listened to from the load
  // event on, and what it said is collected with every evaluation: lines
  // written before the load event are not seen.
  async goto(url, timeout) {
    await this.call("POST", this.session + "/timeouts", { pageLoad: timeout * 1000, script: 60000 });
    await this.call("POST", this.session + "/url", { url });
    await this.call("POST", this.session + "/execute/sync", { script: CONSOLE_LISTENER, args: [] });
  }
  async evaluate(expression) {
    const script = `const expression = arguments[0]; const done = arguments[1];
      (function () { ${EVALUATE} })().then((result) => {
        result.console = window.cinderveilConsole ? window.cinderveilConsole.splice(0) : [];
        done(result);
      });`;
    const result = await this.call("POST", this.session + "/execute/async", { script, args: [expression] });
    for (const [level, text] of result.console) consoleLine("console", level, text);
    if (!result.ok) throw new Error(result.error);
    return result.value;
  }
  async initScript() { throw new Error("WebDriver has no script run before a page's own"); }
  async keys(type, key) {
    const value = WEBDRIVER_KEYS[key] || key.toLowerCase();
    await this.call("POST", this.session + "/actions",
                    { actions: [{ type: "key", id: "keyboard", actions: [{ type, value }] }] });
  }
  async keyDown(key) { await this.keys("keyDown", key); }
  async keyUp(key) { await this.keys("keyUp", key); }
  async screenshot() { return await this.call("GET", this.session + "/screenshot"); }
  async close() {
    if (this.session) await this.call("DELETE", this.session).catch(() => {});
    this.session = null;
    if (this.driver && !this.driverGone) this.driver.kill("SIGTERM");
  }
}

const engine = engineName === "firefox" ? new Firefox() : engineName === "webkit" ? new WebKit() : null;
if (!engine) {
  process.stderr.write(`drive.mjs: unknown engine ${engineName} (firefox, webkit)\n`);
  process.exit(2);
}

let closing = false;
async function close(code) {
  if (closing) return;
  closing = true;
  await Promise.race([engine.close().catch(() => {}), new Promise((resolve) => setTimeout(resolve, 10000))]);
  process.exit(code);
}

async function run(command) {
  switch (command.op) {
    case "goto": return engine.goto(command.url, command.timeout);
    case "evaluate": return engine.evaluate(command.expression);
    case "init_script": return engine.initScript(command.source);
    case "key_down": return engine.keyDown(command.key);
    case "key_up": return engine.keyUp(command.key);
    case "screenshot": return engine.screenshot();
    case "close": return close(0);
    default: throw new Error("unknown op " + command.op);
  }
}

try {
  await engine.start();
  send({ started: engineName });
} catch (error) {
  send({ failed: String(error && error.stack || error) });
  await close(1);
}

// Commands run one at a time, in order.
let queue = Promise.resolve();
createInterface({ input: process.stdin })
  .on("line", (line) => {
    const command = JSON.parse(line);
    queue = queue.then(() => run(command)).then(
      (value) => send({ id: command.id, value: value === undefined ? null : value }),
      (error) => send({ id: command.id, error: String(error && error.message || error) }));
  })
  .on("close", () => queue.then(() => close(0)));
for (const signal of ["SIGTERM", "SIGINT"]) process.on(signal, () => close(0));
