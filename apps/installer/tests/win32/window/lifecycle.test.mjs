// The web view's life as the runtime leads it: hidden while the window is
// minimised, the page loaded only once its scripts are in, nothing but the
// page's background before the page paints, and the page again, or the box,
// after one of the web view's processes failed or long stopped answering.
import { before } from "node:test";
import assert from "node:assert/strict";
import {
  Program,
  colours,
  expectFailureBox,
  helper,
  keepFailures,
  prepare,
  sleep,
  test,
  visibleWindows,
  waitFor,
} from "./wine_program.mjs";

const PAGE = "http://velto.localhost/index.html";
const BACKGROUND = { a: 255, r: 9, g: 10, b: 14 };
const WHITE = { a: 255, r: 255, g: 255, b: 255 };
// The web view over the whole of the window at 100 %.
const FITTED = { left: 0, top: 0, right: 640, bottom: 400 };
// The runtime reports a renderer that does not answer every few seconds.
const REPORT_EVERY_MS = 2_000;
// How long the reports keep coming before the program loads the page again.
const HANG_BEFORE_RELOAD_MS = 30_000;

before(prepare);
keepFailures();

async function waitForCalls(program, method, count) {
  return waitFor(`${count} calls of ${method}`, () => {
    const calls = program.calls(method);
    return calls.length >= count && calls;
  });
}

// Answered through the window thread's queue, after anything the program
// may have put there on an event before.
async function settled(program, what) {
  assert.deepEqual(
    await program.message({ kind: "operation", op: "event:listen", args: { event: "install-progress" } }),
    { ok: true, value: null },
    what,
  );
}

async function processFailed(program, kind) {
  assert.deepEqual(await program.control({ op: "process_failed", kind }), { raised: true });
}

// One report that the renderer does not answer, with when the test sent it
// and had its answer: the program read its clock in between.
async function reportStuck(program) {
  const sent = performance.now();
  await processFailed(program, "render_unresponsive");
  return { sent, answered: performance.now() };
}

