// The page in headless Chromium against velto-setup.exe under Wine, run by
// browser_e2e.sh once the program is built for the release server on
// loopback: Chromium itself enforces the program's policy and CORS headers,
// and the page drives the program to an installed release, a cancelled
// download, a minimised window and its end.
// Besides the harness's variables: VELTO_E2E_WORK, the script's folder.
import { after, before } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { readScreen } from "../../page/harness.mjs";
import { Program, helper, keepFailures, prepare, test, waitFor } from "../window/wine_program.mjs";
import { ChromiumPage, chromiumPages } from "./chromium_page.mjs";
import { HoldingProxy } from "./holding_proxy.mjs";

const PAGE_ORIGIN = "http://velto.localhost";
const CHANNEL = "http://ipc.localhost/";
const CHANNEL_ANSWER = [["Content-Type", "application/json"], ["Access-Control-Allow-Origin", PAGE_ORIGIN]];
const commandLine = join(process.env.VELTO_E2E_WORK, "installer-command-line");
const bytes = statSync(process.env.VELTO_TEST_HELPER).size;
// What a held download lets through first: a part of the installer.
const HELD_AFTER = 100_000;
const WELCOME = {
  title: "Install Velto",
  sub: `Version 1.0.0 for Windows, ${(Math.round(bytes / 100000) / 10).toFixed(1)} MB`,
  keys: ["Options", "Install>"],
  meter: null,
  switch: null,
};

let proxy;
before(async () => {
  await prepare();
  proxy = await HoldingProxy.start();
});
after(() => proxy.close());
keepFailures();
chromiumPages();

// The program against the release server, straight or, to hold the answers
// to paths that match `hold` after their first `after` bytes, through the
// proxy; the page in Chromium once the window shows. The installer it starts
// records its command line.
async function start({ hold, after = 0 } = {}) {
  proxy.release();
  if (hold) proxy.hold(hold, after);
  const program = await Program.start({
    env: {
      ALL_PROXY: undefined,
      HTTPS_PROXY: undefined,
      HTTP_PROXY: hold ? proxy.url : undefined,
      VELTO_TEST_CHILD_EXIT: "0",
      VELTO_TEST_CHILD_RECORD: commandLine,
    },
  });
  const session = await ChromiumPage.open(program);
  await program.window();
  return session;
}

const screen = ({ page }) => page.evaluate(readScreen);
const press = ({ page }, label) => page.locator("#keys .key, #extra .switch", { hasText: label }).click();
const releaseShown = ({ page }) =>
  page.waitForFunction(() => document.getElementById("sub").textContent.startsWith("Version"));

test("the page loads from the program with its font and scripts, within its policy, and release_info leads to the options", async () => {
  const session = await start();
  await releaseShown(session);
  assert.deepEqual(await screen(session), WELCOME);

  // Chromium asks for a favicon by itself; the page refers to none.
  const pageFiles = session.exchanges.filter(
    ({ uri }) => uri.startsWith(PAGE_ORIGIN) && uri !== `${PAGE_ORIGIN}/favicon.ico`,
  );
  assert.deepEqual(pageFiles.map(({ uri, context, status }) => [uri, context, status]).sort(), [
    [`${PAGE_ORIGIN}/fonts/geist-latin-wght-normal.woff2`, "font", 200],
    [`${PAGE_ORIGIN}/index.html`, "document", 200],
    [`${PAGE_ORIGIN}/installer.css`, "stylesheet", 200],
    [`${PAGE_ORIGIN}/installer.js`, "script", 200],
    [`${PAGE_ORIGIN}/star.js`, "script", 200],
  ]);
  const fonts = await session.page.evaluate(async () => {
    await document.fonts.ready;
    return [...document.fonts].map((font) => `${font.family.replaceAll('"', "")} ${font.status}`);
  });
  assert.deepEqual(fonts, ["Geist loaded"]);
  for (const { uri, headers } of session.exchanges) {
    const names = headers.map(([name]) => name.toLowerCase());
    assert.equal(new Set(names).size, names.length, `${uri}: a header twice in ${JSON.stringify(headers)}`);
  }
  const channel = session.answered(CHANNEL);
  assert.ok(channel.length >= 2, "event:listen and release_info went through the channel");
  for (const { headers } of channel) assert.deepEqual(headers, CHANNEL_ANSWER);

  await press(session, "Options");
  assert.deepEqual(await screen(session), {
    title: "Options",
    sub: "Velto installs for you only, so it never asks for an administrator.",
    keys: ["Back", "Install>"],
    meter: null,
    switch: "Add a desktop shortcut: true",
  });
  assert.deepEqual(await session.problems(), []);
});

