// The Wine prefixes the window tests run the program in: WINEPREFIX with the
// stand-in runtime installed, at 96 DPI, and a copy of it for each other
// scale a test asks for. Wine takes the scale from the registry when a
// session starts, so each scale has its prefix, its registry written once
// while no Wine server runs, and no test changes the registry between runs.
import { existsSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { WINE_LIMIT, tool } from "./outside_tools.mjs";

export const ROOT = resolve(fileURLToPath(import.meta.url), "../../../../../..");
const BASE_DPI = 96;

// The prefix of each prepared scale; the one Wine's tools use now: the
// prefix of the program started last.
const prefixes = new Map();
let active = process.env.WINEPREFIX;

// The environment of Wine's programs, read when they start.
export function wineEnv(extra = {}) {
  const env = {
    ...process.env,
    WINEPREFIX: active,
    WINEDEBUG: "-all",
    WINEDLLOVERRIDES: "mscoree,mshtml=",
    // Nothing the program asks for may leave loopback: every request goes to
    // a proxy address where nothing listens, so it fails at once.
    ALL_PROXY: "http://127.0.0.1:9",
    HTTPS_PROXY: "http://127.0.0.1:9",
    HTTP_PROXY: "http://127.0.0.1:9",
  };
  for (const name of ["NO_PROXY", "no_proxy", "all_proxy", "https_proxy", "http_proxy"]) {
    delete env[name];
  }
  return { ...env, ...extra };
}

// Runs a Wine tool in the active prefix; gives what it wrote to standard output.
export const wineTool = (command, args, env = {}, { limit = WINE_LIMIT, signal } = {}) =>
  tool(command, args, { env: wineEnv(env), limit, signal });

// Waits until `prefix`'s Wine server has ended: one on its way out, after
// its last program ended or was killed, fails a Wine program started then.
export async function serverGone(prefix) {
  await tool("wineserver", ["-w"], { env: wineEnv({ WINEPREFIX: prefix }), limit: 30_000 }).catch(
    (error) => {
      throw new Error(`the Wine server of ${prefix} did not end: ${error.message}`);
    },
  );
}

// Ends the session of `prefix` (one left from an earlier run keeps its old
// display) and waits until its server is gone.
async function endSession(prefix) {
  // Fails when no server runs, which is what it is for.
  await tool("wineserver", ["-k"], { env: wineEnv({ WINEPREFIX: prefix }) }).catch(() => {});
  await serverGone(prefix);
}

// Sets the scale in the registry file of `prefix`, whose server has ended:
// the value LogPixels of HKCU\Control Panel\Desktop, which the next session
// reads.
function writeDpi(prefix, dpi) {
  const file = join(prefix, "user.reg");
  const text = readFileSync(file, "utf8");
  const value = `"LogPixels"=dword:${dpi.toString(16).padStart(8, "0")}`;
  const header = /^\[Control Panel\\\\Desktop\][^\n]*\n(#time=[^\n]*\n)?/m.exec(text);
  // Every prefix has the key: one without it is not a whole registry.
  if (!header) throw new Error(`${file} has no key Control Panel\\Desktop`);
  // The key's values end at the blank line before the next key.
  const start = header.index + header[0].length;
  const rest = text.slice(start);
  const end = start + (rest.startsWith("\n") ? 0 : rest.indexOf("\n\n") + 1 || rest.length);
  const values = text
    .slice(start, end)
    .split("\n")
    .filter((line) => !line.startsWith('"LogPixels"='));
  writeFileSync(file, text.slice(0, start) + [value, ...values].join("\n") + text.slice(end));
}

// The prefix for `dpi`: WINEPREFIX copied, while neither runs a server, with
// its scale set.
async function prepareScale(dpi) {
  const base = prefixes.get(BASE_DPI);
  const prefix = `${base}-${dpi}dpi`;
  if (existsSync(prefix)) await endSession(prefix);
  await serverGone(base);
  rmSync(prefix, { recursive: true, force: true });
  await tool("cp", ["-a", base, prefix], { limit: 180_000 });
  writeDpi(prefix, dpi);
  prefixes.set(dpi, prefix);
  return prefix;
}

// A fresh session of WINEPREFIX, at 96 DPI, with the stand-in runtime
// installed; and a prefix for each of `dpis`, made now, before the tests.
// (As a hook, `before(prepare)`, it gets the suite's context: no dpis.)
export async function prepare({ dpis = [] } = {}) {
  const base = process.env.WINEPREFIX;
  active = base;
  await endSession(base);
  await tool(
    join(ROOT, "tools/webview2-runtime/install.sh"),
    [process.env.VELTO_STAND_IN_DLL, process.env.VELTO_STAND_IN_VERSION],
    { env: wineEnv(), limit: 180_000 },
  );
  await serverGone(base);
  writeDpi(base, BASE_DPI);
  prefixes.clear();
  prefixes.set(BASE_DPI, base);
  for (const dpi of dpis.filter((dpi) => dpi !== BASE_DPI)) await prepareScale(dpi);
}

// The prefix of `dpi`, made now if `prepare` did not make it, and from now
// on the one Wine's tools use.
export async function usePrefix(dpi) {
  if (!prefixes.has(BASE_DPI)) throw new Error("prepare() the Wine prefix before a program starts");
  active = prefixes.get(dpi) ?? (await prepareScale(dpi));
  return active;
}
