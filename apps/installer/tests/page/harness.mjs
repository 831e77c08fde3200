// Serves the page files on loopback with the window's security policy and
// opens them in Debian's Chromium with a stand-in for the shell's global
// object that records every command and lets a test answer it.
import { createServer } from "node:http";
import { createHash } from "node:crypto";
import { mkdirSync, readFileSync } from "node:fs";
import { extname, join, normalize, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { after, before } from "node:test";
import assert from "node:assert/strict";
import { chromium } from "playwright-core";

const ROOT = resolve(fileURLToPath(import.meta.url), "../../../../..");
export const PAGE_DIR = join(ROOT, "apps/installer/page");
const SHOTS = join(ROOT, "test-results/page");

export const TYPES = {
  ".html": "text/html",
  ".css": "text/css",
  ".js": "text/javascript",
  ".woff2": "font/woff2",
  ".txt": "text/plain",
};

// The font is not kept in the repository: it is served from the npm package
// where it lies, as the build embeds it. Nothing is copied into the page
// folder, which the servers of other test files read at the same time.
const FONT_DIR = join(ROOT, "node_modules/@fontsource-variable/geist");
const FONT_FILES = new Map([
  ["/fonts/geist-latin-wght-normal.woff2", join(FONT_DIR, "files/geist-latin-wght-normal.woff2")],
  ["/fonts/OFL.txt", join(FONT_DIR, "LICENSE")],
]);

// The file served for a URL path under the page, or null outside the page.
export function pageFile(urlPath) {
  const path = normalize(decodeURIComponent(urlPath));
  if (FONT_FILES.has(path)) return FONT_FILES.get(path);
  const file = join(PAGE_DIR, path === "/" ? "index.html" : path);
  return file.startsWith(PAGE_DIR + "/") ? file : null;
}

function scriptDigest(name) {
  const text = readFileSync(join(PAGE_DIR, name), "utf8").replaceAll("\r\n", "\n");
  return `'sha256-${createHash("sha256").update(text).digest("base64")}'`;
}

// The program's own page policy, read from its source, with the digests of
// the page's two scripts added to script-src as the shell adds them.
export function securityPolicy() {
  const source = readFileSync(join(ROOT, "apps/installer/src/main/build_app_settings.hpp"), "utf8");
  const literals = source.match(/PAGE_SECURITY_POLICY\s*=((?:\s*"[^"]*")+)\s*;/);
  assert.ok(literals, "no PAGE_SECURITY_POLICY in build_app_settings.hpp");
  const policy = [...literals[1].matchAll(/"([^"]*)"/g)].map((m) => m[1]).join("");
  const digests = `${scriptDigest("installer.js")} ${scriptDigest("star.js")}`;
  assert.match(policy, /script-src 'self'/);
  return policy.replace("script-src 'self'", `script-src 'self' ${digests}`);
}

function startServer() {
  const policy = securityPolicy();
  const server = createServer((request, response) => {
    const file = pageFile(new URL(request.url, "http://x").pathname);
    let body;
    try {
      if (file === null) throw new Error("outside");
      body = readFileSync(file);
    } catch {
      response.writeHead(404).end();
      return;
    }
    const headers = { "content-type": TYPES[extname(file)] || "application/octet-stream", "cache-control": "no-store" };
    if (file.endsWith(".html")) headers["content-security-policy"] = policy;
    response.writeHead(200, headers).end(body);
  });
  return new Promise((done) => server.listen(0, "127.0.0.1", () => done(server)));
}

// Runs in the page before its scripts: the shell's global object, plus a
// record of every call, CSP violation and unhandled rejection for the test to
// read. The shell operations named in `failing` ("listen", "minimize",
// "close") reject, as the real shell's do when the host refuses them.
function standInShell({ failing }) {
  const calls = [];
  const pending = [];
  const listeners = [];
  const windowCalls = [];
  const violations = [];
  const unhandled = [];
  document.addEventListener("securitypolicyviolation", (e) => violations.push(`${e.violatedDirective} ${e.blockedURI}`));
  window.addEventListener("unhandledrejection", (e) => unhandled.push(`unhandled rejection: ${e.reason}`));
  const settled = (operation, value) =>
    failing.includes(operation) ? Promise.reject(new Error(`the host refused ${operation}`)) : Promise.resolve(value);
  window.__VELTO_SHELL__ = {
    invoke(cmd, args) {
      calls.push({ cmd, args: args === undefined ? null : JSON.parse(JSON.stringify(args)) });
      return new Promise((resolve, reject) => pending.push({ cmd, resolve, reject }));
    },
    appWindow: {
      minimize: () => (windowCalls.push("minimize"), settled("minimize")),
      close: () => (windowCalls.push("close"), settled("close")),
    },
    listen(event, handler) {
      if (!failing.includes("listen")) listeners.push({ event, handler });
      return settled("listen", () => {});
    },
  };
  const settle = (cmd, how, value) => {
    const i = pending.findIndex((p) => p.cmd === cmd);
    if (i < 0) throw new Error(`no pending ${cmd}`);
    pending.splice(i, 1)[0][how](value);
  };
  window.__stand_in__ = {
    calls,
    windowCalls,
    violations,
    unhandled,
    answer: (cmd, value) => settle(cmd, "resolve", value),
    reject: (cmd, value) => settle(cmd, "reject", value),
    emit(event, payload) {
      for (const l of listeners) if (l.event === event) l.handler({ event, payload });
    },
  };
}

export function withoutWebGL() {
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
    return kind === "webgl" ? null : getContext.call(this, kind, ...rest);
  };
}

// What the footer shows, in one plain record.
export function readScreen() {
  const $ = (id) => document.getElementById(id);
  const sw = $("extra").querySelector(".switch");
  return {
    title: $("title").textContent,
    sub: $("sub").textContent,
    keys: [...$("keys").children].map((k) => (k.classList.contains("main") ? `${k.textContent}>` : k.textContent)),
    meter: $("meter").hidden ? null : $("track").classList.contains("busy") ? "busy" : $("pct").textContent,
    switch: $("extra").hidden ? null : `${sw.textContent}: ${sw.getAttribute("aria-checked")}`,
  };
}

export class Setup {
  constructor(page) {
    this.page = page;
  }
  screen() {
    return this.page.evaluate(readScreen);
  }
  calls() {
    return this.page.evaluate(() => window.__stand_in__.calls);
  }
  windowCalls() {
    return this.page.evaluate(() => window.__stand_in__.windowCalls);
  }
  answer(cmd, value) {
    return this.page.evaluate(([c, v]) => window.__stand_in__.answer(c, v), [cmd, value]);
  }
  reject(cmd, value) {
    return this.page.evaluate(([c, v]) => window.__stand_in__.reject(c, v), [cmd, value]);
  }
  progress(payload) {
    return this.page.evaluate((p) => window.__stand_in__.emit("install-progress", p), payload);
  }
  press(label) {
    return this.page.locator("#keys .key, #extra .switch", { hasText: label }).click();
  }
  // The width the page logic gave the fill, in percent.
  fill() {
    return this.page.evaluate(() => parseFloat(document.getElementById("fill").style.width));
  }
  async shot(name) {
    mkdirSync(SHOTS, { recursive: true });
    await this.page.screenshot({ path: join(SHOTS, `${name}.png`), animations: "allow" });
  }
  // Ends the test's page; it must have seen no script error, no policy
  // violation and no unhandled rejection.
  async finish() {
    const { violations, unhandled } = await this.page.evaluate(() => {
      const { violations, unhandled } = window.__stand_in__;
      return { violations, unhandled };
    });
    assert.deepEqual([...this.errors, ...violations, ...unhandled], []);
    await this.page.context().close();
  }
}

// One browser for the tests of a file: `browser.open(...)` gives a fresh page.
export function pageBrowser() {
  const browser = {};
  before(async () => Object.assign(browser, await launch()));
  after(() => browser.close());
  return browser;
}

export function launchChromium() {
  return chromium.launch({
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
}

// Adds the page's script errors and console errors to `record.errors`, its
// console warnings to `record.warnings` (both looked up at each message, so a
// test may replace them).
export function watchConsole(page, record) {
  record.errors = [];
  record.warnings = [];
  page.on("pageerror", (e) => record.errors.push(String(e)));
  page.on("console", (m) => {
    // The browser asks for a favicon by itself; the page refers to none.
    if (m.type() === "error" && !m.location().url.endsWith("/favicon.ico")) record.errors.push(`console: ${m.text()}`);
    if (m.type() === "warning") record.warnings.push(m.text());
  });
}

async function launch() {
  const server = await startServer();
  const browser = await launchChromium();
  const url = `http://127.0.0.1:${server.address().port}/index.html`;

  // Opens a fresh page. `before(page)` runs before the page's scripts load;
  // without `webgl` the canvas offers no context and the still star shows;
  // `paused` gives it a clock that moves only when the test moves it;
  // `failing` names the shell operations that reject.
  async function open({ reducedMotion = "no-preference", deviceScaleFactor = 1, webgl = true, paused = false, failing = [], before } = {}) {
    const context = await browser.newContext({ viewport: { width: 640, height: 400 }, deviceScaleFactor, reducedMotion });
    const page = await context.newPage();
    const setup = new Setup(page);
    watchConsole(page, setup);
    await page.addInitScript(standInShell, { failing });
    if (!webgl) await page.addInitScript(withoutWebGL);
    if (before) await before(page);
    if (paused) await page.clock.install({ time: 0 });
    await page.goto(url);
    await page.evaluate(() => document.fonts.ready);
    // The clock ran in real time while the page loaded: pause a little
    // beyond where it is now, since a loaded machine may take longer than 10 s.
    if (paused) {
      const now = await page.evaluate(() => Date.now());
      await page.clock.pauseAt(Math.max(10_000, now + 1000));
    }
    return setup;
  }

  async function close() {
    await browser.close();
    await new Promise((done) => server.close(done));
  }

  return { open, close };
}