test("while release_info waits for its server, a command outside the grant and a host error reject with the shell's text", async () => {
  const session = await start({ hold: /^\/stable\/latest\.json$/ });
  await waitFor("the release manifest held", () => proxy.seen.includes("held /stable/latest.json"));
  // The request that stands for a host error cannot wait for its answer.
  session.deferralFails = ({ uri, body }) => uri === CHANNEL && /"cannotWait":true/.test(body);
  const outcomes = await session.page.evaluate(async () => {
    const shell = window.__VELTO_SHELL__;
    const settled = (promise) => promise.then((value) => ["resolved", value], (error) => ["rejected", String(error)]);
    return Promise.all([
      settled(shell.invoke("read_file", { path: "C:\\" })),
      settled(shell.invoke("release_info", { cannotWait: true })),
      settled(fetch("http://ipc.localhost/").then(async (answer) => `${answer.status}: ${await answer.text()}`)),
    ]);
  });
  assert.deepEqual(outcomes, [
    ["rejected", "command read_file not found"],
    ["rejected", "Error: the shell answered 500: the request cannot wait for its answer"],
    ["resolved", "405: the channel takes POST only"],
  ]);
  const refusals = session.answered(CHANNEL).filter(({ status }) => status !== 200);
  assert.deepEqual(
    refusals.map(({ status, headers }) => [status, headers]).sort(),
    [500, 405].sort().map((status) => [status, [["Content-Type", "text/plain"], ["Access-Control-Allow-Origin", PAGE_ORIGIN]]]),
  );
  assert.equal((await screen(session)).sub, "Finding the newest version", "the page's own release_info still waits");

  proxy.release();
  await releaseShown(session);
  assert.deepEqual(await screen(session), WELCOME);
  // Chromium logs each answer that is not a success.
  session.errors = session.errors.filter((error) => !/status of (405|500)/.test(error));
  assert.deepEqual(await session.problems(), []);
});

test("start_install goes through download, check and install to done, and the close key ends the program with 0", async () => {
  const session = await start();
  const { page, program } = session;
  await releaseShown(session);
  await page.evaluate(() => {
    const title = document.getElementById("title");
    window.__titles__ = [];
    new MutationObserver(() => window.__titles__.push(title.textContent)).observe(title, {
      childList: true,
      characterData: true,
      subtree: true,
    });
  });
  await press(session, "Install");
  await page.waitForFunction(() => document.getElementById("title").textContent === "Velto is ready");

  const titles = await page.evaluate(() => window.__titles__);
  assert.deepEqual(titles.filter((title, i) => title !== titles[i - 1]), [
    "Downloading",
    "Checking the download",
    "Installing",
    "Velto is ready",
  ]);
  const events = program.events();
  assert.ok(events.every(([name]) => name === "install-progress"));
  const steps = events.map(([, payload]) => payload.step);
  assert.deepEqual(steps.filter((step, i) => step !== steps[i - 1]), ["download", "check", "install", "done"]);
  assert.equal(events.findLast(([, payload]) => payload.step === "download")[1].received, bytes);
  // With the desktop shortcut, as the page chose by default.
  assert.match(readFileSync(commandLine, "utf8"), /\\Velto_1\.0\.0_x64-setup\.exe" \/S$/);

  await page.click("#close");
  assert.equal(await program.exitCode(), 0);
  assert.deepEqual(await session.problems(), []);
});

test("cancel mid-download returns to the welcome screen", async () => {
  const session = await start({ hold: /^\/download\//, after: HELD_AFTER });
  const { page, program } = session;
  await releaseShown(session);
  await press(session, "Install");
  await waitFor("the download held", () => proxy.seen.some((line) => line.startsWith("held /download/")));
  await page.waitForFunction(() => / of \d+\.\d MB/.test(document.getElementById("sub").textContent));
  assert.equal((await screen(session)).title, "Downloading");

  await press(session, "Cancel");
  await waitFor("cancel_install answered", () => session.exchanges.some(({ body }) => /"cancel_install"/.test(body)));
  // The download stops at its next bytes.
  proxy.release();
  await page.waitForFunction(() => document.getElementById("title").textContent === "Install Velto");
  assert.deepEqual(await screen(session), WELCOME);
  await waitFor("the program to drop the download", () =>
    proxy.seen.some((line) => line.startsWith("dropped /download/")),
  );
  const steps = program.events().map(([, payload]) => payload.step);
  assert.deepEqual([...new Set(steps)], ["download", "cancelled"]);
  assert.deepEqual(await session.problems(), []);
});

test("the minimise key minimises the window and the close key ends the program with 0", async () => {
  const session = await start();
  await releaseShown(session);
  await session.page.click("#minimise");
  assert.equal(await helper({ VELTO_TEST_WAIT_WINDOW: "minimised" }), true, "minimised");
  await session.page.click("#close");
  assert.equal(await session.program.exitCode(), 0);
  assert.deepEqual(await session.problems(), []);
});
