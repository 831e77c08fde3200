// The web view of one run of the program, through the stand-in runtime: what
// the program set on it, the page served through its request event, the
// navigations and windows it refuses, and the channel between page and host.
import { after, before } from "node:test";
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { existsSync, readFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import {
  Program,
  ROOT,
  keepFailures,
  prepare,
  test,
  unixPath,
  waitFor,
  windowsVariable,
} from "./wine_program.mjs";

const PAGE_ORIGIN = "http://velto.localhost";
const PAGE = join(ROOT, "apps/installer/page");
const FONT = join(ROOT, "node_modules/@fontsource-variable/geist");
const SCRIPTS = join(ROOT, "apps/installer/src/shell/scripts");
const OFFLINE = "Check your internet connection and try again.";

let program;
let profile;

before(async () => {
  await prepare();
  profile = `${await windowsVariable("LOCALAPPDATA")}\\chat.velto.setup`;
  rmSync(await unixPath(profile), { recursive: true, force: true });
  program = await (await Program.start()).ready();
});

after(() => program?.stop());
keepFailures();

test("the program set up the web view as the window wants it", async () => {
  const [environment] = program.calls("CreateWebViewEnvironmentWithOptionsInternal");
  assert.equal(environment.user_data_folder, profile);
  assert.equal(environment.user_data_folder_exists, true, "the profile folder is made first");
  assert.ok(existsSync(await unixPath(profile)));
  assert.equal(
    environment.options.additional_browser_arguments,
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection",
  );
  assert.equal(environment.options.browser_extensions_enabled, false);
  assert.equal(environment.options.allow_single_sign_on, false);
  // Options only for the background: no profile of its own, no private mode.
  assert.deepEqual(program.calls("environment.CreateCoreWebView2ControllerWithOptions"), [
    {
      parent_is_window: true,
      options: {
        profile_name: "",
        in_private: false,
        script_locale: "",
        default_background_color: { a: 255, r: 9, g: 10, b: 14 },
      },
    },
  ]);

  const settings = program
    .record()
    .filter((line) => line.call?.startsWith("settings."))
    .map((line) => [line.call, line.value]);
  assert.deepEqual(Object.fromEntries(settings), {
    "settings.put_IsScriptEnabled": true,
    "settings.put_IsZoomControlEnabled": false,
    "settings.put_IsGeneralAutofillEnabled": true,
  });
  // The controller started on it: nothing to set once it is there.
  assert.deepEqual(program.calls("controller.put_DefaultBackgroundColor"), []);
  assert.deepEqual(program.calls("controller.put_AllowExternalDrop"), [true]);
  assert.deepEqual(program.calls("controller.put_IsVisible"), [true]);
  assert.equal(program.calls("controller.MoveFocus").length, 1);

  assert.deepEqual(program.calls("web_view.AddScriptToExecuteOnDocumentCreated"), [
    readFileSync(join(SCRIPTS, "global_api.js"), "utf8"),
    readFileSync(join(SCRIPTS, "drag.js"), "utf8"),
  ]);
  assert.deepEqual(program.calls("web_view.AddWebResourceRequestedFilter"), [
    { uri: `${PAGE_ORIGIN}/*`, context: 0 },
    { uri: "http://ipc.localhost/*", context: 0 },
  ]);
  assert.deepEqual(program.calls("web_view.Navigate"), [`${PAGE_ORIGIN}/index.html`]);
  const loaded = program.record().find((line) => "loaded" in line);
  assert.equal(loaded.status, 200);
});

// The headers of an answer as the program sent them: no name twice, then
// exactly `expected`, names, values and order.
function assertHeaders(answer, expected, what) {
  const names = answer.headers.map(([name]) => name.toLowerCase());
  assert.deepEqual(
    names.filter((name, i) => names.indexOf(name) !== i),
    [],
    `${what}: a header sent twice`,
  );
  assert.deepEqual(answer.headers, expected, what);
}

function scriptDigest(name) {
  const text = readFileSync(join(PAGE, name), "utf8").replaceAll("\r\n", "\n");
  return `'sha256-${createHash("sha256").update(text).digest("base64")}'`;
}

const FILES = {
  page: { file: join(PAGE, "index.html"), type: "text/html" },
  style: { file: join(PAGE, "installer.css"), type: "text/css" },
  script: { file: join(PAGE, "installer.js"), type: "text/javascript" },
  star: { file: join(PAGE, "star.js"), type: "text/javascript" },
  font: { file: join(FONT, "files/geist-latin-wght-normal.woff2"), type: "application/font-woff" },
  licence: { file: join(FONT, "LICENSE"), type: "text/plain" },
};

test("every request under the page origin is answered from the page files", async () => {
  // Its directives in the order the program writes them.
  const policy = [
    ["default-src", "'self'"],
    ["script-src", `'self' ${scriptDigest("installer.js")} ${scriptDigest("star.js")}`],
    ["style-src", "'self'"],
    ["img-src", "'self' data:"],
    ["font-src", "'self'"],
    ["connect-src", "velto-ipc: http://ipc.localhost"],
    ["object-src", "'none'"],
    ["base-uri", "'self'"],
    ["form-action", "'none'"],
  ]
    .map((directive) => directive.join(" "))
    .join("; ");
  for (const [uri, served] of [
    [PAGE_ORIGIN, "page"],
    [`${PAGE_ORIGIN}/`, "page"],
    [`${PAGE_ORIGIN}/index.html`, "page"],
    [`${PAGE_ORIGIN}/installer.js?v=2#top`, "script"],
    [`${PAGE_ORIGIN}/installer.css`, "style"],
    [`${PAGE_ORIGIN}/star.js`, "star"],
    [`${PAGE_ORIGIN}/fonts/geist-latin-wght-normal.woff2`, "font"],
    [`${PAGE_ORIGIN}/fonts/OFL.txt`, "licence"],
    [`${PAGE_ORIGIN}/no-such-page`, "page"],
    [`${PAGE_ORIGIN}/fonts`, "page"],
  ]) {
    const { file, type } = FILES[served];
    const answer = await program.request(uri);
    assert.equal(answer.status, 200, uri);
    assertHeaders(
      answer,
      [
        ["Access-Control-Allow-Origin", PAGE_ORIGIN],
        ["Content-Type", type],
        ...(type === "text/html" ? [["Content-Security-Policy", policy]] : []),
      ],
      uri,
    );
    assert.ok(answer.body.equals(readFileSync(file)), `${uri}: the bytes of ${file}`);
  }
  assert.deepEqual(await program.request("http://other.localhost/"), { intercepted: false });
});

test("navigations away from the page origin are cancelled, new windows refused", async () => {
  for (const [uri, cancelled] of [
    ["https://example.com/", true],
    ["http://velto.localhost.example.com/", true],
    ["http://ipc.localhost/", true],
    ["about:blank", true],
    [`${PAGE_ORIGIN}/index.html`, false],
  ]) {
    assert.deepEqual(await program.control({ op: "navigate", uri }), { cancelled }, uri);
  }
  assert.deepEqual(await program.control({ op: "new_window", uri: "https://example.com/" }), {
    handled: true,
    window_given: false,
  });
});

test("commands and shell operations go through the channel", async () => {
  for (const [message, envelope] of [
    [{ kind: "command", cmd: "release_info", args: {} }, { ok: false, value: OFFLINE }],
    [{ kind: "command", cmd: "no_such_command", args: {} },
      { ok: false, value: "command no_such_command not found" }],
    [{ kind: "operation", op: "event:listen", args: { event: "install-progress" } },
      { ok: true, value: null }],
    [{ kind: "operation", op: "fs:read_file", args: {} },
      { ok: false, value: "fs:read_file not allowed" }],
  ]) {
    assert.deepEqual(await program.message(message), envelope, JSON.stringify(message));
  }
  const answer = await program.request("http://ipc.localhost/", {
    method: "POST",
    headers: { Origin: PAGE_ORIGIN },
    body: JSON.stringify({ kind: "command", cmd: "release_info", args: {} }),
    context: "fetch",
  });
  assert.equal(answer.status, 200);
  assertHeaders(
    answer,
    [
      ["Content-Type", "application/json"],
      ["Access-Control-Allow-Origin", PAGE_ORIGIN],
    ],
    "the channel's answer",
  );
});

test("the channel refuses a foreign page and any method but POST", async () => {
  const message = JSON.stringify({ kind: "command", cmd: "release_info", args: {} });
  for (const [method, origin, status] of [
    ["POST", "http://evil.localhost", 403],
    ["POST", "null", 403],
    ["GET", PAGE_ORIGIN, 405],
  ]) {
    const answer = await program.request("http://ipc.localhost/", {
      method,
      headers: { Origin: origin },
      body: method === "POST" ? message : undefined,
      context: "fetch",
    });
    assert.equal(answer.status, status, `${method} from ${origin}`);
    assertHeaders(
      answer,
      [["Content-Type", "text/plain"], ["Access-Control-Allow-Origin", PAGE_ORIGIN]],
      `${method} from ${origin}`,
    );
  }
});

test("an install-progress event reaches the page's global script", async () => {
  assert.deepEqual(
    await program.message({ kind: "command", cmd: "start_install", args: { desktopShortcut: false } }),
    { ok: true, value: null },
  );
  // The install task fails at once, offline, and says so from its own thread.
  const events = await waitFor("the event", () => {
    const sent = program.events();
    return sent.length > 0 && sent;
  });
  assert.deepEqual(events, [["install-progress", { step: "failed", message: OFFLINE }]]);
});

// Refused calls fail every test (keepFailures); these are the stand-in's
// own gaps and the program's handlers that failed.
test("the program called nothing the stand-in lacks and no handler failed", () => {
  const faults = program
    .record()
    .filter((line) => ["unimplemented", "no_interface", "handler_failed"].some((key) => key in line));
  assert.deepEqual(faults, []);
});
