// The host window as Windows holds it, in one run of the program: its class,
// styles, system menu and icons, where it can be grabbed, how the web view
// follows its size, what the page's window operations do to it, and the
// channel's refusal of a page that is not the program's own.
import { after, before } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { isDeepStrictEqual, promisify } from "node:util";
import {
  Program,
  geometry,
  helper,
  keepFailures,
  prepare,
  test,
  waitFor,
} from "./wine_program.mjs";

const run = promisify(execFile);
const PAGE_ORIGIN = "http://velto.localhost";
const PROGRAM_ICON_GROUP = 32512;
const HTCLIENT = 1;

let program;
let window;

before(async () => {
  await prepare();
  program = await (await Program.start()).ready();
  window = await program.window();
});

after(() => program?.stop());
keepFailures();

// What another process reads of the window (the helper's JSON line).
async function windowState() {
  const printed = await helper({ VELTO_TEST_WINDOW_STATE: "1" });
  assert.equal(typeof printed, "string", "the helper found the window");
  return JSON.parse(printed);
}

function xdotool(...args) {
  return run("xdotool", args.map(String));
}

test("the window is dark, in the task bar, closable, with the program's icons", async () => {
  const { topmost, tool_window: toolWindow, owned } = await windowState();
  assert.deepEqual(
    { topmost, toolWindow, owned },
    { topmost: false, toolWindow: false, owned: false },
  );

  // Brushes, menus and icons are the program's process's own under Wine.
  const host = await program.control({ op: "host_window", icon_group: PROGRAM_ICON_GROUP });
  assert.deepEqual(host.class_brush, { r: 9, g: 10, b: 14 });
  assert.equal(host.close, "enabled");
  for (const [shown, group, size] of [
    ["big_icon", "group_big", 32],
    ["small_icon", "group_small", 16],
  ]) {
    assert.equal(host[group]?.width, size, `icon group ${PROGRAM_ICON_GROUP} at ${size} pixels`);
    assert.ok(host[shown] !== null, `the window has a ${shown.replace("_", " ")}`);
    assert.ok(
      isDeepStrictEqual(host[shown], host[group]),
      `the ${shown.replace("_", " ")} is the ${size}-pixel one of the program's icon group`,
    );
  }
});

test("the edges and corners are client area: nothing there grabs a resize", async () => {
  const { hit } = await windowState();
  assert.deepEqual(hit, {
    left: HTCLIENT,
    right: HTCLIENT,
    top: HTCLIENT,
    bottom: HTCLIENT,
    top_left: HTCLIENT,
    bottom_right: HTCLIENT,
  });
});

test("toggle-maximise from the page leaves the window as it was", async () => {
  const before = await geometry(window);
  // The operation runs on the window thread before the answer is made there.
  assert.deepEqual(
    await program.message({ kind: "operation", op: "window:toggle_maximize", args: {} }),
    { ok: true, value: null },
  );
  assert.equal((await windowState()).maximised, false);
  assert.deepEqual(await geometry(window), before);
});

test("a resize refits the web view to the new client area", async () => {
  assert.equal(await helper({ VELTO_TEST_RESIZE_WINDOW: "720x450" }), true);
  await program.waitForRecord(
    "the web view's bounds at the new size",
    (line) =>
      line.call === "controller.put_Bounds" &&
      isDeepStrictEqual(line.value, { left: 0, top: 0, right: 720, bottom: 450 }),
  );
});

test("a drag started by the page moves the window with the mouse, and the web view hears where to", async () => {
  const start = await geometry(window);
  await xdotool("mousemove", "--sync", start.x + 100, start.y + 100, "mousedown", 1);
  try {
    // The move starts from where Windows last saw the mouse: the press.
    assert.equal(await helper({ VELTO_TEST_WAIT_BUTTON_DOWN: "1" }), true, "the press is seen");
    // The move loop has begun once the answer comes: it is made on the
    // window thread after the drag.
    assert.deepEqual(
      await program.message({ kind: "operation", op: "window:start_dragging", args: {} }),
      { ok: true, value: null },
    );
    await xdotool("mousemove", "--sync", start.x + 160, start.y + 140);
  } finally {
    await xdotool("mouseup", 1);
  }
  const moved = { x: start.x + 60, y: start.y + 40 };
  await waitFor("the window where the mouse took it", async () => {
    const now = await geometry(window);
    return now.x === moved.x && now.y === moved.y;
  });
  await program.waitForRecord(
    "the web view told of the window's new place",
    (line) =>
      line.call === "controller.NotifyParentWindowPositionChanged" && isDeepStrictEqual(line.value, moved),
  );
});

test("the channel refuses every message while a page of another origin is the source", async () => {
  const listen = { kind: "operation", op: "event:listen", args: { event: "install-progress" } };
  const ask = () =>
    program.request("http://ipc.localhost/", {
      method: "POST",
      headers: { Origin: PAGE_ORIGIN, "Content-Type": "text/plain;charset=UTF-8" },
      body: JSON.stringify(listen),
      context: "fetch",
    });
  for (const source of [
    "https://example.com/",
    "http://velto.localhost.example.com/",
    "about:blank",
  ]) {
    assert.deepEqual(await program.control({ op: "set_source", uri: source }), { source });
    const answer = await ask();
    assert.equal(answer.status, 403, source);
    assert.equal(answer.body.toString("utf8"), "the channel answers only the program's own page");
  }
  // The program's own page again: the same message goes through.
  await program.control({ op: "set_source", uri: `${PAGE_ORIGIN}/index.html` });
  assert.equal((await ask()).status, 200);
});
