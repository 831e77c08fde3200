// The setup window's behaviour: its screens, the user's two choices, the host
// commands and the install-progress event.
(function () {
  "use strict";

  const shell = window.__VELTO_SHELL__;
  const invoke = (cmd, args) => shell.invoke(cmd, args);
  const appWindow = shell.appWindow;
  const ignore = () => {};
  // A shell operation that failed leaves the page as it is; the log says why.
  const logFailure = (what) => (error) => console.error(what, error);

  if (/^Mac/.test(navigator.platform || "")) {
    document.documentElement.classList.add("mac");
  }

  const el = (id) => document.getElementById(id);
  const title = el("title");
  const sub = el("sub");
  const keys = el("keys");
  const meter = el("meter");
  const track = el("track");
  const fill = el("fill");
  const pct = el("pct");
  const extra = el("extra");

  const PLATFORM = "Windows";
  const INSTALL_STEPS = ["Putting Velto in place", "Adding the Start menu shortcut", "Setting up updates"];
  const INSTALL_GUESS_MS = 9000;
  const FOUND_IN = "You will find it in the Start menu too.";
  const WELCOME_TITLE = "Install Velto";
  const ARROW = chevron();

  const choices = { desktopShortcut: true, startWithComputer: true };
  let release = null;
  let installTimer = null;
  let downloadStartedAt = 0;
  const stillMotion = window.matchMedia("(prefers-reduced-motion: reduce)").matches;
  const star = startStar();

  const ON_PROGRESS = new Map([
    ["download", (p) => downloading(p.received, p.total)],
    ["check", checking],
    ["closing", closing],
    ["install", installing],
    ["done", ready],
    ["cancelled", welcome],
    ["failed", (p) => failed(p.message)],
  ]);

  shell
    .listen("install-progress", (event) => {
      const payload = event && event.payload;
      const handler = payload ? ON_PROGRESS.get(payload.step) : undefined;
      if (handler) handler(payload);
    })
    .catch(logFailure("install-progress events cannot be received"));

  el("minimise").addEventListener("click", () => {
    appWindow.minimize().catch(logFailure("the window could not be minimised"));
  });
  // Stop a running install before the window (and with it the program) goes.
  el("close").addEventListener("click", () => {
    const close = () => appWindow.close().catch(logFailure("the window could not be closed"));
    invoke("cancel_install", {}).then(close, close);
  });

  // A held key repeats its keydown, and Enter acts on every one: only the
  // first may act, or a held Enter would start and cancel over and over.
  window.addEventListener(
    "keydown",
    (event) => {
      if (event.repeat && (event.key === "Enter" || event.key === " ")) event.preventDefault();
    },
    true,
  );

  welcome();
  findRelease();

  function chevron() {
    const ns = "http://www.w3.org/2000/svg";
    const svg = document.createElementNS(ns, "svg");
    svg.setAttribute("viewBox", "0 0 12 12");
    svg.setAttribute("aria-hidden", "true");
    const path = document.createElementNS(ns, "path");
    path.setAttribute("d", "M4.5 2.5L8 6L4.5 9.5");
    path.setAttribute("fill", "none");
    path.setAttribute("stroke", "currentColor");
    path.setAttribute("stroke-width", "1.6");
    path.setAttribute("stroke-linecap", "round");
    path.setAttribute("stroke-linejoin", "round");
    svg.append(path);
    return svg;
  }

  function startStar() {
    const sky = el("sky");
    let controller = null;
    try {
      controller = VeltoStar.start(sky, { still: stillMotion });
    } catch (error) {
      console.warn("the star could not be drawn", error);
    }
    if (controller) return controller;
    sky.hidden = true;
    // An svg element has no hidden property, only the attribute.
    el("still").removeAttribute("hidden");
    return { set: ignore };
  }

  // Labels always go in as text, never as markup.
  function key(label, primary, onClick) {
    const button = document.createElement("button");
    button.className = primary ? "key main" : "key";
    const span = document.createElement("span");
    span.textContent = label;
    button.append(span);
    if (primary) button.append(ARROW.cloneNode(true));
    // The second click of a double click may land on the key that took this
    // one's place; every key acts once per click sequence.
    button.addEventListener("click", (event) => {
      if (event.detail <= 1) onClick();
    });
    return button;
  }

  function switchFor(label, choice) {
    const button = document.createElement("button");
    button.className = "switch";
    button.setAttribute("role", "switch");
    button.setAttribute("aria-checked", String(choices[choice]));
    const span = document.createElement("span");
    span.textContent = label;
    button.append(document.createElement("i"), span);
    button.addEventListener("click", () => {
      choices[choice] = !choices[choice];
      button.setAttribute("aria-checked", String(choices[choice]));
    });
    return button;
  }

  function show(heading, line, { keys: buttons = [], progress = null, busy = false, switches = [] } = {}) {
    const lost = focusedControl();
    title.textContent = heading;
    sub.textContent = line;
    keys.replaceChildren(...buttons);
    meter.hidden = progress === null && !busy;
    track.classList.toggle("busy", busy);
    if (progress !== null) setProgress(progress);
    if (busy) pct.textContent = "";
    extra.replaceChildren(...switches);
    extra.hidden = switches.length === 0;
    if (lost !== null) passFocus(lost, [...buttons, ...switches]);
  }

  // The screen's key or switch that has the focus, or null.
  function focusedControl() {
    const active = document.activeElement;
    return active && (keys.contains(active) || extra.contains(active)) ? active : null;
  }

  // Keyboard users keep their place on the key of the same name when the
  // screen has one. Otherwise the heading takes the focus: a second press
  // there triggers nothing (on a new key it could undo the first), and a
  // screen reader reads the new screen from it.
  function passFocus(lost, controls) {
    const same = controls.find((control) => control.textContent === lost.textContent);
    (same || title).focus();
  }

  function setProgress(share) {
    const clamped = Math.min(1, Math.max(0, share));
    fill.style.width = (Math.round(clamped * 1000) / 10).toFixed(1) + "%";
    pct.textContent = Math.round(clamped * 100) + "%";
  }

  // Decimal megabytes with one decimal, halves upward.
  function megabytes(bytes) {
    return (Math.round(bytes / 100000) / 10).toFixed(1);
  }

  function secondsLeft(received, total, startedAt) {
    const elapsed = (performance.now() - startedAt) / 1000;
    if (received <= 0 || elapsed < 1) return null;
    return Math.max(1, Math.ceil(((total - received) / received) * elapsed));
  }

  function stopInstallTimer() {
    if (installTimer !== null) clearInterval(installTimer);
    installTimer = null;
  }

  function welcome() {
    stopInstallTimer();
    star.set({ hue: 0, energy: 0.9 });
    let line = "Finding the newest version";
    if (release) {
      line = "Version " + release.version + " for " + PLATFORM;
      if (typeof release.bytes === "number" && release.bytes !== 0) {
        line += ", " + megabytes(release.bytes) + " MB";
      }
    }
    show(WELCOME_TITLE, line, { keys: [key("Options", false, options), key("Install", true, install)] });
  }

  function options() {
    show("Options", "Velto installs for you only, so it never asks for an administrator.", {
      keys: [key("Back", false, welcome), key("Install", true, install)],
      switches: [switchFor("Add a desktop shortcut", "desktopShortcut")],
    });
  }

  function install() {
    star.set({ hue: 0, energy: 1.9 });
    show("Downloading", "Starting the download", { keys: [key("Cancel", false, cancel)], progress: 0 });
    downloadStartedAt = performance.now();
    invoke("start_install", { desktopShortcut: choices.desktopShortcut }).then(ignore, ignore);
  }

  function cancel() {
    invoke("cancel_install", {}).then(ignore, ignore);
  }

  function downloading(received, total) {
    if (!total) {
      sub.textContent = megabytes(received) + " MB so far";
      return;
    }
    const share = received / total;
    const estimate = secondsLeft(received, total, downloadStartedAt);
    let line = megabytes(received) + " of " + megabytes(total) + " MB";
    if (estimate !== null) {
      line += ", about " + estimate + " " + (estimate === 1 ? "second" : "seconds") + " left";
    }
    sub.textContent = line;
    setProgress(share);
    star.set({ hue: share * 0.6, energy: 1.9 });
  }

  function checking() {
    star.set({ hue: 0.65, energy: 1.3 });
    show("Checking the download", "Making sure it is signed by Velto and nothing changed on the way", {
      keys: [key("Cancel", false, cancel)],
      busy: true,
    });
  }

  function closing() {
    star.set({ hue: 0.65, energy: 1.2 });
    show("Closing Velto", "Velto is open, so Setup closes it before putting the new version in place", {
      busy: true,
    });
  }

  // The installer reports nothing while it runs, so the meter follows a
  // guess that slows down as it goes and never reaches the end.
  function installing() {
    star.set({ hue: 0.65, energy: 1.4 });
    show("Installing", INSTALL_STEPS[0], { progress: 0 });
    const startedAt = performance.now();
    stopInstallTimer();
    installTimer = setInterval(() => {
      const elapsed = performance.now() - startedAt;
      const shown = (1 - Math.exp(-elapsed / (INSTALL_GUESS_MS / 2.5))) * 0.95;
      setProgress(shown);
      sub.textContent = INSTALL_STEPS[Math.min(2, Math.floor(shown * 3))];
      star.set({ hue: 0.65 + shown * 0.35 });
    }, 120);
  }

  function ready() {
    stopInstallTimer();
    star.set({ hue: 1, energy: 0.7 });
    show("Velto is ready", FOUND_IN, {
      keys: [key("Open Velto", true, openVelto)],
      switches: [switchFor("Start Velto when I sign in", "startWithComputer")],
    });
  }

  function failed(message) {
    stopInstallTimer();
    star.set({ hue: 0, energy: 0.6 });
    show("Velto did not install", message, { keys: [key("Try again", true, install)] });
  }

  function openVelto() {
    invoke("open_velto", { startWithComputer: choices.startWithComputer }).then(ignore, (error) =>
      failed(String(error)),
    );
  }

  // Asked once; the answer redraws only the welcome screen, so a late answer
  // never pulls the user away from another screen.
  function findRelease() {
    invoke("release_info", {}).then(
      (answer) => {
        release = answer;
        choices.startWithComputer = answer.starts_with_computer;
        if (title.textContent === WELCOME_TITLE) welcome();
      },
      (error) => {
        if (title.textContent === WELCOME_TITLE) sub.textContent = String(error);
      },
    );
  }
})();
