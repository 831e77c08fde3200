// Style rules that decide what shows and what moves: the hidden attribute,
// the busy band, reduced motion and the window's drag region.
import { test } from "node:test";
import assert from "node:assert/strict";
import { pageBrowser } from "./harness.mjs";

const browser = pageBrowser();

// The computed look of the meter's fill and of the rows that may be hidden.
function readLook() {
  const style = (q, pseudo) => getComputedStyle(document.querySelector(q), pseudo);
  const fill = document.getElementById("fill").getBoundingClientRect();
  const track = document.getElementById("track").getBoundingClientRect();
  return {
    meter: style("#meter").display,
    extra: style("#extra").display,
    share: Math.round((fill.width / track.width) * 100),
    atLeft: Math.abs(fill.left - track.left) < 0.5,
    transition: style("#fill").transitionDuration,
    sweep: `${style("#fill").animationName} ${style("#fill").animationDuration}`,
    head: style("#fill", "::after").display,
  };
}

test("hidden rows stay hidden and the busy band ignores the fill's width", async () => {
  const setup = await browser.open({ webgl: false, paused: true });
  const look = () => setup.page.evaluate(readLook);
  assert.deepEqual([(await look()).meter, (await look()).extra], ["none", "none"]);

  await setup.press("Install");
  await setup.progress({ step: "download", received: 50, total: 100 });
  await setup.page.waitForFunction(() => {
    const f = document.getElementById("fill").getBoundingClientRect().width;
    return Math.round((f / document.getElementById("track").getBoundingClientRect().width) * 100) === 50;
  });
  assert.deepEqual(await look(), {
    meter: "flex",
    extra: "none",
    share: 50,
    atLeft: true,
    transition: "0.09s",
    sweep: "none 0s",
    head: "block",
  });

  await setup.progress({ step: "check" });
  const busy = await look();
  assert.deepEqual([busy.share, busy.transition, busy.sweep, busy.head], [40, "0s", "sweep 1.2s", "none"]);

  // Back to a measured meter: the page's width and the head return.
  await setup.progress({ step: "install" });
  const measured = await look();
  assert.deepEqual([measured.transition, measured.sweep, measured.head], ["0.09s", "none 0s", "block"]);
  assert.equal(await setup.fill(), 0);
  await setup.finish();
});

test("with reduced motion nothing slides but the window keys", async () => {
  const setup = await browser.open({ webgl: false, reducedMotion: "reduce" });
  await setup.press("Options");
  await setup.press("Install");
  await setup.progress({ step: "check" });
  const durations = await setup.page.evaluate(() => {
    const of = (q, pseudo) => getComputedStyle(document.querySelector(q), pseudo).transitionDuration;
    return { fill: of("#fill"), key: of("#keys .key"), wkey: of(".wkey") };
  });
  assert.deepEqual(durations, { fill: "0s", key: "0s", wkey: "0.14s, 0.14s" });
  const look = await setup.page.evaluate(readLook);
  assert.deepEqual([look.sweep, look.share, look.atLeft], ["none 0s", 40, true]);

  await setup.progress({ step: "done" });
  const knob = await setup.page.evaluate(() => {
    const rail = document.querySelector(".switch i");
    return [getComputedStyle(rail).transitionDuration, getComputedStyle(rail, "::after").transitionDuration];
  });
  assert.deepEqual(knob, ["0s", "0s"]);
  await setup.finish();
});

test("only the bar, the name and the spacer move the window", async () => {
  const setup = await browser.open({ webgl: false });
  const drag = await setup.page.evaluate(() => {
    const marked = [...document.querySelectorAll("*")].filter((e) => e.getAttributeNames().some((n) => n.includes("drag")));
    const at = (q) => {
      const r = document.querySelector(q).getBoundingClientRect();
      const hit = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);
      return hit.getAttribute("data-velto-drag-region") === "" ? hit.className.baseVal ?? hit.className : null;
    };
    return {
      marked: marked.map((e) => `${e.className} ${e.getAttributeNames().filter((n) => n.includes("drag"))}=${e.getAttribute("data-velto-drag-region")}`),
      mark: at(".mark"),
      name: at(".name"),
      minimise: at("#minimise"),
      close: at("#close"),
      key: at("#keys .key"),
      foot: at("#sub"),
    };
  });
  assert.deepEqual(drag, {
    marked: ["bar data-velto-drag-region=", "name data-velto-drag-region=", "grow data-velto-drag-region="],
    mark: "bar",
    name: "name",
    minimise: null,
    close: null,
    key: null,
    foot: null,
  });
  await setup.finish();
});
