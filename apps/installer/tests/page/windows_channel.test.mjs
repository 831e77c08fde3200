// The page with the shell's real global script and drag script on the
// channel the Windows shell uses: served under the Windows page origin with
// the program's policy, commands and operations POSTed to the channel's
// origin, where a stand-in answers as the shell's request handler does, and
// events delivered as the shell's ExecuteScript delivers them. The browser's
// own policy and CORS checks stand between the page and the stand-in.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { extname, join } from "node:path";
import {
  PAGE_DIR,
  TYPES,
  launchChromium,
  pageFile,
  readScreen,
  securityPolicy,
  watchConsole,
  withoutWebGL,
} from "./harness.mjs";

const PAGE_ORIGIN = "http://velto.localhost";
const SHELL_SCRIPTS = join(PAGE_DIR, "../src/shell/scripts");
const RELEASE = { version: "2.3.1", bytes: 91_234_567, starts_with_computer: true };
// How long a message may take to reach the stand-in before the test fails.
const WAIT_MS = 30_000;

let browser;
before(async () => {
  browser = await launchChromium();
});
after(() => browser.close());

// The Windows shell's side of the channel. It answers only POSTs from the
// page origin (anything else is recorded as a fault of the page's script),
// operations at once with null, commands when the test settles them.
class StandInHost {
  constructor(errors) {
    this.errors = errors;
  }
  messages = [];
  refused = [];
  #pending = [];
  #waiters = [];

