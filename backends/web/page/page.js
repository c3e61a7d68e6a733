// The page around the browser program (backends/web/web_*.cpp): asks
// "fullscreen mode?", goes full screen and lets sound play inside that
// answer (browsers allow both only in a user's gesture), fetches and
// decodes music.mp3 meanwhile, then starts the program. The program reaches
// the page through Module.cinderveilPage.
//
// The address may carry the program's capture-like parameters
// (?frame-rate=10&size=320x240&keep=5,15): time then comes from the frame
// number, nothing is asked and nothing is heard, and the kept frames are
// left as PNG data addresses in window.cinderveilFrames.
// ?picture-delay-ms=N is the listener's picture delay, as the desktop's
// CINDERVEIL_PICTURE_DELAY_MS. ?sync-log, a diagnostic, keeps every position
// read in window.cinderveilSyncLog as [wall ms since 1970, heard seconds],
// with the moments of play and release, as the desktop's CINDERVEIL_SYNC_LOG.
"use strict";

const query = new URLSearchParams(location.search);
const programArguments = [];
for (const name of ["frame-rate", "size", "keep", "picture-delay-ms"]) {
  if (query.has(name)) programArguments.push("--" + name, query.get(name));
}
const frameTime = query.has("frame-rate");
window.cinderveilFrames = {};
const syncLog = query.has("sync-log") ? (window.cinderveilSyncLog = []) : null;
function logSync(event, seconds) {
  if (syncLog) syncLog.push([event, performance.timeOrigin + performance.now(), seconds]);
}

function element(id) { return document.getElementById(id); }
function say(text) { element("status").textContent = text; }

// The music: decoded by the browser, played in a loop, its heard position
// read from the audio context's output timestamp. Without a running audio
// context (no sound output, or sound not allowed) the position follows the
// page's clock, silently, as the desktop's silent output does.
const STAMP_AGREEMENT_MS = 1000;
const music = {
  context: null,
  buffer: null,
  source: null,
  startedAt: 0,        // context seconds of the first sample
  silentSince: -1,     // page seconds when playing silently, else -1
  ready: null,         // settles when the file is decoded or has failed

  load() {
    try {
      this.context = new AudioContext();
    } catch (e) {
      console.error("cinderveil: no audio output; playing silently");
    }
    this.ready = fetch("music.mp3")
      .then((response) => {
        if (!response.ok) throw new Error("HTTP " + response.status);
        return response.arrayBuffer();
      })
      .then(
        (bytes) => {
          const decoding = this.context
            ? this.context.decodeAudioData(bytes)
            : Promise.reject(new Error("no audio context"));
          return decoding.then(
            (buffer) => { this.buffer = buffer; },
            () => console.error("cinderveil: music.mp3 holds no playable MP3 audio; the show runs silent"));
        },
        (e) => console.error("cinderveil: cannot read music.mp3 (" + e.message + "); the show runs silent"));
  },

  lengthSeconds() { return this.buffer ? this.buffer.duration : -1; },

  play() {
    if (!this.buffer || this.source || this.silentSince >= 0) return;
    if (!this.context || this.context.state !== "running") {
      console.error("cinderveil: no audio output; playing silently");
      this.silentSince = performance.now() / 1000;
      return;
    }
    this.source = this.context.createBufferSource();
    this.source.buffer = this.buffer;
    this.source.loop = true;
    this.source.connect(this.context.destination);
    this.startedAt = this.context.currentTime;
    this.source.start(this.startedAt);
    logSync("play", 0);
  },

  // The context time of the sample leaving the output now. The output
  // timestamp is the better measure, but only when its clock is the page's:
  // WebKitGTK's performanceTime runs at about twice the rate of
  // performance.now(), which would put the heard sample ever further into
  // the past. A stamp more than a second away from the page's clock is
  // ignored for the context's own time less its latency.
  heardContextTime() {
    const stamp = this.context.getOutputTimestamp ? this.context.getOutputTimestamp() : null;
    const now = performance.now();
    if (stamp && stamp.contextTime > 0 && stamp.performanceTime > 0 &&
        Math.abs(now - stamp.performanceTime) <= STAMP_AGREEMENT_MS)
      return stamp.contextTime + (now - stamp.performanceTime) / 1000;
    return this.context.currentTime - (this.context.outputLatency || this.context.baseLatency || 0);
  },

  positionSeconds() {
    if (!this.buffer) return -1;  // no music, or released: as a failed query
    let played = 0;               // before playing: the start
    if (this.silentSince >= 0) played = performance.now() / 1000 - this.silentSince;
    else if (this.source) played = this.heardContextTime() - this.startedAt;
    const position = Math.max(0, played) % this.buffer.duration;
    logSync("position", position);
    return position;
  },

  // Stops at once and frees the music and the audio context.
  release() {
    if (this.source) {
      this.source.stop();
      this.source.disconnect();
      this.source = null;
    }
    this.silentSince = -1;
    this.buffer = null;
    if (this.context && this.context.state !== "closed") this.context.close();
    logSync("release", 0);
  },
};

