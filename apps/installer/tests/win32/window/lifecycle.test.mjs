// The web view's life as the runtime leads it: hidden while the window is
// minimised.
import { before, test } from "node:test";
import assert from "node:assert/strict";
import { Program, helper, keepFailures, prepare, waitFor } from "./wine_program.mjs";

before(prepare);
keepFailures();

async function waitForCalls(program, method, count) {
  return waitFor(`${count} calls of ${method}`, () => {
    const calls = program.calls(method);
    return calls.length >= count && calls;
  });
}

for (const [who, minimise] of [
  ["the page", (program) => program.message({ kind: "operation", op: "window:minimize", args: {} })],
  ["the system", () => helper({ VELTO_TEST_SHOW_WINDOW: "minimise" })],
]) {
  test(`the web view is hidden while ${who} minimises the window, shown once it is restored`, async (t) => {
    const program = await Program.start();
    t.after(() => program.stop());
    await program.ready();
    await program.window();
    const [fitted] = program.calls("controller.put_Bounds");

    await minimise(program);
    assert.deepEqual(await waitForCalls(program, "controller.put_IsVisible", 2), [true, false]);
    assert.equal(await helper({ VELTO_TEST_WAIT_WINDOW: "minimised" }), true, "minimised");

    assert.equal(await helper({ VELTO_TEST_SHOW_WINDOW: "restore" }), true);
    assert.deepEqual(await waitForCalls(program, "controller.put_IsVisible", 3), [true, false, true]);
    // Never fitted to the minimised window's empty inner area.
    assert.ok(program.calls("controller.put_Bounds").every((bounds) => bounds.right === fitted.right));
    assert.deepEqual(program.calls("controller.put_Bounds").at(-1), fitted);
  });
}
