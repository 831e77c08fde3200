// velto-setup.exe under Wine on the private display of scripts/with-display,
// with the stand-in web view runtime in its prefix: the program's record of
// calls, the stand-in's control port, and the window as X and Windows see it.
// Every wait is a wait for something, up to 20 s. A test fails when the
// stand-in refused a call of any run of the program (keepFailures).
//
// From the environment (the test's CMake entry sets them): WINEPREFIX,
// VELTO_SETUP_EXE, VELTO_STAND_IN_DLL, VELTO_STAND_IN_VERSION, VELTO_TEST_HELPER
// and VELTO_ARTEFACTS, the folder for what shows why a test failed.
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import {
  closeSync,
  copyFileSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  openSync,
  readFileSync,
  rmSync,
} from "node:fs";
import { once } from "node:events";
import { createConnection } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { after, afterEach } from "node:test";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { runInNewContext } from "node:vm";

export const ROOT = resolve(fileURLToPath(import.meta.url), "../../../../../..");
const run = promisify(execFile);

// The records of this process's runs, gone when it ends.
const WORK = mkdtempSync(join(tmpdir(), "velto-window-"));
process.on("exit", () => rmSync(WORK, { recursive: true, force: true }));
// Every run of the program in this process, in order.
const runs = [];

// The environment of Wine's programs, read when they start.
function wineEnv(extra = {}) {
  const env = {
    ...process.env,
    WINEDEBUG: "-all",
    WINEDLLOVERRIDES: "mscoree,mshtml=",
    // Nothing the program asks for may leave loopback: every request goes to
    // a proxy address where nothing listens, so it fails at once.
    ALL_PROXY: "http://127.0.0.1:9",
    HTTPS_PROXY: "http://127.0.0.1:9",
    HTTP_PROXY: "http://127.0.0.1:9",
  };
  for (const name of ["NO_PROXY", "no_proxy", "all_proxy", "https_proxy", "http_proxy"]) {
    delete env[name];
  }
  return { ...env, ...extra };
}

export const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// Polls `probe` until it gives something other than undefined or false.
export async function waitFor(what, probe) {
  for (let tries = 0; tries < 200; tries++) {
    const value = await probe();
    if (value !== undefined && value !== false) return value;
    await sleep(100);
  }
  throw new Error(`waited 20 s for ${what}`);
}

// Runs a Wine tool to its end; gives what it wrote to standard output. When
// it fails, the error says how it ended and what Wine wrote to standard
// error. Its output goes through files, not pipes: the Wine server and the
// programs Wine starts beside it (the desktop, services) inherit the output
// of whichever Wine program first needed them and outlive it, so a pipe
// would stay open until they end, and the wait with it.
let wineRuns = 0;
async function wineTool(command, args, env = {}) {
  const out = join(WORK, `wine-${++wineRuns}.out`);
  const err = `${out}.err`;
  const files = [openSync(out, "w"), openSync(err, "w")];
  let child;
  try {
    child = spawn(command, args, { env: wineEnv(env), stdio: ["ignore", ...files] });
  } finally {
    files.forEach((file) => closeSync(file));
  }
  const [code, signal] = await once(child, "exit");
  const stdout = readFileSync(out, "utf8");
  const said = readFileSync(err, "utf8").trim();
  rmSync(out);
  rmSync(err);
  if (code !== 0) {
    throw new Error(`${command} ${args.join(" ")} ended with ${code ?? signal}${said ? `: ${said}` : ""}`);
  }
  return { stdout };
}

const wine = (args, env) => wineTool("wine", args, env);

// Waits until the prefix's Wine server has ended: one on its way out, after
// its last program ended or was killed, fails a Wine program started then.
async function wineServerGone() {
  await run("wineserver", ["-w"], { env: wineEnv(), timeout: 20_000 }).catch((error) => {
    throw new Error(`the Wine server did not end within 20 s: ${error.message}`);
  });
}

// Wine takes the scale from the registry when a program starts.
async function setDpi(dpi) {
  await wineServerGone();
  await wine(["reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
    "/d", String(dpi), "/f"]);
}

// An environment variable of the prefix's programs, such as LOCALAPPDATA.
export async function windowsVariable(name) {
  const { stdout } = await wine(["cmd", "/c", "echo", `%${name}%`]);
  return stdout.trim();
}

// The Unix path of a Windows path in the prefix.
export async function unixPath(windowsPath) {
  const { stdout } = await wineTool("winepath", ["-u", windowsPath]);
  return stdout.trim();
}

