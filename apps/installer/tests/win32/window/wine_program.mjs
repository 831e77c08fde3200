// velto-setup.exe under Wine on the private display of scripts/with-display,
// with the stand-in web view runtime in its prefix: the program's record of
// calls, the stand-in's control port, and the window as X and Windows see it.
// Every wait is a wait for something, up to 20 s, and every call of another
// program has a time limit (outside_tools.mjs). A test fails when the
// stand-in refused a call of any run of the program (keepFailures).
//
// From the environment (the test's CMake entry sets them): WINEPREFIX,
// VELTO_SETUP_EXE, VELTO_STAND_IN_DLL, VELTO_STAND_IN_VERSION, VELTO_TEST_HELPER
// and VELTO_ARTEFACTS, the folder for what shows why a test failed.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { closeSync, copyFileSync, existsSync, openSync, readFileSync } from "node:fs";
import { createConnection } from "node:net";
import { join } from "node:path";
import { test as nodeTest } from "node:test";
import { runInNewContext } from "node:vm";
import { WORK, X_LIMIT, tool, waitFor, within } from "./outside_tools.mjs";
import { runs } from "./failure_records.mjs";
import { serverGone, usePrefix, wineEnv, wineTool } from "./wine_prefixes.mjs";

export { sleep, waitFor } from "./outside_tools.mjs";
export { ROOT, prepare } from "./wine_prefixes.mjs";
export { checkRefusals, failureFolder, keepFailures, refusals } from "./failure_records.mjs";

// node:test's `test`, with a time limit: a test stuck in a step fails on
// its own, with its name, and its file goes on. (Node's --test-timeout
// would limit each whole file instead.)
export const TEST_LIMIT = 120_000;
export function test(name, ...rest) {
  const fn = rest.pop();
  return nodeTest(name, { timeout: TEST_LIMIT, ...rest[0] }, fn);
}

// How long the program may take to end, and the stand-in to answer.
const PROGRAM_LIMIT = 20_000;

const wine = (args, env) => wineTool("wine", args, env);

// An environment variable of the prefix's programs, such as LOCALAPPDATA.
export async function windowsVariable(name) {
  return (await wine(["cmd", "/c", "echo", `%${name}%`])).trim();
}

// The Unix path of a Windows path in the prefix.
export async function unixPath(windowsPath) {
  return (await wineTool("winepath", ["-u", windowsPath])).trim();
}

// Runs the helper in one of its waiting modes: true, or what it printed,
// when the wait ended well. Otherwise it throws with the mode, the helper's
// exit code and Wine's own words, so a helper that never started does not
// pass for a wait that failed. `signal` ends a wait no longer wanted.
export async function helper(env, { signal } = {}) {
  const helped = wineTool("wine", [process.env.VELTO_TEST_HELPER], env, { signal });
  const stdout = await helped.catch((error) => {
    throw new Error(`the test helper with ${JSON.stringify(env)}: ${error.message}`);
  });
  return stdout.replace(/\r?\n$/, "") || true;
}

