// The page in headless Chromium as the program's web view: every request
// under the page origin and the channel goes through the stand-in runtime's
// control port to the program, and comes back through CDP's Fetch domain
// with exactly the status, headers and body the program set; the scripts the
// program adds for new documents run before the page's own, and each script
// it asks the web view to run runs in the page, in order, as it asks.
import { createConnection } from "node:net";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { after, afterEach, before } from "node:test";
import { launchChromium, watchConsole } from "../../page/harness.mjs";
import { failureFolder, sleep } from "../window/wine_program.mjs";

const ORIGINS = ["http://velto.localhost", "http://ipc.localhost"];

// Chromium's resource types as the web view names its request contexts.
const CONTEXTS = {
  Document: "document",
  Stylesheet: "stylesheet",
  Image: "image",
  Font: "font",
  Script: "script",
  Fetch: "fetch",
  XHR: "fetch",
};

// What a refusal of the runtime looks like in the program's record.
const REFUSALS = ["refused", "unimplemented", "no_interface", "handler_failed"];

// Connections to the control port, one for each request in flight: the port
// answers the lines of one connection in turn, connections side by side.
class ControlConnections {
  #idle = [];
  #open = new Set();

  constructor(port) {
    this.port = port;
  }

  send(command) {
    const socket = this.#idle.pop() ?? this.#connect();
    return new Promise((resolve, reject) => {
      let buffered = "";
      const done = () => {
        socket.off("data", data);
        socket.off("close", closed);
      };
      const data = (chunk) => {
        buffered += chunk;
        const end = buffered.indexOf("\n");
        if (end < 0) return;
        done();
        this.#idle.push(socket);
        resolve(JSON.parse(buffered.slice(0, end)));
      };
      const closed = () => {
        done();
        reject(new Error("the control port closed"));
      };
      socket.on("data", data);
      socket.on("close", closed);
      socket.write(JSON.stringify(command) + "\n");
    });
  }

  close() {
    for (const socket of this.#open) socket.destroy();
  }

  #connect() {
    const socket = createConnection(this.port, "127.0.0.1");
    socket.setEncoding("utf8");
    socket.on("error", () => {});
    socket.on("close", () => {
      this.#open.delete(socket);
      this.#idle = this.#idle.filter((s) => s !== socket);
    });
    this.#open.add(socket);
    return socket;
  }
}

// Runs in the page before anything else: the policy violations and unhandled
// rejections it sees.
function recordTrouble() {
  const trouble = [];
  window.__trouble__ = trouble;
  document.addEventListener("securitypolicyviolation", (e) => trouble.push(`${e.violatedDirective} ${e.blockedURI}`));
  window.addEventListener("unhandledrejection", (e) => trouble.push(`unhandled rejection: ${e.reason}`));
}

let browser;
let current;

// One Chromium for a test file, started before its tests; when a test
// fails, a picture of the page joins the display's and the record in
// the test's failureFolder (call after keepFailures, which fills it first). The page and its program end after each test.
export function chromiumPages() {
  before(async () => {
    browser = await launchChromium();
  });
  after(() => browser?.close());
  afterEach(async (t) => {
    const session = current;
    current = undefined;
    if (!session) return;
    if (!t.passed) {
      const folder = failureFolder(t.name);
      mkdirSync(folder, { recursive: true });
      await session.page.screenshot({ path: join(folder, "page.png") }).catch(() => {});
    }
    await session.close();
  });
}

export class ChromiumPage {
  // Requests the program answered: {uri, method, body, context, status, headers}.
  exchanges = [];
  // What went wrong between the page and the program.
  faults = [];
  // Decides, from a request about to go to the program, whether its
  // deferral fails.
  deferralFails = () => false;
  #scriptsRun = 0;
  #closed = false;