// More reports of the same hang, at the runtime's pace.
async function reportStuckAgain(program, count) {
  const reports = [];
  for (let report = 0; report < count; report++) {
    await sleep(REPORT_EVERY_MS); // the runtime's pace, not a wait for the program
    reports.push(await reportStuck(program));
  }
  return reports;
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

test("the page is loaded only once both scripts are in", async (t) => {
  const program = await Program.start({ env: { VELTO_WEBVIEW2_STAND_IN_HOLD: "script" } });
  t.after(() => program.stop());
  await waitForCalls(program, "web_view.AddScriptToExecuteOnDocumentCreated", 2);
  // The control port is served between the window thread's handlers, so the
  // one that added the scripts has returned.
  assert.deepEqual(await program.control({ op: "release", what: "paint" }), { released: false });
  assert.deepEqual(program.calls("web_view.Navigate"), []);
  // Nor does a renderer lost meanwhile load it early.
  assert.deepEqual(await program.control({ op: "process_failed", kind: "render_exited" }), {
    raised: true,
  });
  assert.deepEqual(program.calls("web_view.Navigate"), []);

  assert.deepEqual(await program.control({ op: "release", what: "script" }), { released: true });
  assert.deepEqual(program.calls("web_view.Navigate"), [], "not after the first");
  assert.deepEqual(await program.control({ op: "release", what: "script" }), { released: true });
  assert.deepEqual(program.calls("web_view.Navigate"), [PAGE]);
  await program.ready();
});

for (const [when, fail] of [
  ["in its completion", "script:8007000E"],
  ["by the call that adds it", "script_call:8007000E"],
]) {
  test(`a script refused ${when} is a start-up failure: one box, exit code 0`, async (t) => {
    const program = await Program.start({ fail });
    t.after(() => program.stop());
    // Wine's words for ERROR_OUTOFMEMORY.
    await expectFailureBox(program, "Out of memory. (os error 14)");
    assert.ok(program.record().some((line) => line.failed === fail.split(":")[0]));
    assert.deepEqual(program.calls("web_view.Navigate"), []);
  });
}

test("a window minimised before its web view arrives keeps it hidden until it is restored", async (t) => {
  const program = await Program.start({ env: { VELTO_WEBVIEW2_STAND_IN_HOLD: "controller" } });
  t.after(() => program.stop());
  await program.window();
  await waitForCalls(program, "environment.CreateCoreWebView2ControllerWithOptions", 1);
  assert.equal(await helper({ VELTO_TEST_SHOW_WINDOW: "minimise" }), true);
  assert.equal(await helper({ VELTO_TEST_WAIT_WINDOW: "minimised" }), true, "minimised");

  // Handled at once: the program has set the web view up when this answers.
  assert.deepEqual(await program.control({ op: "release", what: "controller" }), { released: true });
  assert.deepEqual(program.calls("controller.put_IsVisible"), [false]);
  await program.ready();

  assert.equal(await helper({ VELTO_TEST_SHOW_WINDOW: "restore" }), true);
  assert.deepEqual(await waitForCalls(program, "controller.put_IsVisible", 2), [false, true]);
  assert.deepEqual(program.calls("controller.put_Bounds").at(-1), FITTED);
});

for (const { path, without, made, options, setAfter } of [
  {
    path: "made with options that carry it",
    made: "environment.CreateCoreWebView2ControllerWithOptions",
    options: BACKGROUND,
    setAfter: [],
  },
  {
    path: "set once the controller is there, without options",
    without: "ICoreWebView2Environment10",
    made: "environment.CreateCoreWebView2Controller",
    setAfter: [BACKGROUND],
  },
  {
    path: "set once the controller is there, with options that cannot carry it",
    without: "ICoreWebView2ControllerOptions3",
    made: "environment.CreateCoreWebView2ControllerWithOptions",
    options: WHITE,
    setAfter: [BACKGROUND],
  },
]) {
  test(`the window's brush shows first, then the web view's colour, ${path}`, async (t) => {
    const program = await Program.start({
      env: { VELTO_WEBVIEW2_STAND_IN_HOLD: "paint", VELTO_WEBVIEW2_STAND_IN_WITHOUT: without },
    });
    t.after(() => program.stop());
    await program.ready();
    const window = await program.window();
    const allBackground = async () => {
      const seen = await colours(window);
      return seen.count === 1 && seen.first === "srgb(9,10,14)";
    };
    await waitFor("the window's own brush all over it", allBackground);
    assert.ok(!program.record().some((line) => "first_paint" in line), "the web view still waits");

    assert.deepEqual(await program.control({ op: "release", what: "paint" }), { released: true });
    const { first_paint } = await program.waitForRecord("the first paint", (line) => "first_paint" in line);
    assert.deepEqual(first_paint, BACKGROUND);
    await waitFor("the web view's colour all over the window", allBackground);

    const [creation] = program.calls(made);
    assert.equal(creation.parent_is_window, true);
    assert.deepEqual(creation.options?.default_background_color, options);
    assert.deepEqual(program.calls("controller.put_DefaultBackgroundColor"), setAfter);
  });
}

test("a lost renderer loads the page again; a third loss within a minute is the box, exit code 0", async (t) => {
  const program = await Program.start();
  t.after(() => program.stop());
  await program.ready();
  const window = await program.window();
  const loads = () => program.record().filter((line) => "loaded" in line).length;
  for (const exit of ["first", "second"]) {
    const [navigations, loaded] = [program.calls("web_view.Navigate").length, loads()];
    await processFailed(program, "render_exited");
    assert.deepEqual(program.calls("web_view.Navigate").slice(navigations), [PAGE], exit);
    await waitFor(`the page loaded after the ${exit} exit`, () => loads() > loaded);
  }
  await settled(program, "after the second exit");
  assert.deepEqual(await visibleWindows(), [window], "the window stays, with no box");

  await processFailed(program, "render_exited");
  await expectFailureBox(program, "the web view's renderer ended 3 times within 60 seconds");
  assert.deepEqual(program.calls("web_view.Navigate"), [PAGE, PAGE, PAGE], "not loaded after the third");
});

test("a renderer that stops answering for a few seconds keeps its page", async (t) => {
  const program = await Program.start();
  t.after(() => program.stop());
  await program.ready();
  await reportStuck(program);
  await reportStuckAgain(program, 3);
  await settled(program, "after the reports");
  assert.deepEqual(program.calls("web_view.Navigate"), [PAGE]);
});

test("a renderer that stops answering for 30 s gets its page again, once however long it stays stuck", async (t) => {
  const program = await Program.start();
  t.after(() => program.stop());
  await program.ready();
  const reloaded = () => program.calls("web_view.Navigate").length > 1;
  // The handler loads the page before the report is answered.
  const reports = [await reportStuck(program)];
  while (!reloaded()) {
    assert.ok(
      performance.now() - reports[0].sent < HANG_BEFORE_RELOAD_MS + 20_000,
      "the page again within 20 s of the wait's end",
    );
    reports.push(...(await reportStuckAgain(program, 1)));
  }
  const [first, before, reloading] = [reports[0], reports.at(-2), reports.at(-1)];
  assert.ok(reloading.answered - first.sent >= HANG_BEFORE_RELOAD_MS, "not before the wait's end");
  assert.ok(before.sent - first.answered < HANG_BEFORE_RELOAD_MS, "at the first report past it");

  await reportStuckAgain(program, 3);
  await settled(program, "after the hang went on");
  assert.deepEqual(program.calls("web_view.Navigate"), [PAGE, PAGE]);
});

test("the processes the runtime brings back itself are left to it", async (t) => {
  const program = await Program.start();
  t.after(() => program.stop());
  await program.ready();
  const window = await program.window();
  for (const kind of ["frame_render_exited", "utility_exited", "sandbox_helper_exited", "gpu_exited",
    "ppapi_plugin_exited", "ppapi_broker_exited", "unknown_exited"]) {
    await processFailed(program, kind);
    await settled(program, kind);
    assert.deepEqual(program.calls("web_view.Navigate"), [PAGE], kind);
  }
  assert.deepEqual(await visibleWindows(), [window]);
});

test("a browser that exits closes the window with the box, then the program ends with 0", async (t) => {
  const program = await Program.start();
  t.after(() => program.stop());
  await program.ready();
  await program.window();
  // Its answer is checked after the box, so that a program that ends before
  // answering fails on the box and its exit code.
  const raised = program.control({ op: "process_failed", kind: "browser_exited" }).catch(
    (error) => error.message,
  );
  // What the closed web view answers, ERROR_INVALID_STATE, for which Wine
  // has no words of its own.
  await expectFailureBox(program, "Unknown error (os error 5023)");
  assert.deepEqual(await raised, { raised: true });
  // Nothing more was asked of the closed web view, not even to close.
  const record = program.record();
  const failed = record.findIndex((line) => line.process_failed === 0);
  const asked = record.slice(failed + 1).filter((line) =>
    /^(environment|controller|web_view)\./.test(line.call) || "after_browser_exit" in line || "refused" in line);
  assert.deepEqual(asked, []);
});
