// A runtime that the registry names but that cannot start, and one that
// cannot make the web view: one box that says so with the system's text, no
// window, and the program ends with 0.
import { before, test } from "node:test";
import assert from "node:assert/strict";
import {
  Program,
  helper,
  keepFailures,
  prepare,
  pressReturn,
  visibleWindows,
  waitFor,
} from "./wine_program.mjs";

const PREFIX = "Velto Setup could not open its window: ";

before(prepare);
keepFailures();

for (const [fail, text] of [
  // An error of Windows itself, carried inside the HRESULT.
  ["start:80070005", "Access denied. (os error 5)"],
  // An HRESULT of COM's own (Wine's words for E_FAIL).
  ["controller:80004005", "Call failed. (os error -2147467259)"],
]) {
  test(`the stand-in failing with ${fail} gives one box and exit code 0`, async (t) => {
    const program = await Program.start({ fail });
    t.after(() => program.stop());
    assert.equal(await helper({ VELTO_TEST_READ_BOX: "1" }), PREFIX + text);
    assert.ok(program.record().some((line) => line.failed === fail.split(":")[0]));
    // The box alone is on the display: no empty window behind it.
    const shown = await waitFor("the box on the display", async () => {
      const windows = await visibleWindows();
      return windows.length > 0 && windows;
    });
    assert.equal(shown.length, 1);
    await pressReturn(shown[0]);
    await waitFor("the box to close", async () => (await visibleWindows()).length === 0);
    assert.equal(await program.exitCode(), 0);
  });
}