// What the program calls (backends/web/web_window.cpp, web_services.cpp,
// web_music.cpp, web_platform.cpp).
const page = {
  fullscreenAnswer: false,
  music,
  showCanvas() {
    element("stage").hidden = false;
    element("status").hidden = true;
  },
  showMessage(caption, text, error) {
    element("message-caption").textContent = caption;
    element("message-text").textContent = text;
    element("message").hidden = false;
    (error ? console.error : console.log)("cinderveil: " + caption + ": " + text.replace(/\n/g, " "));
  },
  keepFrame(frame) {
    window.cinderveilFrames[frame] = Module.canvas.toDataURL("image/png");
    console.log("cinderveil: frame " + frame + " kept");
  },
  ended(exitCode) {
    element("stage").hidden = true;
    element("status").hidden = false;
    say(exitCode === 0 ? "The show has ended." : "The show could not start: the console says why.");
    console.log(exitCode === 0 ? "cinderveil: the show has ended" : "cinderveil: the show could not start");
  },
};

let runtimeReady;
const runtimeStarted = new Promise((resolve) => { runtimeReady = resolve; });

var Module = {
  noInitialRun: true,
  canvas: element("canvas"),
  cinderveilPage: page,
  print: (text) => console.log(text),
  printErr: (text) => console.error(text),
  onRuntimeInitialized: () => runtimeReady(),
};

function startProgram() {
  say("Loading…");
  Promise.all([runtimeStarted, music.ready]).then(() => Module.callMain(programArguments));
}

// The answer is the user's gesture: full screen and sound are asked for
// here, before anything waits.
function answer(yes) {
  element("question").hidden = true;
  document.removeEventListener("keydown", questionKeys, true);
  page.fullscreenAnswer = yes;
  if (yes) element("stage").requestFullscreen().catch(() => {});
  if (music.context) music.context.resume().catch(() => {});
  startProgram();
}

// As the desktop's box: Enter answers the focused button (Yes unless Tab
// moved to No), Escape No; Y and N too. Tab and Space work on the buttons
// themselves. Enter is answered here, not left to the button: Firefox does
// not click a focused button on Enter while its window lacks the system's
// focus.
function questionKeys(event) {
  const key = event.key.toLowerCase();
  if (key === "escape" || key === "n") answer(false);
  else if (key === "y") answer(true);
  else if (key === "enter") answer(document.activeElement !== element("no"));
  else return;
  event.preventDefault();
}

music.load();
if (frameTime) {
  startProgram();
} else {
  say("");
  element("question").hidden = false;
  element("yes").addEventListener("click", () => answer(true));
  element("no").addEventListener("click", () => answer(false));
  document.addEventListener("keydown", questionKeys, true);
  element("yes").focus();
}
