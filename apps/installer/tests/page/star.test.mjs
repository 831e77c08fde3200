// The star behind the page: drawn with WebGL when it can be, the still
// drawing when it cannot, and following each screen's hue and energy.
import { test } from "node:test";
import assert from "node:assert/strict";
import { pageBrowser } from "./harness.mjs";

const browser = pageBrowser();

// Records what the star hands to WebGL: the last value of every uniform by
// name, every buffer upload and every draw call.
function spyOnWebGL() {
  const names = new WeakMap();
  const gl = { uniforms: {}, uploads: [], draws: [], size: null };
  window.__gl__ = gl;
  const proto = WebGLRenderingContext.prototype;
  const getUniformLocation = proto.getUniformLocation;
  proto.getUniformLocation = function (program, name) {
    const location = getUniformLocation.call(this, program, name);
    names.set(location, name);
    return location;
  };
  const uniform1f = proto.uniform1f;
  proto.uniform1f = function (location, value) {
    gl.uniforms[names.get(location)] = value;
    return uniform1f.call(this, location, value);
  };
  const uniformMatrix4fv = proto.uniformMatrix4fv;
  proto.uniformMatrix4fv = function (location, transpose, value) {
    gl.uniforms[names.get(location)] = [...value];
    return uniformMatrix4fv.call(this, location, transpose, value);
  };
  const bufferData = proto.bufferData;
  proto.bufferData = function (target, data, usage) {
    gl.uploads.push({ bytes: data.byteLength, fixed: usage === this.STATIC_DRAW });
    return bufferData.call(this, target, data, usage);
  };
  const drawArrays = proto.drawArrays;
  proto.drawArrays = function (mode, first, count) {
    gl.draws.push({ points: mode === this.POINTS, count });
    gl.size = [this.canvas.width, this.canvas.height];
    return drawArrays.call(this, mode, first, count);
  };
}

const spied = (options = {}) => ({ ...options, before: (page) => page.addInitScript(spyOnWebGL) });
const readGL = (setup) => setup.page.evaluate(() => window.__gl__);
const round = (x) => Math.round(x * 1000) / 1000;

async function shownStar(setup) {
  return setup.page.evaluate(() => ({
    sky: !document.getElementById("sky").hasAttribute("hidden"),
    still: !document.getElementById("still").hasAttribute("hidden"),
    stillBox: document.getElementById("still").getBoundingClientRect().toJSON(),
  }));
}

test("the star is drawn as a cloud of 15000 points on every frame", async () => {
  const setup = await browser.open(spied());
  await setup.page.waitForFunction(() => window.__gl__.draws.length >= 3);
  await setup.page.evaluate(() => window.dispatchEvent(new Event("resize")));
  await setup.progress({ step: "done" });
  const gl = await readGL(setup);
  assert.ok(gl.draws.every((d) => d.points && d.count === 15000));
  assert.deepEqual(gl.size, [640, 400]);
  // Four floats a point, uploaded once whatever happens later.
  assert.deepEqual(gl.uploads, [{ bytes: 240_000, fixed: true }]);
  const star = await shownStar(setup);
  assert.deepEqual([star.sky, star.still], [true, false]);
  assert.equal(await setup.page.locator("#still").isVisible(), false);
  assert.deepEqual(setup.warnings.filter((w) => w.includes("star")), []);
  await setup.shot("star");
  await setup.finish();
});

test("without a working WebGL the still star stands in", async () => {
  const cases = [
    ["no context", () => {}, null],
    [
      "shader does not compile",
      () => {
        WebGLRenderingContext.prototype.getShaderParameter = () => false;
        WebGLRenderingContext.prototype.getShaderInfoLog = () => "ERROR: 0:3: 'vec5' : no such type";
      },
      "ERROR: 0:3: 'vec5' : no such type",
    ],
    [
      "shader fails without a log",
      () => {
        WebGLRenderingContext.prototype.getShaderParameter = () => false;
        WebGLRenderingContext.prototype.getShaderInfoLog = () => "";
      },
      "shader failed",
    ],
    [
      "program does not link",
      () => {
        WebGLRenderingContext.prototype.getProgramParameter = () => false;
        WebGLRenderingContext.prototype.getProgramInfoLog = () => "";
      },
      "link failed",
    ],
  ];
  for (const [name, breakWebGL, warning] of cases) {
    const setup = await browser.open({
      webgl: warning !== null,
      before: (page) => page.addInitScript(breakWebGL),
    });
    const star = await shownStar(setup);
    assert.deepEqual([star.sky, star.still], [false, true], name);
    // Centred across, at 32 % of the height.
    assert.deepEqual(
      [star.stillBox.x + star.stillBox.width / 2, star.stillBox.y + star.stillBox.height / 2, star.stillBox.width],
      [320, 128, 150],
      name,
    );
    const warned = setup.warnings.filter((w) => w.startsWith("the star could not be drawn"));
    if (warning === null) assert.deepEqual(warned, [], name);
    else assert.ok(warned.length === 1 && warned[0].includes(warning), `${name}: ${warned}`);

    // The page works on without it.
    await setup.press("Install");
    await setup.progress({ step: "download", received: 5_000_000, total: 10_000_000 });
    await setup.progress({ step: "done" });
    assert.equal((await setup.screen()).title, "Velto is ready", name);
    if (warning === null) await setup.shot("still");
    await setup.finish();
  }
});

