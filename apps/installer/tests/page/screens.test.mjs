// The page's screens, texts, keys, meter and switches, driven through the
// stand-in shell as the host would drive them.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { PAGE_DIR, pageBrowser } from "./harness.mjs";

// Every name in the page folder with its modification time, taken before the
// browser and its server start.
const pageFolder = () =>
  readdirSync(PAGE_DIR, { recursive: true })
    .sort()
    .map((name) => `${name} ${statSync(join(PAGE_DIR, name)).mtimeMs}`);
const pageFolderAtStart = pageFolder();

const browser = pageBrowser();

const RELEASE = { version: "2.3.1", bytes: 91_234_567, starts_with_computer: true };

test("every screen shows its heading, line, keys, meter and switch", async () => {
  // A still star takes each screen's colours at once, so every picture shows
  // its own; the paused clock keeps the install timer from moving the meter.
  const setup = await browser.open({ reducedMotion: "reduce", paused: true });
  const welcome = { title: "Install Velto", keys: ["Options", "Install>"], meter: null, switch: null };
  const steps = [
    ["welcome-finding", null, { ...welcome, sub: "Finding the newest version" }],
    ["welcome", () => setup.answer("release_info", RELEASE), { ...welcome, sub: "Version 2.3.1 for Windows, 91.2 MB" }],
    [
      "options",
      () => setup.press("Options"),
      {
        title: "Options",
        sub: "Velto installs for you only, so it never asks for an administrator.",
        keys: ["Back", "Install>"],
        meter: null,
        switch: "Add a desktop shortcut: true",
      },
    ],
    [
      "downloading-start",
      () => setup.press("Install"),
      { title: "Downloading", sub: "Starting the download", keys: ["Cancel"], meter: "0%", switch: null },
    ],
    [
      "downloading",
      () => setup.progress({ step: "download", received: 45_617_283, total: 91_234_567 }),
      { title: "Downloading", sub: "45.6 of 91.2 MB", keys: ["Cancel"], meter: "50%", switch: null },
    ],
    [
      "checking",
      () => setup.progress({ step: "check" }),
      {
        title: "Checking the download",
        sub: "Making sure it is signed by Velto and nothing changed on the way",
        keys: ["Cancel"],
        meter: "busy",
        switch: null,
      },
    ],
    [
      "closing",
      () => setup.progress({ step: "closing" }),
      {
        title: "Closing Velto",
        sub: "Velto is open, so Setup closes it before putting the new version in place",
        keys: [],
        meter: "busy",
        switch: null,
      },
    ],
    [
      "installing",
      () => setup.progress({ step: "install" }),
      { title: "Installing", sub: "Putting Velto in place", keys: [], meter: "0%", switch: null },
    ],
    [
      "ready",
      () => setup.progress({ step: "done" }),
      {
        title: "Velto is ready",
        sub: "You will find it in the Start menu too.",
        keys: ["Open Velto>"],
        meter: null,
        switch: "Start Velto when I sign in: true",
      },
    ],
    [
      "failed",
      () => setup.progress({ step: "failed", message: "Check your internet connection and try again." }),
      {
        title: "Velto did not install",
        sub: "Check your internet connection and try again.",
        keys: ["Try again>"],
        meter: null,
        switch: null,
      },
    ],
    ["welcome-after-cancel", () => setup.progress({ step: "cancelled" }), { ...welcome, sub: "Version 2.3.1 for Windows, 91.2 MB" }],
  ];
  for (const [name, act, expected] of steps) {
    if (act) await act();
    assert.deepEqual(await setup.screen(), expected, name);
    await setup.shot(name);
  }
  assert.deepEqual(await setup.calls(), [
    { cmd: "release_info", args: {} },
    { cmd: "start_install", args: { desktopShortcut: true } },
  ]);
  await setup.finish();
});

test("the welcome line gives the size only when it is known", async () => {
  const cases = [
    [null, "Version 2.3.1 for Windows"],
    [0, "Version 2.3.1 for Windows"],
    [1_250_000, "Version 2.3.1 for Windows, 1.3 MB"],
    [1_150_000, "Version 2.3.1 for Windows, 1.2 MB"],
    [49_999, "Version 2.3.1 for Windows, 0.0 MB"],
  ];
  for (const [bytes, line] of cases) {
    const setup = await browser.open({ webgl: false });
    await setup.answer("release_info", { ...RELEASE, bytes });
    assert.equal((await setup.screen()).sub, line, `bytes ${bytes}`);
    await setup.finish();
  }
});