// A fresh session of the prefix (one left from an earlier run keeps its old
// display), with the stand-in runtime installed.
export async function prepare() {
  await run("wineserver", ["-k"], { env: wineEnv() }).catch(() => {});
  await wineServerGone();
  await run(join(ROOT, "tools/webview2-runtime/install.sh"),
    [process.env.VELTO_STAND_IN_DLL, process.env.VELTO_STAND_IN_VERSION], { env: wineEnv() });
}

// Runs the helper in one of its waiting modes: true, or what it printed,
// when the wait ended well. Otherwise it throws with the mode, the helper's
// exit code and Wine's own words, so a helper that never started does not
// pass for a wait that failed.
export async function helper(env) {
  const { stdout } = await wine([process.env.VELTO_TEST_HELPER], env).catch((error) => {
    throw new Error(`the test helper with ${JSON.stringify(env)}: ${error.message}`);
  });
  return stdout.replace(/\r?\n$/, "") || true;
}

async function x(command, ...args) {
  return (await run(command, args)).stdout;
}

// The visible X windows titled "Velto Setup", the program's window and its boxes.
export async function visibleWindows() {
  const out = await x("xdotool", "search", "--onlyvisible", "--name", "^Velto Setup$").catch(
    () => "",
  );
  return out.split("\n").filter(Boolean);
}

export async function pressReturn(window) {
  await x("xdotool", "windowfocus", "--sync", window, "key", "Return");
}

// The program's one start-up box says so with `text`, alone on the display;
// once it is dismissed the program ends with 0 and leaves nothing there.
export async function expectFailureBox(program, text) {
  assert.equal(
    await helper({ VELTO_TEST_READ_BOX: "1" }),
    "Velto Setup could not open its window: " + text,
  );
  const shown = await waitFor("the box on the display", async () => {
    const windows = await visibleWindows();
    return windows.length > 0 && windows;
  });
  assert.equal(shown.length, 1, "the box alone, no window behind it");
  await pressReturn(shown[0]);
  await waitFor("the box to close", async () => (await visibleWindows()).length === 0);
  assert.equal(await program.exitCode(), 0);
  assert.deepEqual(await visibleWindows(), []);
}

export async function geometry(window) {
  const out = await x("xdotool", "getwindowgeometry", "--shell", window);
  const value = (name) => Number(out.match(new RegExp(`^${name}=(\\d+)$`, "m"))[1]);
  return { x: value("X"), y: value("Y"), width: value("WIDTH"), height: value("HEIGHT") };
}

// The Motif hints Wine gives the window: [flags, functions, decorations, ...].
export async function motifHints(window) {
  const out = await x("xprop", "-id", window, "_MOTIF_WM_HINTS");
  return out.split("=")[1].split(",").map((part) => Number(part.trim()));
}

// The colours on screen in the window: how many, and the first pixel's.
export async function colours(window) {
  const out = await x("import", "-window", window, "-format", "%k %[pixel:p{0,0}]", "info:");
  const [count, first] = out.trim().split(" ");
  return { count: Number(count), first };
}

// The calls the stand-in refused in one run, as it recorded them.
export function refusals(program) {
  return program.record().filter((line) => "refused" in line);
}

// Throws when a run of the program in this process had a call refused since
// the last check: a real runtime would have refused it too.
export function checkRefusals() {
  const found = [];
  for (const program of runs) {
    const all = refusals(program);
    found.push(...all.slice(program.refusalsSeen));
    program.refusalsSeen = all.length;
  }
  if (found.length > 0) {
    throw new Error(`the stand-in refused calls of the program: ${JSON.stringify(found)}`);
  }
}

// After each test of a file: the check of refused calls; when the test
// failed, or that check did, a picture of the display and the record of the
// program's last run go to VELTO_ARTEFACTS/failed/TEST/; when it passed, an
// older failure of it goes. After the file, the check once more, for calls
// refused after its last test.
export function keepFailures() {
  afterEach(async (t) => {
    const folder = join(process.env.VELTO_ARTEFACTS, "failed", t.name.replace(/[^\w.-]+/g, "-"));
    rmSync(folder, { recursive: true, force: true });
    let refused;
    try {
      checkRefusals();
    } catch (error) {
      refused = error;
    }
    if (t.passed && !refused) return;
    mkdirSync(folder, { recursive: true });
    await run("import", ["-window", "root", join(folder, "display.png")]).catch(() => {});
    const last = runs.at(-1);
    if (last && existsSync(last.log)) copyFileSync(last.log, join(folder, "record.jsonl"));
    t.diagnostic(`what shows why is in ${folder}/`);
    if (refused) {
      // A test that failed already reports its own error only.
      t.diagnostic(refused.message);
      throw refused;
    }
  });
  after(checkRefusals);
}

