// The page's side of the Windows program's path with the web view runtime,
// run by windowed_e2e.sh once the program is built and the release server
// serves it: release_info finds the release, start_install downloads, checks
// and saves the installer and runs it silently, the page hears every step up
// to done, and closing the window ends the program with 0.
// Besides the harness's variables: VELTO_E2E_WORK, the script's folder with
// the server's log.
import { after, before } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import {
  Program,
  keepFailures,
  prepare,
  test,
  unixPath,
  waitFor,
  windowsVariable,
} from "./window/wine_program.mjs";

const installer = process.env.VELTO_TEST_HELPER;
const work = process.env.VELTO_E2E_WORK;
const commandLine = join(work, "installer-command-line");
let program;

before(prepare);
after(() => program?.stop());
keepFailures();

test("the page installs the release through the web view and the window closes with 0", async () => {
  program = await Program.start({
    env: {
      // Straight to the release server on loopback.
      ALL_PROXY: undefined,
      HTTP_PROXY: undefined,
      HTTPS_PROXY: undefined,
      // The started installer inherits these and records its command line.
      VELTO_TEST_CHILD_EXIT: "0",
      VELTO_TEST_CHILD_RECORD: commandLine,
    },
  });
  await program.ready();
  await program.window();

  // With no Velto installed yet, a new one starts with the computer.
  assert.deepEqual(await program.message({ kind: "command", cmd: "release_info", args: {} }), {
    ok: true,
    value: { version: "1.0.0", bytes: statSync(installer).size, starts_with_computer: true },
  });
  assert.deepEqual(
    await program.message({ kind: "command", cmd: "start_install", args: { desktopShortcut: false } }),
    { ok: true, value: null },
  );
  const events = await waitFor("the done event", () => {
    const sent = program.events();
    return sent.at(-1)?.[1].step === "done" && sent;
  });
  assert.ok(events.every(([name]) => name === "install-progress"));
  const steps = events.map(([, payload]) => payload.step).filter((step, i, all) => step !== all[i - 1]);
  assert.deepEqual(steps, ["download", "check", "install", "done"]);
  const lastDownload = events.findLast(([, payload]) => payload.step === "download")[1];
  assert.equal(lastDownload.received, statSync(installer).size);

  const saved = `${await windowsVariable("TEMP")}\\Velto_1.0.0_x64-setup.exe`;
  assert.equal(readFileSync(commandLine, "utf8"), `"${saved}" /S /NS`);
  assert.ok(!existsSync(await unixPath(saved)), "the installer file is removed after its run");
  assert.match(readFileSync(join(work, "server.log"), "utf8"), /GET/);

  assert.deepEqual(await program.message({ kind: "operation", op: "window:close", args: {} }), {
    ok: true,
    value: null,
  });
  assert.equal(await program.exitCode(), 0);
});