test("download events update the line, the meter and the time left", async () => {
  const setup = await browser.open({ webgl: false, paused: true });
  // Each row starts a fresh install, lets `elapsed` ms pass, then sends one event.
  const cases = [
    [0, null, 0, "0.0 MB so far", "0%", 0],
    [1_250_000, 0, 5000, "1.3 MB so far", "0%", 0],
    [12_345_678, 91_234_567, 10_000, "12.3 of 91.2 MB, about 64 seconds left", "14%", 13.5],
    [5_000_000, 10_000_000, 999, "5.0 of 10.0 MB", "50%", 50],
    [5_000_000, 10_000_000, 1000, "5.0 of 10.0 MB, about 1 second left", "50%", 50],
    [2_000_000, 10_000_000, 1000, "2.0 of 10.0 MB, about 4 seconds left", "20%", 20],
    [9_999_999, 10_000_000, 60_000, "10.0 of 10.0 MB, about 1 second left", "100%", 100],
    [0, 10_000_000, 5000, "0.0 of 10.0 MB", "0%", 0],
    [1_250_000, 10_000_000, 0, "1.3 of 10.0 MB", "13%", 12.5],
    [12_000_000, 10_000_000, 0, "12.0 of 10.0 MB", "100%", 100],
    [-1_000_000, 10_000_000, 0, "-1.0 of 10.0 MB", "0%", 0],
  ];
  await setup.progress({ step: "failed", message: "" });
  for (const [received, total, elapsed, line, pct, width] of cases) {
    await setup.press("Try again");
    await setup.page.clock.fastForward(elapsed);
    await setup.progress({ step: "download", received, total });
    const screen = await setup.screen();
    assert.deepEqual([screen.sub, screen.meter, await setup.fill()], [line, pct, width], `${received} of ${total}`);
    await setup.progress({ step: "failed", message: "" });
  }
  await setup.finish();
});

test("the simulated install creeps up to 95 % and never steps back", async () => {
  const setup = await browser.open({ webgl: false, paused: true });
  await setup.progress({ step: "install" });
  const at = async (ms) => {
    await setup.page.clock.runFor(ms);
    const screen = await setup.screen();
    return [screen.sub, screen.meter];
  };
  assert.deepEqual(await at(1440), ["Putting Velto in place", "31%"]);
  assert.deepEqual(await at(3600 - 1440), ["Adding the Start menu shortcut", "60%"]);
  assert.deepEqual(await at(9000 - 3600), ["Setting up updates", "87%"]);

  // Record every change while a long install runs on.
  await setup.page.evaluate(() => {
    window.seen = [];
    new MutationObserver(() => {
      window.seen.push([document.getElementById("sub").textContent, parseInt(document.getElementById("pct").textContent)]);
    }).observe(document.querySelector(".foot"), {
      subtree: true,
      childList: true,
      characterData: true,
    });
  });
  await setup.page.clock.runFor(25_000);
  const seen = await setup.page.evaluate(() => window.seen);
  const steps = ["Putting Velto in place", "Adding the Start menu shortcut", "Setting up updates"];
  for (let i = 1; i < seen.length; i++) {
    assert.ok(seen[i][1] >= seen[i - 1][1] && seen[i][1] <= 95, `meter ${seen[i - 1][1]} then ${seen[i][1]}`);
    assert.ok(steps.indexOf(seen[i][0]) >= steps.indexOf(seen[i - 1][0]), `${seen[i - 1][0]} then ${seen[i][0]}`);
  }
  assert.equal((await setup.screen()).meter, "95%");

  // A second install event replaces the timer instead of adding one.
  await setup.progress({ step: "install" });
  assert.deepEqual(await at(3600), ["Adding the Start menu shortcut", "60%"]);

  // Done, failed and cancelled stop it: their line is not overwritten.
  for (const [step, line] of [
    ["done", "You will find it in the Start menu too."],
    ["failed", "Cancelled?"],
    ["cancelled", "Finding the newest version"],
  ]) {
    await setup.progress({ step: "install" });
    await setup.page.clock.runFor(500);
    await setup.progress({ step, message: line });
    assert.equal((await at(2000))[0], line, step);
  }
  await setup.finish();
});