const x = (command, ...args) => tool(command, args.map(String), { limit: X_LIMIT });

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
// once it is dismissed the program ends with 0 and leaves nothing there. A
// program that ends without its box fails the check of the box's text with
// its exit code.
export async function expectFailureBox(program, text) {
  const reading = new AbortController();
  const read = helper({ VELTO_TEST_READ_BOX: "1" }, { signal: reading.signal });
  // The box waits for its key, so the program cannot end while it shows.
  const ended = program.exited.then((code) => `no box: the program ended with ${code}`);
  const said = await Promise.race([read, ended]).finally(() => reading.abort());
  read.catch(() => {});
  assert.equal(said, "Velto Setup could not open its window: " + text);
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

// One run of the program: its record, the stand-in's control port, its end.
export class Program {
  // `env` adds to the program's environment or, with undefined, takes away.
  // It runs in the prefix of its scale, in a session of its own.
  static async start({ dpi = 96, fail, env: extra = {} } = {}) {
    await serverGone(await usePrefix(dpi));
    const program = new Program();
    runs.push(program);
    program.number = runs.length;
    program.log = join(WORK, `record-${program.number}.jsonl`);
    program.output = join(WORK, `output-${program.number}.log`);
    program.refusalsSeen = 0;
    const env = wineEnv({
      ...extra,
      VELTO_WEBVIEW2_STAND_IN_LOG: `Z:${program.log.replaceAll("/", "\\")}`,
    });
    if (fail) env.VELTO_WEBVIEW2_STAND_IN_FAIL = fail;
    const output = openSync(program.output, "w");
    try {
      program.child = spawn("wine", [process.env.VELTO_SETUP_EXE], {
        env,
        stdio: ["ignore", output, output],
      });
    } finally {
      closeSync(output);
    }
    // Its exit code, or the signal that ended it.
    program.exited = new Promise((done) => {
      program.child.on("exit", (code, signal) => done(code ?? signal));
      program.child.on("error", (error) => done(`not started: ${error.message}`));
    });
    return program;
  }

  running() {
    return this.child.exitCode === null && this.child.signalCode === null;
  }

  // Copies the record and the output of this run into `folder`.
  keep(folder) {
    for (const [file, name] of [[this.log, "record.jsonl"], [this.output, "output.log"]]) {
      if (existsSync(file)) copyFileSync(file, join(folder, `program-${this.number}.${name}`));
    }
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

  // Sends one command to the stand-in and gives its answer. Fails when the
  // stand-in does not answer within 20 s or its connection closes first,
  // with the program's exit code once it has ended.
  async control(command) {
    if (!this.connection) {
      const { control_port: port } = await this.waitForRecord(
        "the control port",
        (line) => "control_port" in line,
      );
      this.connect(port);
    }
    const asked = JSON.stringify(command).slice(0, 200);
    if (this.lost) {
      throw new Error(`the stand-in's control connection is gone (${this.lost}): ${asked} not sent`);
    }
    const answer = new Promise((done, failed) => this.waiting.push({ done, failed, asked }));
    this.connection.write(JSON.stringify(command) + "\n");
    const answered = await within(answer, PROGRAM_LIMIT);
    if (!answered) {
      throw new Error(`the stand-in did not answer ${asked} within ${PROGRAM_LIMIT / 1000} s`);
    }
    return answered.value;
  }

  connect(port) {
    this.connection = createConnection(port, "127.0.0.1");
    this.connection.setEncoding("utf8");
    this.buffered = "";
    this.waiting = [];
    this.connection.on("data", (data) => {
      this.buffered += data;
      for (let end; (end = this.buffered.indexOf("\n")) >= 0;) {
        this.waiting.shift()?.done(JSON.parse(this.buffered.slice(0, end)));
        this.buffered = this.buffered.slice(end + 1);
      }
    });
    const lose = async (why) => {
      if (this.lost) return;
      this.lost = why;
      const ended = await within(this.exited, PROGRAM_LIMIT);
      const state = ended ? `the program ended with ${ended.value}` : "the program still runs";
      for (const { failed, asked } of this.waiting.splice(0)) {
        const message = `the stand-in's control connection ${why} before it answered ${asked}`;
        failed(new Error(`${message}; ${state}`));
      }
    };
    this.connection.on("error", (error) => lose(`failed (${error.message})`));
    this.connection.on("close", () => lose("closed"));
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

  // Waits for the program's end and gives its exit code (or the signal
  // that ended it); fails once it has run 20 s more.
  async exitCode() {
    const ended = await within(this.exited, PROGRAM_LIMIT);
    if (!ended) throw new Error(`the program did not end within ${PROGRAM_LIMIT / 1000} s`);
    return ended.value;
  }

  // Ends the run (asked first, then killed) unless it has ended; again is
  // nothing.
  async stop() {
    this.lost ??= "closed by the test";
    this.connection?.destroy();
    for (const signal of ["SIGTERM", "SIGKILL"]) {
      if (!this.running()) return;
      this.child.kill(signal);
      if (await within(this.exited, 10_000)) return;
    }
    throw new Error("the program did not end when killed");
  }
}
