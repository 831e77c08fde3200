// The window tests' calls of programs outside Node (Wine's tools, the X
// tools, the test helper) and their waits: each with a limit, after which
// it is killed and the test told so, so that no step can hold a suite.
import { spawn } from "node:child_process";
import { once } from "node:events";
import { closeSync, mkdtempSync, openSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

// Files of this process's runs, gone when it ends.
export const WORK = mkdtempSync(join(tmpdir(), "velto-window-"));
process.on("exit", () => rmSync(WORK, { recursive: true, force: true }));

// The limits of one call: an X tool answers at once; a Wine tool may start
// a Wine session first, and the helper's own waits last up to 20 s.
export const X_LIMIT = 10_000;
export const WINE_LIMIT = 60_000;

export const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// `promise`'s value as { value }, or undefined once `ms` have passed first.
// The timer goes with the wait, so it keeps no process alive after it.
export async function within(promise, ms) {
  let timer;
  const late = new Promise((done) => {
    timer = setTimeout(done, ms);
  });
  try {
    return await Promise.race([promise.then((value) => ({ value })), late]);
  } finally {
    clearTimeout(timer);
  }
}

// Polls `probe` until it gives something other than undefined or false.
export async function waitFor(what, probe) {
  for (let tries = 0; tries < 200; tries++) {
    const value = await probe();
    if (value !== undefined && value !== false) return value;
    await sleep(100);
  }
  throw new Error(`waited 20 s for ${what}`);
}

function written(file, name) {
  return `\n${name}: ${readFileSync(file, "utf8").trim() || "(nothing)"}`;
}

// Runs `command` to its end, within `limit` ms, and gives what it wrote to
// standard output. When it fails or runs out of time (it is killed then,
// with what it started in its process group), the error says so and quotes
// both its outputs: Wine's tools write their own errors on standard output.
// The outputs go through files, not pipes: the Wine server and the programs
// Wine starts beside it (the desktop, services) inherit the output of
// whichever Wine program first needed them and outlive it, so a pipe would
// stay open until they end, and the wait with it.
let calls = 0;
// `signal` kills it early, as no longer wanted.
export async function tool(command, args, { env = process.env, limit = X_LIMIT, signal } = {}) {
  const out = join(WORK, `tool-${++calls}.out`);
  const err = `${out}.err`;
  const files = [openSync(out, "w"), openSync(err, "w")];
  let child;
  try {
    child = spawn(command, args, { env, stdio: ["ignore", ...files], detached: true });
  } finally {
    files.forEach((file) => closeSync(file));
  }
  const exit = once(child, "exit");
  const kill = () => {
    try {
      process.kill(-child.pid, "SIGKILL");
    } catch {
      // Ended meanwhile.
    }
  };
  signal?.addEventListener("abort", kill, { once: true });
  let ended = await within(exit, limit);
  signal?.removeEventListener("abort", kill);
  if (!ended) {
    kill();
    ended = await exit.then((value) => ({ value, late: true }));
  }
  const [code, killedBy] = ended.value;
  const stdout = readFileSync(out, "utf8");
  const outputs = written(out, "standard output") + written(err, "standard error");
  rmSync(out);
  rmSync(err);
  const called = `${command} ${args.join(" ")}`;
  if (ended.late) throw new Error(`${called} did not end within ${limit / 1000} s${outputs}`);
  if (code !== 0) throw new Error(`${called} ended with ${code ?? killedBy}${outputs}`);
  return stdout;
}
