// What a window test leaves when it fails, and the end of every run of the
// program a test file started. A test fails when the stand-in refused a call
// of any run: a real runtime would have refused it too.
import { existsSync, mkdirSync } from "node:fs";
import { join } from "node:path";
import { after, afterEach, beforeEach } from "node:test";
import { X_LIMIT, tool } from "./outside_tools.mjs";

// Every run of the program in this process, in order (Program.start adds).
export const runs = [];

// Each run of the test files keeps its failures in a folder of its own, so
// that a later run, failed or passed, leaves them.
const RUN = new Date().toISOString().replaceAll(":", "-");

// Where the failure of the test `name` in this run is kept:
// VELTO_ARTEFACTS/failed/TIME-OF-THE-RUN/TEST/.
export function failureFolder(name) {
  return join(process.env.VELTO_ARTEFACTS, "failed", RUN, name.replace(/[^\w.-]+/g, "-"));
}

// The calls the stand-in refused in one run, as it recorded them.
export function refusals(program) {
  return program.record().filter((line) => "refused" in line);
}

// Throws when a run of the program in this process had a call refused since
// the last check.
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

// A picture of the display in `folder`; where it shows nothing but the
// empty root window, a picture of each window of the program too.
async function keepDisplay(folder) {
  const display = join(folder, "display.png");
  await tool("import", ["-window", "root", display], { limit: X_LIMIT });
  const colours = await tool("identify", ["-format", "%k", display], { limit: X_LIMIT });
  if (Number(colours) > 1) return;
  const search = ["search", "--onlyvisible", "--name", "^Velto Setup$"];
  const windows = await tool("xdotool", search).catch(() => "");
  for (const window of windows.split("\n").filter(Boolean)) {
    await tool("import", ["-window", window, join(folder, `window-${window}.png`)]);
  }
}

// After each test of a file: the check of refused calls; when the test
// failed, or that check did, what shows why goes to failureFolder(TEST): a
// picture of the display taken before the test's own after-hooks stop its
// program, and the record and output of each run the test used (those it
// started and those it found running). After the file: every run still
// running is stopped, and the check once more, for calls refused after its
// last test.
export function keepFailures() {
  const used = new WeakMap();
  let hookFailure;
  beforeEach((t) => {
    used.set(t, { first: runs.length, running: runs.filter((program) => program.running()) });
  });
  afterEach(async (t) => {
    let refused;
    try {
      checkRefusals();
    } catch (error) {
      refused = error;
    }
    if (t.passed && !refused) return;
    // Without its beforeEach, a hook before the test failed: its runs are
    // kept once, with the first test it failed.
    const { first, running } = used.get(t) ?? { first: 0, running: [] };
    const folder = used.has(t) ? failureFolder(t.name) : (hookFailure ??= failureFolder(t.name));
    if (used.has(t) || !existsSync(folder)) {
      mkdirSync(folder, { recursive: true });
      await keepDisplay(folder).catch((error) => t.diagnostic(`no picture: ${error.message}`));
      for (const program of [...running, ...runs.slice(first)]) program.keep(folder);
    }
    t.diagnostic(`what shows why is in ${folder}/`);
    if (refused) {
      // A test that failed already reports its own error only.
      t.diagnostic(refused.message);
      throw refused;
    }
  });
  after(async () => {
    await Promise.all(runs.map((program) => program.stop()));
    checkRefusals();
  });
}
