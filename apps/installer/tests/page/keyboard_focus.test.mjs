// Keyboard focus across screen changes and keys pressed more than once,
// driven with real key presses: a press that changes the screen never goes on
// to a key of the next screen, a key that goes with its screen hands the
// focus to the new screen's heading, and focus that is elsewhere is never
// taken.
import { test } from "node:test";
import assert from "node:assert/strict";
import { pageBrowser } from "./harness.mjs";

const browser = pageBrowser();

const RELEASE = { version: "2.3.1", bytes: 91_234_567, starts_with_computer: true };

// The focused element: a window key or the heading by its id, any other by its
// text; "body" when nothing has it.
function focused(setup) {
  return setup.page.evaluate(() => {
    const active = document.activeElement;
    if (!active || active === document.body) return "body";
    return active.id || active.textContent;
  });
}

async function tab(setup, times = 1) {
  for (let i = 0; i < times; i++) await setup.page.keyboard.press("Tab");
  return focused(setup);
}

const commands = async (setup) => (await setup.calls()).map((c) => c.cmd);

// A key held down: the first keydown, then auto-repeated ones, then the keyup.
async function hold(setup, key, repeats = 5) {
  for (let i = 0; i <= repeats; i++) await setup.page.keyboard.down(key);
  await setup.page.keyboard.up(key);
}

test("pressing Install twice or holding it starts one install and never cancels", async () => {
  const cases = [
    ["Enter twice", (setup) => setup.page.keyboard.press("Enter").then(() => setup.page.keyboard.press("Enter"))],
    ["Space twice", (setup) => setup.page.keyboard.press("Space").then(() => setup.page.keyboard.press("Space"))],
    ["Enter held", (setup) => hold(setup, "Enter")],
    ["Space held", (setup) => hold(setup, "Space")],
  ];
  for (const [name, presses] of cases) {
    const setup = await browser.open({ webgl: false });
    await setup.answer("release_info", RELEASE);
    assert.equal(await tab(setup, 4), "Install", name);
    await presses(setup);
    assert.equal((await setup.screen()).title, "Downloading", name);
    assert.deepEqual(await commands(setup), ["release_info", "start_install"], name);
    assert.equal(await focused(setup), "title", name);

    // Cancel is one Tab away and still works.
    assert.equal(await tab(setup), "Cancel", name);
    await setup.page.keyboard.press("Enter");
    assert.deepEqual(await commands(setup), ["release_info", "start_install", "cancel_install"], name);
    await setup.finish();
  }
});

test("Enter, Enter from the welcome screen stops on the options screen", async () => {
  const setup = await browser.open({ webgl: false });
  assert.equal(await tab(setup, 3), "Options");
  await setup.page.keyboard.press("Enter");
  await setup.page.keyboard.press("Enter");
  assert.equal((await setup.screen()).title, "Options");
  assert.deepEqual(await commands(setup), ["release_info"]);
  assert.equal(await focused(setup), "title");
  assert.equal(await tab(setup), "Back");
  await setup.finish();
});

test("a held key or a double click on a key acts once", async () => {
  const setup = await browser.open({ webgl: false });
  await setup.press("Install");
  await setup.page.focus("#keys .key");
  await hold(setup, "Enter");
  assert.deepEqual(await commands(setup), ["release_info", "start_install", "cancel_install"]);

  // The options screen's Install lies where the next screen's Cancel comes:
  // the second click of a double click lands on Cancel and does nothing.
  await setup.progress({ step: "cancelled" });
  await setup.press("Options");
  await setup.page.evaluate(() => {
    window.keyClicks = [];
    document.addEventListener("click", (e) => window.keyClicks.push(e.target.closest(".key")?.textContent), true);
  });
  await setup.page.locator("#keys .key", { hasText: "Install" }).dblclick();
  assert.deepEqual(await setup.page.evaluate(() => window.keyClicks), ["Install", "Cancel"]);
  assert.equal((await setup.screen()).title, "Downloading");
  assert.deepEqual((await commands(setup)).slice(3), ["start_install"]);
  await setup.finish();
});

test("a key that goes with its screen hands the focus to the heading or the key of the same name", async () => {
  const setup = await browser.open({ webgl: false });
  assert.equal(await tab(setup, 3), "Options");
  // The welcome screen drawn again: the focus stays on the key of the same name.
  await setup.answer("release_info", RELEASE);
  assert.equal(await focused(setup), "Options");
  assert.equal(await tab(setup), "Install");

  await setup.page.keyboard.press("Enter");
  assert.equal(await tab(setup), "Cancel");
  await setup.progress({ step: "check" });
  assert.equal(await focused(setup), "Cancel");
  await setup.page.keyboard.press("Space");
  assert.equal((await setup.calls()).at(-1).cmd, "cancel_install");

  // No keys while Velto closes and installs: the heading keeps the focus
  // until the user moves it.
  await setup.progress({ step: "closing" });
  assert.equal(await focused(setup), "title");
  await setup.progress({ step: "install" });
  await setup.progress({ step: "done" });
  assert.equal(await focused(setup), "title");
  assert.equal(await tab(setup), "Open Velto");
  assert.equal(await tab(setup), "Start Velto when I sign in");
  await setup.page.keyboard.press("Shift+Tab");
  assert.equal(await focused(setup), "Open Velto");

  await setup.progress({ step: "failed", message: "It broke." });
  assert.equal(await focused(setup), "title");
  assert.equal(await tab(setup), "Try again");
  await setup.progress({ step: "cancelled" });
  assert.equal(await focused(setup), "title");
  assert.equal(await tab(setup, 2), "Install");
  await setup.page.keyboard.press("Shift+Tab");
  await setup.page.keyboard.press("Enter");
  assert.equal((await setup.screen()).title, "Options");
  assert.equal(await focused(setup), "title");
  assert.equal(await tab(setup, 3), "Add a desktop shortcut");
  await setup.finish();
});

test("focus outside the changed keys is never taken", async () => {
  const setup = await browser.open({ webgl: false });
  // At load nothing has the focus, and the first screen takes none.
  assert.equal(await focused(setup), "body");
  await setup.answer("release_info", RELEASE);
  assert.equal(await focused(setup), "body");

  assert.equal(await tab(setup), "minimise");
  await setup.press("Install");
  await setup.page.focus("#minimise");
  await setup.progress({ step: "check" });
  assert.equal(await focused(setup), "minimise");

  // Focus that left with a screen without keys, then moved on, stays where it went.
  await setup.page.focus("#keys .key");
  await setup.progress({ step: "closing" });
  assert.equal(await focused(setup), "title");
  await setup.page.focus("#close");
  await setup.progress({ step: "done" });
  assert.equal(await focused(setup), "close");
  await setup.finish();
});
