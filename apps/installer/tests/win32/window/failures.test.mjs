// A runtime that the registry names but that cannot start, and one that
// cannot make the web view: one box that says so with the system's text, no
// window, and the program ends with 0.
import { before } from "node:test";
import assert from "node:assert/strict";
import { Program, expectFailureBox, keepFailures, prepare, test } from "./wine_program.mjs";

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
    await expectFailureBox(program, text);
    assert.ok(program.record().some((line) => line.failed === fail.split(":")[0]));
  });
}