  // Opens the page the program navigated its web view to; `program` is a
  // ready Program of wine_program.mjs.
  static async open(program) {
    const session = new ChromiumPage();
    current = session;
    session.program = program;
    const { control_port: port } = await program.waitForRecord("the control port", (line) => "control_port" in line);
    session.control = new ControlConnections(port);
    session.context = await browser.newContext({ viewport: { width: 640, height: 400 } });
    session.page = await session.context.newPage();
    watchConsole(session.page, session);
    const cdp = await session.context.newCDPSession(session.page);
    session.cdp = cdp;
    cdp.on("Fetch.requestPaused", (event) => session.#pass(event));
    await cdp.send("Fetch.enable", {
      patterns: ORIGINS.map((origin) => ({ urlPattern: `${origin}/*`, requestStage: "Request" })),
    });
    await cdp.send("Page.enable");
    await cdp.send("Page.addScriptToEvaluateOnNewDocument", { source: `(${recordTrouble})()` });
    for (const source of program.calls("web_view.AddScriptToExecuteOnDocumentCreated")) {
      await cdp.send("Page.addScriptToEvaluateOnNewDocument", { source });
    }
    const [address] = program.calls("web_view.Navigate");
    await session.page.goto(address);
    session.scripts = session.#runScripts();
    return session;
  }

  // The answers the program gave to requests of the page, as sent.
  answered(uri) {
    return this.exchanges.filter((exchange) => exchange.uri === uri);
  }

  // Ends the page: it must have had no script or console error, no policy
  // violation, no unhandled rejection and no request the program left
  // unanswered, and the program no call that the runtime refuses.
  async problems() {
    const trouble = await this.page.evaluate(() => window.__trouble__).catch((e) => [String(e)]);
    const refused = this.program.record().filter((line) => REFUSALS.some((key) => key in line));
    return [...this.errors, ...trouble, ...this.faults, ...refused.map((line) => JSON.stringify(line))];
  }

  async close() {
    this.#closed = true;
    await this.scripts;
    await this.context?.close().catch(() => {});
    this.control?.close();
    await this.program.stop();
  }

  // One request the page made: to the program, and its answer to Chromium.
  async #pass({ requestId, request, resourceType }) {
    const command = {
      op: "request",
      uri: request.url,
      method: request.method,
      headers: request.headers,
      context: CONTEXTS[resourceType] ?? "other",
    };
    if (request.postDataEntries) {
      command.body = Buffer.concat(request.postDataEntries.map((entry) => Buffer.from(entry.bytes ?? "", "base64")))
        .toString("utf8");
    }
    if (this.deferralFails(command)) command.deferral_fails = true;
    const answer = await this.control.send(command).catch((error) => ({ error: String(error) }));
    if (!answer.intercepted || !answer.answered) {
      if (!this.#closed) this.faults.push(`${request.method} ${request.url}: ${JSON.stringify(answer)}`);
      await this.cdp.send("Fetch.failRequest", { requestId, errorReason: "Failed" }).catch(() => {});
      return;
    }
    const { status, reason, headers } = answer;
    const { uri, method, body, context } = command;
    this.exchanges.push({ uri, method, body, context, status, headers });
    await this.cdp
      .send("Fetch.fulfillRequest", {
        requestId,
        responseCode: status,
        ...(reason ? { responsePhrase: reason } : {}),
        responseHeaders: headers.map(([name, value]) => ({ name, value })),
        body: answer.body_base64,
      })
      .catch((error) => this.#closed || this.faults.push(`${request.url}: ${error.message}`));
  }

  // Runs the program's ExecuteScript calls in the page, in order, each once.
  async #runScripts() {
    while (!this.#closed) {
      const scripts = this.program.calls("web_view.ExecuteScript");
      while (this.#scriptsRun < scripts.length && !this.#closed) {
        const script = scripts[this.#scriptsRun++];
        await this.page.evaluate(script).catch((error) => this.#closed || this.faults.push(`${script}: ${error.message}`));
      }
      await sleep(50);
    }
  }
}
