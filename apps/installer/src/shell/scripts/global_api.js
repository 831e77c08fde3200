// The shell's global object for the page, injected before any page script.
// Commands and shell operations go to the host through one channel that
// answers each message; events come back through __VELTO_SHELL_EMIT__.
(() => {
  'use strict';
  const CHANNEL_URL = 'http://ipc.localhost/';
  const listeners = new Map(); // event name -> Set of handlers

  // WebKit's script message handler where the shell registered one (Linux);
  // elsewhere a POST to the channel's origin, which the shell answers from
  // its request handler (Windows). A string body keeps the request simple:
  // no custom header, so no preflight.
  const webkit = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.velto;
  const post = webkit
    ? (text) => webkit.postMessage(text)
    : (text) =>
        fetch(CHANNEL_URL, { method: 'POST', body: text }).then((response) =>
          response.text().then((body) => {
            if (!response.ok) throw new Error(`the shell answered ${response.status}: ${body}`);
            return body;
          }),
        );

  // Sends one message and settles with the host's answer: the envelope
  // {ok, value} carries the answer or the error value as JSON.
  // Arguments that JSON cannot carry reject the call instead of throwing.
  const send = (message) =>
    new Promise((resolve) => resolve(post(JSON.stringify(message)))).then(
      (envelope) => {
        const { ok, value } = JSON.parse(envelope);
        if (!ok) throw value;
        return value;
      },
    );

  const invoke = (cmd, args) =>
    send({ kind: 'command', cmd: String(cmd), args: args === undefined ? {} : args });

  const operation = (op, args) => send({ kind: 'operation', op, args: args || {} });

  const listen = (event, handler) =>
    operation('event:listen', { event: String(event) }).then(() => {
      const name = String(event);
      if (!listeners.has(name)) listeners.set(name, new Set());
      const entry = (e) => handler(e);
      listeners.get(name).add(entry);
      return () => {
        const set = listeners.get(name);
        if (set) set.delete(entry);
        return operation('event:unlisten', { event: name }).then(() => undefined);
      };
    });

  // Called by the host with the event name and its payload as JSON text.
  const emit = (event, payloadJson) => {
    const set = listeners.get(event);
    if (!set) return;
    const payload = JSON.parse(payloadJson);
    for (const handler of [...set]) {
      try {
        handler({ event, payload });
      } catch (error) {
        console.error(error);
      }
    }
  };

  const appWindow = Object.freeze({
    minimize: () => operation('window:minimize'),
    close: () => operation('window:close'),
    startDragging: () => operation('window:start_dragging'),
    toggleMaximize: () => operation('window:toggle_maximize'),
  });

  const shell = Object.freeze({ invoke, listen, appWindow });
  Object.defineProperty(window, '__VELTO_SHELL__', { value: shell, enumerable: true });
  Object.defineProperty(window, '__VELTO_SHELL_EMIT__', { value: emit });
})();