// One run of the program: its record, the stand-in's control port, its end.
export class Program {
  // `env` adds to the program's environment or, with undefined, takes away.
  static async start({ dpi = 96, fail, env: extra = {} } = {}) {
    await setDpi(dpi);
    const program = new Program();
    runs.push(program);
    program.log = join(WORK, `record-${runs.length}.jsonl`);
    program.refusalsSeen = 0;
    const env = wineEnv({
      ...extra,
      VELTO_WEBVIEW2_STAND_IN_LOG: `Z:${program.log.replaceAll("/", "\\")}`,
    });
    if (fail) env.VELTO_WEBVIEW2_STAND_IN_FAIL = fail;
    program.child = spawn("wine", [process.env.VELTO_SETUP_EXE], { env, stdio: "ignore" });
    program.exited = new Promise((done) => program.child.on("exit", (code) => done(code)));
    return program;
  }

  // Every line of the record so far.
  record() {
    let text = "";
    try {
      text = readFileSync(this.log, "utf8");
    } catch {
      return [];
    }
    return text.split("\n").filter(Boolean).map((line) => JSON.parse(line));
  }

  // The values of the program's calls of `method`, in order.
  calls(method) {
    return this.record().filter((line) => line.call === method).map((line) => line.value);
  }

  // The events the program sent to the page so far, [name, payload] each,
  // as the page's global script receives them from the scripts it ran.
  events() {
    const events = [];
    const emit = (event, payload) => events.push([event, JSON.parse(payload)]);
    for (const script of this.calls("web_view.ExecuteScript")) {
      runInNewContext(script, { window: { __VELTO_SHELL_EMIT__: emit } });
    }
    return events;
  }

  // Waits until the record has a line that `match` accepts; gives that line.
  waitForRecord(what, match) {
    return waitFor(what, () => this.record().find(match));
  }

  // The program has made its web view and loaded the page.
  async ready() {
    await this.waitForRecord("the page to load", (line) => "loaded" in line);
    return this;
  }

  // The setup window (not a box), once it is on the display.
  async window() {
    return waitFor("the window", async () => (await visibleWindows())[0]);
  }

  // Sends one command to the stand-in and gives its answer.
  async control(command) {
    if (!this.connection) {
      const { control_port: port } = await this.waitForRecord(
        "the control port",
        (line) => "control_port" in line,
      );
      this.connection = createConnection(port, "127.0.0.1");
      this.connection.setEncoding("utf8");
      this.buffered = "";
      this.waiting = [];
      this.connection.on("data", (data) => {
        this.buffered += data;
        for (let end; (end = this.buffered.indexOf("\n")) >= 0;) {
          this.waiting.shift()(JSON.parse(this.buffered.slice(0, end)));
          this.buffered = this.buffered.slice(end + 1);
        }
      });
    }
    const answer = new Promise((done) => this.waiting.push(done));
    this.connection.write(JSON.stringify(command) + "\n");
    return answer;
  }

  // A page request through the web view's request event: the answer with its
  // headers as the program sent them, [name, value] pairs in its order, and
  // its body as bytes.
  async request(uri, { method = "GET", headers = {}, body, context = "other" } = {}) {
    const answer = await this.control({ op: "request", uri, method, headers, body, context });
    if (answer.answered) answer.body = Buffer.from(answer.body_base64, "base64");
    return answer;
  }

  // A message of the page's global script through the channel, as its fetch
  // sends it; gives the envelope.
  async message(message) {
    const answer = await this.request("http://ipc.localhost/", {
      method: "POST",
      headers: { Origin: "http://velto.localhost", "Content-Type": "text/plain;charset=UTF-8" },
      body: JSON.stringify(message),
      context: "fetch",
    });
    return JSON.parse(answer.body.toString("utf8"));
  }

  // Waits for the program's end and gives its exit code.
  async exitCode() {
    let timer;
    const late = new Promise((done) => {
      timer = setTimeout(() => done("still running"), 20_000);
    });
    // The timer goes with the wait, so it keeps no process alive after it.
    const code = await Promise.race([this.exited, late]).finally(() => clearTimeout(timer));
    if (code === "still running") throw new Error("the program did not end");
    return code;
  }

  async stop() {
    this.connection?.destroy();
    if (this.child.exitCode === null && this.child.signalCode === null) {
      this.child.kill();
      await this.exited;
    }
  }
}