  async handle(route) {
    const request = route.request();
    const origin = await request.headerValue("origin");
    if (request.method() !== "POST" || origin !== PAGE_ORIGIN) {
      this.refused.push(`${request.method()} from ${origin}`);
      const status = request.method() === "POST" ? 403 : 405;
      return route.fulfill(refusal(status, "refused"));
    }
    const message = JSON.parse(request.postData());
    this.messages.push({ message, type: await request.headerValue("content-type") });
    const respond = (response) => route.fulfill(response);
    if (message.kind === "operation") {
      respond(envelope(true, null));
    } else {
      this.#pending.push({ cmd: message.cmd, respond });
    }
    for (const waiter of [...this.#waiters]) waiter();
  }

  // The first message that matches, once it has come; a failure that says
  // what came instead when it has not come within WAIT_MS.
  received(what, predicate) {
    return new Promise((resolve, reject) => {
      const check = () => {
        const found = this.messages.find(({ message }) => predicate(message));
        if (!found) return;
        this.#waiters.splice(this.#waiters.indexOf(check), 1);
        clearTimeout(limit);
        resolve(found.message);
      };
      const limit = setTimeout(() => {
        const got = this.messages.map(({ message }) => JSON.stringify(message));
        reject(new Error(`no ${what} reached the host; it got [${got}]; page errors [${this.errors()}]`));
      }, WAIT_MS);
      this.#waiters.push(check);
      check();
    });
  }

  command(cmd) {
    return this.received(cmd, (m) => m.kind === "command" && m.cmd === cmd);
  }

  operation(op) {
    return this.received(op, (m) => m.kind === "operation" && m.op === op);
  }

  // Answers the oldest pending command of that name with a raw response.
  async settle(cmd, response) {
    await this.command(cmd);
    const i = this.#pending.findIndex((p) => p.cmd === cmd);
    assert.ok(i >= 0, `no pending ${cmd}`);
    await this.#pending.splice(i, 1)[0].respond(response);
  }

  answer(cmd, value) {
    return this.settle(cmd, envelope(true, value));
  }

  reject(cmd, value) {
    return this.settle(cmd, envelope(false, value));
  }
}

// The shell's answer to a channel request, with the headers the program
// sends (named, so Playwright adds no CORS headers of its own).
function envelope(ok, value, origin = PAGE_ORIGIN) {
  return {
    status: 200,
    headers: { "Content-Type": "application/json", "Access-Control-Allow-Origin": origin },
    body: JSON.stringify({ ok, value }),
  };
}

// The shell's refusal of a channel request: its text, readable by the page.
function refusal(status, text) {
  return {
    status,
    headers: { "Content-Type": "text/plain", "Access-Control-Allow-Origin": PAGE_ORIGIN },
    body: text,
  };
}

// The page's files under the page origin, answered as the shell answers them.
function servePage(route) {
  const file = pageFile(new URL(route.request().url()).pathname);
  let body;
  try {
    body = readFileSync(file);
  } catch {
    return route.fulfill({ status: 404, contentType: "text/plain", body: "no such page file" });
  }
  const headers = { "Content-Type": TYPES[extname(file)], "Access-Control-Allow-Origin": PAGE_ORIGIN };
  if (file.endsWith(".html")) headers["Content-Security-Policy"] = securityPolicy();
  return route.fulfill({ status: 200, headers, body });
}

// Runs in the page before the shell's scripts: a record of policy
// violations and unhandled rejections.
function recordTrouble() {
  const trouble = [];
  window.__trouble__ = trouble;
  document.addEventListener("securitypolicyviolation", (e) => trouble.push(`${e.violatedDirective} ${e.blockedURI}`));
  window.addEventListener("unhandledrejection", (e) => trouble.push(`unhandled rejection: ${e.reason}`));
}

// What the shell's ExecuteScript runs for an event: name and payload as JSON strings.
function emitScript(event, payload) {
  const json = JSON.stringify;
  return `window.__VELTO_SHELL_EMIT__ && window.__VELTO_SHELL_EMIT__(${json(event)},${json(json(payload))})`;
}

async function open() {
  const context = await browser.newContext({ viewport: { width: 640, height: 400 } });
  const page = await context.newPage();
  const setup = { page };
  watchConsole(page, setup);
  const host = new StandInHost(() => setup.errors);
  setup.host = host;
  await page.addInitScript(recordTrouble);
  await page.addInitScript(withoutWebGL);
  for (const script of ["global_api.js", "drag.js"]) {
    await page.addInitScript({ content: readFileSync(join(SHELL_SCRIPTS, script), "utf8") });
  }
  await context.route(`${PAGE_ORIGIN}/**`, servePage);
  await context.route("http://ipc.localhost/**", (route) => host.handle(route));
  await page.goto(`${PAGE_ORIGIN}/index.html`);
  return setup;
}

const screen = (setup) => setup.page.evaluate(readScreen);
const press = (setup, label) => setup.page.locator("#keys .key, #extra .switch", { hasText: label }).click();

// Ends the test's page: no script error, no policy violation, no unhandled
// rejection, and every request simple, from the page origin, by POST.
async function finish(setup) {
  const trouble = await setup.page.evaluate(() => window.__trouble__);
  assert.deepEqual([...setup.errors, ...trouble, ...setup.host.refused], []);
  for (const { message, type } of setup.host.messages) assert.equal(type, "text/plain;charset=UTF-8", JSON.stringify(message));
  await setup.page.context().close();
}

test("commands, answers and events go through the channel and drive the page", async () => {
  const setup = await open();
  const { page, host } = setup;
  assert.deepEqual(await host.operation("event:listen"), {
    kind: "operation",
    op: "event:listen",
    args: { event: "install-progress" },
  });
  assert.deepEqual(await host.command("release_info"), { kind: "command", cmd: "release_info", args: {} });
  await host.answer("release_info", RELEASE);
  await page.waitForFunction(() => document.getElementById("sub").textContent.startsWith("Version"));
  assert.equal((await screen(setup)).sub, "Version 2.3.1 for Windows, 91.2 MB");

  await press(setup, "Options");
  await press(setup, "Add a desktop shortcut");
  await press(setup, "Install");
  assert.deepEqual(await host.command("start_install"), {
    kind: "command",
    cmd: "start_install",
    args: { desktopShortcut: false },
  });

  // The page listens once its event:listen is answered; until then an event
  // finds no listener, so the download event is sent until it shows.
  const download = { step: "download", received: 45_617_283, total: 91_234_567 };
  await page.waitForFunction(
    ([event, payload]) => {
      window.__VELTO_SHELL_EMIT__(event, payload);
      return document.getElementById("pct").textContent === "50%";
    },
    ["install-progress", JSON.stringify(download)],
  );
  assert.deepEqual(await screen(setup), {
    title: "Downloading",
    sub: "45.6 of 91.2 MB",
    keys: ["Cancel"],
    meter: "50%",
    switch: null,
  });
  // Each value reaches the listener as JSON text, never as script.
  await page.evaluate(emitScript("install-progress", { step: "failed", message: '</script>"\n\u2028' }));
  assert.equal((await screen(setup)).sub, '</script>"\n\u2028');
  await finish(setup);
});

test("a rejected command shows its text", async () => {
  const setup = await open();
  await setup.host.reject("release_info", "Check your internet connection and try again.");
  await setup.page.waitForFunction(() => document.getElementById("sub").textContent.startsWith("Check"));
  assert.equal((await screen(setup)).sub, "Check your internet connection and try again.");
  await finish(setup);
});

test("the window keys and the drag region go out as shell operations", async () => {
  const setup = await open();
  const { page, host } = setup;
  await page.click("#minimise");
  assert.deepEqual(await host.operation("window:minimize"), { kind: "operation", op: "window:minimize", args: {} });
  await page.click(".name");
  assert.deepEqual(await host.operation("window:start_dragging"), {
    kind: "operation",
    op: "window:start_dragging",
    args: {},
  });
  // Close cancels first and closes once the host has answered.
  await page.click("#close");
  await host.answer("cancel_install", null);
  assert.deepEqual(await host.operation("window:close"), { kind: "operation", op: "window:close", args: {} });
  await finish(setup);
});

test("the page may connect to the channel and nowhere else", async () => {
  const setup = await open();
  await Promise.all([setup.host.operation("event:listen"), setup.host.command("release_info")]);
  const urls = ["http://velto.localhost/index.html", "http://other.localhost/", "http://127.0.0.1:9/"];
  const outcomes = await setup.page.evaluate(async (urls) => {
    const outcomes = [];
    for (const url of urls) outcomes.push(await fetch(url, { method: "POST", body: "{}" }).then(() => "sent", (e) => e.name));
    return outcomes;
  }, urls);
  assert.deepEqual(outcomes, ["TypeError", "TypeError", "TypeError"]);
  // Violations are reported in tasks of their own.
  await setup.page.waitForFunction((n) => window.__trouble__.length >= n, urls.length);
  const violations = await setup.page.evaluate(() => window.__trouble__.splice(0));
  assert.deepEqual(violations, urls.map((url) => `connect-src ${url}`));
  setup.errors = setup.errors.filter((e) => !/Content Security Policy/.test(e));
  assert.equal(setup.host.messages.length, 2, "no blocked request reached the channel");
  await finish(setup);
});

test("an answer the page cannot take rejects the call", async () => {
  // Playwright adds the request's origin to an answer that allows none, so
  // only an answer that allows another origin shows the browser's CORS check.
  const cases = [
    ["another origin allowed", envelope(true, RELEASE, "http://other.localhost"), /^TypeError/],
    ["a failure of the shell", refusal(500, "it broke"), /^Error: the shell answered 500: it broke$/],
    ["not the envelope", { status: 200, headers: envelope(true, 0).headers, body: "{" }, /^SyntaxError/],
  ];
  for (const [name, response, error] of cases) {
    const setup = await open();
    await setup.host.settle("release_info", response);
    await setup.page.waitForFunction(() => !document.getElementById("sub").textContent.startsWith("Finding"));
    assert.match((await screen(setup)).sub, error, name);
    // The browser logs a response that CORS refused.
    setup.errors = setup.errors.filter((e) => !/CORS policy|Failed to load resource/.test(e));
    await finish(setup);
  }
});

test("arguments that JSON cannot carry reject the call and send nothing", async () => {
  const setup = await open();
  const outcomes = await setup.page.evaluate(async () => {
    const cyclic = {};
    cyclic.self = cyclic;
    const outcomes = [];
    for (const args of [{ big: 1n }, cyclic]) {
      outcomes.push(await window.__VELTO_SHELL__.invoke("start_install", args).then(() => "sent", (e) => e.name));
    }
    window.__VELTO_SHELL__.invoke("probe");
    return outcomes;
  });
  assert.deepEqual(outcomes, ["TypeError", "TypeError"]);
  await Promise.all([setup.host.operation("event:listen"), setup.host.command("release_info"), setup.host.command("probe")]);
  const sent = setup.host.messages.map(({ message }) => message.cmd ?? message.op).sort();
  assert.deepEqual(sent, ["event:listen", "probe", "release_info"]);
  await finish(setup);
});