test("a still star shows each screen's hue and energy at once", async () => {
  const setup = await browser.open(spied({ reducedMotion: "reduce", paused: true }));
  const star = async () => {
    const { uniforms, draws } = await readGL(setup);
    return [round(uniforms.uHue), round(uniforms.uEnergy), uniforms.uTime, draws.length];
  };
  const [, , , first] = await star();
  const { uView } = (await readGL(setup)).uniforms;
  const steps = [
    ["welcome", null, [0, 0.9]],
    ["downloading", () => setup.press("Install"), [0, 1.9]],
    ["half downloaded", () => setup.progress({ step: "download", received: 50, total: 100 }), [0.3, 1.9]],
    ["unknown length keeps the star", () => setup.progress({ step: "download", received: 80, total: null }), [0.3, 1.9]],
    ["checking", () => setup.progress({ step: "check" }), [0.65, 1.3]],
    ["closing", () => setup.progress({ step: "closing" }), [0.65, 1.2]],
    ["installing", () => setup.progress({ step: "install" }), [0.65, 1.4]],
    // The install timer sets only the hue; the energy stays.
    ["installing at 3.6 s", () => setup.page.clock.runFor(3600), [round(0.65 + (1 - Math.exp(-1)) * 0.95 * 0.35), 1.4]],
    ["ready", () => setup.progress({ step: "done" }), [1, 0.7]],
    ["options leaves it", () => setup.progress({ step: "cancelled" }).then(() => setup.press("Options")), [0, 0.9]],
    ["failed", () => setup.progress({ step: "failed", message: "x" }), [0, 0.6]],
  ];
  for (const [name, act, [hue, energy]] of steps) {
    if (act) await act();
    const [shownHue, shownEnergy, time] = await star();
    assert.deepEqual([shownHue, shownEnergy, time], [hue, energy, 2], name);
  }
  // The sway and nod are frozen too, whatever the hue.
  assert.deepEqual((await readGL(setup)).uniforms.uView, uView);
  // Nothing is drawn while nothing changes.
  const [, , , drawn] = await star();
  await setup.page.clock.runFor(5000);
  assert.equal((await star())[3], drawn);
  assert.ok(drawn > first);
  await setup.finish();
});

test("an animated star eases toward its values, never by more than one step", async () => {
  const setup = await browser.open(spied({ paused: true }));
  await setup.progress({ step: "done" });
  // After a minute without frames the first frame still moves only 0.05 s worth.
  await setup.page.clock.fastForward(60_000);
  const { uniforms } = await readGL(setup);
  assert.ok(uniforms.uHue > 0 && uniforms.uHue <= 0.15 + 1e-6, `hue ${uniforms.uHue}`);
  assert.ok(uniforms.uEnergy < 0.9 && uniforms.uEnergy >= 0.9 - 0.2 * 0.1 - 1e-6, `energy ${uniforms.uEnergy}`);
  // Later frames close in on the wanted values.
  await setup.page.clock.runFor(5000);
  const later = (await readGL(setup)).uniforms;
  assert.ok(later.uHue > 0.99 && later.uEnergy < 0.71, `hue ${later.uHue}, energy ${later.uEnergy}`);

  // Resizes and visibility changes restart the loop without adding a second one.
  await setup.page.evaluate(() => {
    for (let i = 0; i < 3; i++) window.dispatchEvent(new Event("resize"));
    for (let i = 0; i < 3; i++) document.dispatchEvent(new Event("visibilitychange"));
  });
  const before = (await readGL(setup)).draws.length;
  await setup.page.clock.runFor(1600);
  const frames = (await readGL(setup)).draws.length - before;
  assert.ok(frames >= 90 && frames <= 101, `${frames} frames in 1.6 s`);
  await setup.finish();
});

test("the drawing buffer follows the pixel ratio, at most 2", async () => {
  const noRatio = () => Object.defineProperty(window, "devicePixelRatio", { get: () => undefined });
  for (const [ratio, size, scale] of [
    [1, [640, 400], 1],
    [3, [1280, 800], 2],
    [undefined, [640, 400], 1],
  ]) {
    const setup = await browser.open({
      deviceScaleFactor: ratio ?? 2,
      before: async (page) => {
        await page.addInitScript(spyOnWebGL);
        if (ratio === undefined) await page.addInitScript(noRatio);
      },
    });
    await setup.page.waitForFunction(() => window.__gl__.draws.length > 0);
    const gl = await readGL(setup);
    assert.deepEqual([gl.size, gl.uniforms.uScale], [size, scale], `ratio ${ratio}`);
    await setup.finish();
  }

  // A canvas with no height is fitted without a division by zero.
  const setup = await browser.open(spied());
  await setup.page.evaluate(() => {
    document.getElementById("sky").style.height = "0px";
    window.dispatchEvent(new Event("resize"));
  });
  const gl = await readGL(setup);
  assert.equal(gl.uniforms.uScale, 0);
  assert.ok(gl.uniforms.uProjection.every(Number.isFinite), String(gl.uniforms.uProjection));
  assert.equal(round(gl.uniforms.uProjection[0] * 640), round(gl.uniforms.uProjection[5]));
  await setup.finish();
});
