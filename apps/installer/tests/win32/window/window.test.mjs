// The window as it shows on the display, at 100 % and at 150 %: its size
// scaled, centred on the 1280 x 800 screen, without a frame, the page's
// background everywhere before any page content, and the web view spread
// over it; then minimised and closed by the page.
import { before } from "node:test";
import assert from "node:assert/strict";
import {
  Program,
  colours,
  geometry,
  helper,
  keepFailures,
  motifHints,
  prepare,
  test,
  visibleWindows,
  waitFor,
} from "./wine_program.mjs";

// Motif functions: move, minimise and close; neither resize nor maximise.
const MOVE_MINIMISE_CLOSE = 0x4 | 0x8 | 0x20;
// The show command that minimises a window and activates the next one.
const SW_MINIMIZE = 6;

const SCALES = [
  { dpi: 96, width: 640, height: 400, x: 320, y: 200 },
  { dpi: 144, width: 960, height: 600, x: 160, y: 100 },
];

// A prefix for each scale, made before the tests.
before(() => prepare({ dpis: SCALES.map(({ dpi }) => dpi) }));
keepFailures();

for (const { dpi, width, height, x, y } of SCALES) {
  test(`at ${dpi} DPI the window is ${width} x ${height}, centred, frameless and dark`, async (t) => {
    const program = await Program.start({ dpi });
    t.after(() => program.stop());
    await program.ready();
    const window = await program.window();

    assert.deepEqual(await geometry(window), { x, y, width, height });
    const [, functions, decorations] = await motifHints(window);
    assert.equal(decorations, 0, "no frame");
    assert.equal(functions, MOVE_MINIMISE_CLOSE);
    // The stand-in never paints a page: what shows is the background of the
    // window and of the web view.
    await waitFor("#090A0E all over the window", async () => {
      const seen = await colours(window);
      return seen.count === 1 && seen.first === "srgb(9,10,14)";
    });
    assert.deepEqual(program.calls("controller.put_Bounds"), [
      { left: 0, top: 0, right: width, bottom: height },
    ]);
    assert.equal(await helper({ VELTO_TEST_WAIT_WINDOW: "foreground" }), true, "focused");
  });
}

test("the page minimises the window and closes it, which ends the program with 0", async (t) => {
  const program = await Program.start();
  t.after(() => program.stop());
  await program.ready();
  await program.window();

  assert.deepEqual(await program.message({ kind: "operation", op: "window:minimize", args: {} }), {
    ok: true,
    value: null,
  });
  assert.equal(await helper({ VELTO_TEST_WAIT_WINDOW: "minimised" }), true, "minimised");
  // Out of sight, it gives up the keys. Wine keeps a minimised window active
  // whatever the command (the stand-in's min_max.hpp), so the command is what shows it.
  assert.deepEqual(
    program.record().filter((line) => "min_max" in line).map((line) => line.min_max),
    [SW_MINIMIZE],
  );

  assert.deepEqual(await program.message({ kind: "operation", op: "window:close", args: {} }), {
    ok: true,
    value: null,
  });
  assert.equal(await program.exitCode(), 0);
  assert.deepEqual(await visibleWindows(), []);
});
