// An HTTP proxy on loopback for the program's requests to the release
// server: it passes each one on, and holds the body of every answer whose
// path a test names after its head and the first bytes the test chose,
// until the test lets it go or the program hangs up. Only 127.0.0.1 is
// reached through it.
import { createServer, request as httpRequest } from "node:http";

export class HoldingProxy {
  // What went through, in order: "GET /path", "held /path", "dropped /path".
  seen = [];
  #held = [];
  #holding = null;
  #passed = 0;

  static async start() {
    const proxy = new HoldingProxy();
    proxy.server = createServer((request, response) => proxy.#pass(request, response));
    await new Promise((done) => proxy.server.listen(0, "127.0.0.1", done));
    proxy.url = `http://127.0.0.1:${proxy.server.address().port}`;
    return proxy;
  }

  // From now on, holds the bodies of answers to paths that match, after
  // their first `bytes`.
  hold(pattern, bytes = 0) {
    this.#holding = pattern;
    this.#passed = bytes;
  }

  // Sends what it held on, and holds nothing more.
  release() {
    this.#holding = null;
    for (const pipe of this.#held.splice(0)) pipe();
  }

  close() {
    this.server.closeAllConnections();
    return new Promise((done) => this.server.close(done));
  }

  #pass(request, response) {
    const target = new URL(request.url);
    if (target.hostname !== "127.0.0.1") {
      response.writeHead(403).end();
      return;
    }
    this.seen.push(`${request.method} ${target.pathname}`);
    const upstream = httpRequest(
      { host: "127.0.0.1", port: target.port, method: request.method, path: target.pathname + target.search,
        headers: request.headers },
      (answer) => {
        response.writeHead(answer.statusCode, answer.headers);
        response.flushHeaders();
        if (this.#holding?.test(target.pathname)) {
          this.#passThenHold(answer, response, this.#passed, target.pathname);
        } else {
          answer.pipe(response);
        }
      },
    );
    upstream.on("error", () => response.destroy());
    response.on("close", () => {
      if (!response.writableFinished) {
        this.seen.push(`dropped ${target.pathname}`);
        upstream.destroy();
      }
    });
    request.pipe(upstream);
  }

  #passThenHold(answer, response, bytes, path) {
    const hold = () => {
      this.seen.push(`held ${path}`);
      this.#held.push(() => answer.pipe(response));
    };
    if (bytes === 0) return hold();
    let left = bytes;
    const end = () => response.end();
    const data = (chunk) => {
      if (chunk.length < left) {
        left -= chunk.length;
        response.write(chunk);
        return;
      }
      answer.pause();
      answer.off("data", data);
      answer.off("end", end);
      response.write(chunk.subarray(0, left));
      if (chunk.length > left) answer.unshift(chunk.subarray(left));
      hold();
    };
    answer.on("data", data);
    answer.on("end", end);
  }
}
