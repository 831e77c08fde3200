// Drives the shell from the page and reports what it saw to the test host.
(async () => {
  const shell = window.__VELTO_SHELL__;
  const log = (text) => {
    document.getElementById('log').textContent += text + '\n';
  };
  const outcome = async (promise) => {
    try {
      return { ok: true, value: await promise };
    } catch (error) {
      return { ok: false, value: error };
    }
  };
  const withTimeout = (promise, ms) =>
    Promise.race([promise, new Promise((resolve) => setTimeout(() => resolve(null), ms))]);

  const echo = await outcome(shell.invoke('echo', { flag: true, extra: 'ignored' }));
  const unknown = await outcome(shell.invoke('nosuch', {}));
  const badArg = await outcome(shell.invoke('echo', { flag: 1 }));
  const failing = await outcome(shell.invoke('fail', {}));
  const unsendable = await outcome(shell.invoke('echo', { flag: true, big: 10n }));

  let heard;
  const event = new Promise((resolve) => {
    heard = resolve;
  });
  const unlisten = await shell.listen('ping', heard);
  await shell.invoke('emit_ping', {});
  const got = await withTimeout(event, 5000);
  await unlisten();

  const minimise = await outcome(shell.appWindow.minimize());

  await document.fonts.load('16px Geist');

  // Leaving the program's page is refused: the page is still here after it.
  window.location.href = 'about:blank';
  await new Promise((resolve) => setTimeout(resolve, 300));

  const results = {
    invokeOk: echo.ok && echo.value.flag === true,
    rejectOk: !unknown.ok && typeof unknown.value === 'string' && unknown.value.includes('nosuch'),
    badArgOk: !badArg.ok && typeof badArg.value === 'string' && badArg.value.includes('flag'),
    errorValueOk: !failing.ok && failing.value === 'it "failed"\non purpose',
    eventOk: got !== null && got.event === 'ping' && got.payload.n === 1 && got.payload.text === '</script>',
    fontOk: document.fonts.check('16px Geist'),
    policyOk: window.inlineRan !== true && window.starRan === true,
    unsendableOk: !unsendable.ok && unsendable.value instanceof TypeError,
    stayOk: window.location.href === 'velto://localhost/index.html',
    grantOk: !minimise.ok && minimise.value === 'window:minimize not allowed',
  };
  log(JSON.stringify(results, null, 1));
  await shell.invoke('report', results);
})();

document.getElementById('close').addEventListener('click', () => {
  window.__VELTO_SHELL__.appWindow.close();
});