test("a late release_info answer leaves the options screen alone", async () => {
  const setup = await browser.open({ webgl: false });
  await setup.press("Options");
  await setup.answer("release_info", { ...RELEASE, starts_with_computer: false });
  assert.equal((await setup.screen()).title, "Options");
  await setup.press("Back");
  assert.equal((await setup.screen()).sub, "Version 2.3.1 for Windows, 91.2 MB");

  // The answer's choice reaches the ready screen; flipping it changes what open_velto gets.
  await setup.progress({ step: "done" });
  assert.equal((await setup.screen()).switch, "Start Velto when I sign in: false");
  await setup.press("Start Velto when I sign in");
  assert.equal((await setup.screen()).switch, "Start Velto when I sign in: true");
  await setup.press("Open Velto");
  assert.deepEqual((await setup.calls()).at(-1), { cmd: "open_velto", args: { startWithComputer: true } });
  await setup.finish();
});

test("a rejected release_info shows on the welcome screen only", async () => {
  const setup = await browser.open({ webgl: false });
  await setup.reject("release_info", "Check your internet connection and try again.");
  assert.equal((await setup.screen()).sub, "Check your internet connection and try again.");
  // No retry: after a cancelled install the version is still unknown.
  await setup.press("Install");
  await setup.progress({ step: "cancelled" });
  assert.equal((await setup.screen()).sub, "Finding the newest version");
  assert.deepEqual(
    (await setup.calls()).map((c) => c.cmd),
    ["release_info", "start_install"],
  );

  const late = await browser.open({ webgl: false });
  await late.press("Options");
  await late.reject("release_info", "There is no Windows download right now. Try again in a little while.");
  assert.equal((await late.screen()).sub, "Velto installs for you only, so it never asks for an administrator.");
  await setup.finish();
  await late.finish();
});

test("the desktop shortcut choice survives the options screen and goes with start_install", async () => {
  const setup = await browser.open({ webgl: false });
  await setup.press("Options");
  await setup.press("Add a desktop shortcut");
  await setup.press("Back");
  await setup.press("Options");
  assert.equal((await setup.screen()).switch, "Add a desktop shortcut: false");
  await setup.shot("options-off");
  await setup.press("Install");
  assert.deepEqual((await setup.calls()).at(-1), { cmd: "start_install", args: { desktopShortcut: false } });
  await setup.finish();
});

test("a rejected open_velto shows the failed screen, and Try again installs anew", async () => {
  const setup = await browser.open({ webgl: false });
  await setup.progress({ step: "done" });
  assert.equal((await setup.screen()).switch, "Start Velto when I sign in: true");
  await setup.press("Open Velto");
  await setup.reject("open_velto", "Setup stopped before it finished: Velto was installed but could not be found");
  assert.deepEqual(await setup.screen(), {
    title: "Velto did not install",
    sub: "Setup stopped before it finished: Velto was installed but could not be found",
    keys: ["Try again>"],
    meter: null,
    switch: null,
  });
  await setup.press("Try again");
  assert.equal((await setup.screen()).title, "Downloading");
  assert.deepEqual(
    (await setup.calls()).slice(1),
    [
      { cmd: "open_velto", args: { startWithComputer: true } },
      { cmd: "start_install", args: { desktopShortcut: true } },
    ],
  );
  await setup.finish();
});

test("Cancel asks the host and waits for its event", async () => {
  const setup = await browser.open({ webgl: false });
  await setup.press("Install");
  await setup.press("Cancel");
  assert.equal((await setup.calls()).at(-1).cmd, "cancel_install");
  await setup.answer("cancel_install", null);
  assert.equal((await setup.screen()).title, "Downloading");
  // A check already under way may come first.
  await setup.progress({ step: "check" });
  await setup.press("Cancel");
  assert.equal((await setup.screen()).title, "Checking the download");
  await setup.progress({ step: "cancelled" });
  assert.equal((await setup.screen()).title, "Install Velto");
  await setup.finish();
});

test("the close key cancels first and closes only after the answer", async () => {
  const setup = await browser.open({ webgl: false });
  await setup.press("Install");
  await setup.page.click("#close");
  assert.equal((await setup.calls()).at(-1).cmd, "cancel_install");
  assert.deepEqual(await setup.windowCalls(), []);
  await setup.answer("cancel_install", null);
  assert.deepEqual(await setup.windowCalls(), ["close"]);

  await setup.page.click("#minimise");
  assert.deepEqual(await setup.windowCalls(), ["close", "minimize"]);
  assert.equal((await setup.calls()).filter((c) => c.cmd === "cancel_install").length, 1);
  await setup.finish();
});

test("unknown progress steps are ignored", async () => {
  const setup = await browser.open({ webgl: false });
  await setup.press("Install");
  const before = await setup.screen();
  for (const payload of [{ step: "unpack" }, { step: "toString" }, { step: "__proto__" }, { step: "Done" }, {}, null]) {
    await setup.progress(payload);
    assert.deepEqual(await setup.screen(), before, JSON.stringify(payload));
  }
  await setup.finish();
});

test("labels and messages with markup show as text", async () => {
  const setup = await browser.open({ webgl: false });
  const markup = '<b id="bold">x</b><img src="x" id="image">';
  await setup.answer("release_info", { ...RELEASE, version: markup });
  assert.equal((await setup.screen()).sub, `Version ${markup} for Windows, 91.2 MB`);
  await setup.progress({ step: "failed", message: markup });
  assert.equal((await setup.screen()).sub, markup);
  await setup.press("Try again");
  await setup.progress({ step: "done" });
  await setup.press("Open Velto");
  await setup.reject("open_velto", markup);
  assert.equal((await setup.screen()).sub, markup);
  assert.equal(await setup.page.locator("#bold, #image").count(), 0);
  await setup.finish();
});

test("a long failure text wraps inside its words and the key keeps its width", async () => {
  const setup = await browser.open({ webgl: false });
  const path = "C:\\Users\\someone\\AppData\\Local\\Temp\\" + "VeltoSetupVeryLongFolderName".repeat(6);
  await setup.progress({ step: "failed", message: `Velto could not be saved to this computer: ${path}` });
  const box = await setup.page.evaluate(() => {
    const rect = (q) => document.querySelector(q).getBoundingClientRect();
    return { sub: rect("#sub"), key: rect("#keys .key"), width: innerWidth };
  });
  assert.ok(box.sub.right <= box.key.left, "the line stays left of the key");
  assert.ok(box.key.right <= box.width - 22 + 0.5, "the key is not pushed out");
  assert.ok(box.key.width > 100, `the key keeps its width (${box.key.width})`);
  await setup.shot("failed-long");
  await setup.finish();
});

test("the page uses its own font under the window's policy, served from where it lies", async () => {
  const setup = await browser.open({ webgl: false });
  const font = await setup.page.evaluate(() => ({
    loaded: [...document.fonts].some((f) => f.family.replaceAll('"', "") === "Geist" && f.status === "loaded"),
    heading: getComputedStyle(document.getElementById("title")).fontFamily,
  }));
  assert.ok(font.loaded, "Geist loaded");
  assert.match(font.heading, /^"?Geist"?,/);

  // The font and its licence come from the package as they lie: the tests
  // write nothing into the page folder, which other test files serve at once.
  const fontPackage = join(PAGE_DIR, "../../../node_modules/@fontsource-variable/geist");
  for (const [name, file] of [
    ["fonts/geist-latin-wght-normal.woff2", "files/geist-latin-wght-normal.woff2"],
    ["fonts/OFL.txt", "LICENSE"],
  ]) {
    const served = await fetch(new URL(name, setup.page.url()));
    assert.equal(served.status, 200, name);
    assert.ok(Buffer.from(await served.arrayBuffer()).equals(readFileSync(join(fontPackage, file))), name);
  }
  assert.deepEqual(pageFolder(), pageFolderAtStart);
  await setup.finish();
});
