// The background star: a cloud of glowing points shaped like a puffed
// five-pointed star, drawn with WebGL 1. The page only sets its hue (how far
// the install has come) and its energy (how lively it moves).
var VeltoStar = (function () {
  "use strict";

  const COUNT = 15000;
  const HALO_SHARE = 0.15;
  const FOV = (34 * Math.PI) / 180;
  const CAMERA = [0, 0.1, 6.4];
  const LIFT = 0.42;
  const NEAR = 0.1;
  const FAR = 50;

  // Tips at radius 1 and inner corners at 0.5, starting straight up.
  const STAR = [];
  for (let i = 0; i < 10; i++) {
    const angle = Math.PI / 2 + (i * Math.PI) / 5;
    const radius = i % 2 === 0 ? 1 : 0.5;
    STAR.push({ x: Math.cos(angle) * radius, y: Math.sin(angle) * radius });
  }

  const VERTEX = `
precision highp float;
attribute vec4 aSpot;
uniform mat4 uProjection;
uniform mat4 uView;
uniform float uTime;
uniform float uEnergy;
uniform float uHue;
uniform float uScale;
varying vec3 vColor;
varying float vAlpha;

vec3 hash3(vec3 p) {
  vec3 q = vec3(dot(p, vec3(127.1, 311.7, 74.7)),
                dot(p, vec3(269.5, 183.3, 246.1)),
                dot(p, vec3(113.5, 271.9, 124.6)));
  return fract(sin(q) * 43758.5453) * 2.0 - 1.0;
}

float corner(vec3 i, vec3 f, vec3 offset) {
  return dot(hash3(i + offset), f - offset);
}

float noise(vec3 p) {
  vec3 i = floor(p);
  vec3 f = fract(p);
  vec3 u = f * f * (3.0 - 2.0 * f);
  return mix(
    mix(mix(corner(i, f, vec3(0.0, 0.0, 0.0)), corner(i, f, vec3(1.0, 0.0, 0.0)), u.x),
        mix(corner(i, f, vec3(0.0, 1.0, 0.0)), corner(i, f, vec3(1.0, 1.0, 0.0)), u.x), u.y),
    mix(mix(corner(i, f, vec3(0.0, 0.0, 1.0)), corner(i, f, vec3(1.0, 0.0, 1.0)), u.x),
        mix(corner(i, f, vec3(0.0, 1.0, 1.0)), corner(i, f, vec3(1.0, 1.0, 1.0)), u.x), u.y),
    u.z);
}

void main() {
  vec3 s = aSpot.xyz;
  float seed = aSpot.w;
  float t = uTime;
  vec3 dir = normalize(s + vec3(0.0, 0.0, 0.0001));
  float wave = noise(1.6 * dir + vec3(0.0, 0.35 * t, 0.2 * t));
  float ripple = noise(4.0 * dir - vec3(0.5 * t));
  vec3 place = vec3(1.12 * s.x, 1.12 * s.y, s.z) + dir * (wave * 0.22 * uEnergy + ripple * 0.04);
  vec4 seen = uView * vec4(place, 1.0);
  gl_Position = uProjection * seen;
  float sparkle = seed > 0.985 ? 2.6 : 1.0;
  gl_PointSize = min(30.0 * uScale * (0.35 + 0.55 * seed) * sparkle * 1.35 / (-seen.z), 5.0 * uScale);
  float shade = clamp(noise(1.3 * place + vec3(0.22 * t, -0.18 * t, 0.15 * t)) * 0.9 + 0.5 + (seed - 0.5) * 0.3, 0.0, 1.0);
  vec3 early = mix(vec3(0.16, 0.27, 0.95), vec3(0.43, 0.525, 1.0), shade);
  vec3 late = mix(vec3(0.36, 0.46, 1.0), vec3(0.82, 0.86, 1.0), shade);
  vColor = mix(mix(early, late, uHue), vec3(1.0, 0.72, 0.32), smoothstep(0.72, 0.98, shade) * uHue * 0.6);
  vAlpha = 0.95 * (0.55 + 0.45 * sin(t * (1.2 + 2.5 * seed) + 40.0 * seed));
}
`;

  const FRAGMENT = `
precision mediump float;
varying vec3 vColor;
varying float vAlpha;

void main() {
  float r = length(gl_PointCoord - vec2(0.5));
  float s = clamp(1.0 - 2.0 * r, 0.0, 1.0);
  float glow = s * s * (3.0 - 2.0 * s);
  float a = pow(glow, 2.2) * vAlpha;
  if (a < 0.003) discard;
  gl_FragColor = vec4(vColor * a, a);
}
`;

  const random = Math.random;

  // Even-odd crossing test over the ten edges.
  function insideStar(x, y) {
    let inside = false;
    for (let i = 0; i < 10; i++) {
      const a = STAR[i];
      const b = STAR[i === 0 ? 9 : i - 1];
      if (a.y > y !== b.y > y && x < a.x + ((b.x - a.x) * (y - a.y)) / (b.y - a.y)) inside = !inside;
    }
    return inside;
  }

  function pointInStar() {
    for (;;) {
      const x = 2 * random() - 1;
      const y = 2 * random() - 1;
      if (insideStar(x, y)) return [x, y];
    }
  }

  function gauss() {
    return (random() + random() + random() - 1.5) / 1.5;
  }

  // A flat scatter just outside and across the outline.
  function haloSpot() {
    const [x, y] = pointInStar();
    const grow = 1.08 + 0.5 * random();
    return [x * grow, y * grow, 0];
  }

  // A point on the front or back face of a cushion, pushed out toward the outline.
  function shellSpot() {
    let [x, y] = pointInStar();
    const soft = 1 + 0.05 * gauss();
    x *= soft;
    y *= soft;
    const angle = Math.atan2(x, y);
    const reach = 0.5 + 0.5 * Math.pow(0.5 + 0.5 * Math.cos(5 * angle), 1.6);
    const share = Math.min(1, Math.hypot(x, y) / Math.max(reach, 0.001));
    const push = share > 0 ? Math.pow(share, 0.4) / share : 1;
    x *= push;
    y *= push;
    const puff = Math.sqrt(Math.max(0, 1 - Math.min(1, share * push) ** 2));
    const side = random() < 0.5 ? -1 : 1;
    return [x, y, side * puff * 0.55 * (0.85 + 0.15 * random())];
  }

  function particles() {
    const data = new Float32Array(COUNT * 4);
    for (let i = 0; i < COUNT; i++) {
      const spot = random() < HALO_SHARE ? haloSpot() : shellSpot();
      data.set([spot[0], spot[1], spot[2], random()], i * 4);
    }
    return data;
  }

  // 4 x 4 matrices, column-major.
  function multiply(a, b) {
    const out = new Float32Array(16);
    for (let col = 0; col < 4; col++) {
      for (let row = 0; row < 4; row++) {
        let sum = 0;
        for (let k = 0; k < 4; k++) sum += a[k * 4 + row] * b[col * 4 + k];
        out[col * 4 + row] = sum;
      }
    }
    return out;
  }

  function translate(x, y, z) {
    return [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1];
  }

  function perspective(aspect) {
    const f = 1 / Math.tan(FOV / 2);
    return new Float32Array([
      f / aspect, 0, 0, 0,
      0, f, 0, 0,
      0, 0, (FAR + NEAR) / (NEAR - FAR), -1,
      0, 0, (2 * FAR * NEAR) / (NEAR - FAR), 0,
    ]);
  }

  function view(yaw, pitch) {
    const cy = Math.cos(yaw);
    const sy = Math.sin(yaw);
    const cx = Math.cos(pitch);
    const sx = Math.sin(pitch);
    const turnY = [cy, 0, -sy, 0, 0, 1, 0, 0, sy, 0, cy, 0, 0, 0, 0, 1];
    const turnX = [1, 0, 0, 0, 0, cx, sx, 0, 0, -sx, cx, 0, 0, 0, 0, 1];
    const camera = translate(-CAMERA[0], -CAMERA[1], -CAMERA[2]);
    return multiply(multiply(multiply(camera, translate(0, LIFT, 0)), turnX), turnY);
  }

  function compile(gl, type, source) {
    const shader = gl.createShader(type);
    gl.shaderSource(shader, source);
    gl.compileShader(shader);
    if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) {
      throw new Error(gl.getShaderInfoLog(shader) || "shader failed");
    }
    return shader;
  }

  function link(gl, vertex, fragment) {
    const program = gl.createProgram();
    gl.attachShader(program, vertex);
    gl.attachShader(program, fragment);
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) {
      throw new Error(gl.getProgramInfoLog(program) || "link failed");
    }
    return program;
  }

  function start(canvas, options) {
    const still = Boolean(options && options.still);
    const gl = canvas.getContext("webgl", { alpha: true, premultipliedAlpha: true, antialias: true });
    if (!gl) return null;

    const program = link(gl, compile(gl, gl.VERTEX_SHADER, VERTEX), compile(gl, gl.FRAGMENT_SHADER, FRAGMENT));
    gl.useProgram(program);

    gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
    gl.bufferData(gl.ARRAY_BUFFER, particles(), gl.STATIC_DRAW);
    const spot = gl.getAttribLocation(program, "aSpot");
    gl.enableVertexAttribArray(spot);
    gl.vertexAttribPointer(spot, 4, gl.FLOAT, false, 0, 0);

    const uniform = (name) => gl.getUniformLocation(program, name);
    const uProjection = uniform("uProjection");
    const uView = uniform("uView");
    const uTime = uniform("uTime");
    const uEnergy = uniform("uEnergy");
    const uHue = uniform("uHue");
    const uScale = uniform("uScale");

    // Additive: overlapping points add up and the page shows through.
    gl.disable(gl.DEPTH_TEST);
    gl.enable(gl.BLEND);
    gl.blendFunc(gl.ONE, gl.ONE);
    gl.clearColor(0, 0, 0, 0);

    const wanted = { hue: 0, energy: 0.9 };
    const shown = { hue: 0, energy: 0.9, yaw: 0 };
    let lastTime = 0;
    let frame = 0;

    function fit() {
      const ratio = Math.min(2, window.devicePixelRatio || 1);
      const width = Math.round(canvas.clientWidth * ratio);
      const height = Math.round(canvas.clientHeight * ratio);
      if (canvas.width !== width) canvas.width = width;
      if (canvas.height !== height) canvas.height = height;
      gl.viewport(0, 0, width, height);
      gl.uniformMatrix4fv(uProjection, false, perspective(width / Math.max(height, 1)));
      gl.uniform1f(uScale, (ratio * canvas.clientHeight) / 400);
    }

    // The step is capped so that a long pause never makes the values jump.
    function draw(time) {
      const t = time / 1000;
      const step = Math.min(0.05, Math.max(0, t - lastTime));
      lastTime = t;
      shown.hue += (wanted.hue - shown.hue) * Math.min(1, 3 * step);
      shown.energy += (wanted.energy - shown.energy) * Math.min(1, 2 * step);
      const targetYaw = Math.sin(0.35 * t) * (0.35 - 0.2 * shown.hue);
      shown.yaw += (targetYaw - shown.yaw) * Math.min(1, 2 * step);
      const pitch = Math.sin(0.4 * t) * 0.05;
      gl.uniformMatrix4fv(uView, false, view(shown.yaw, pitch));
      gl.uniform1f(uTime, t);
      gl.uniform1f(uEnergy, shown.energy);
      gl.uniform1f(uHue, shown.hue);
      gl.clear(gl.COLOR_BUFFER_BIT);
      gl.drawArrays(gl.POINTS, 0, COUNT);
    }

    function loop(time) {
      draw(time);
      frame = requestAnimationFrame(loop);
    }

    // A still star is drawn only on demand, always at the same moment.
    function resume() {
      if (frame) cancelAnimationFrame(frame);
      frame = 0;
      if (still) {
        shown.hue = wanted.hue;
        shown.energy = wanted.energy;
        draw(2000);
      } else if (!document.hidden) {
        frame = requestAnimationFrame(loop);
      }
    }

    fit();
    window.addEventListener("resize", () => {
      fit();
      resume();
    });
    document.addEventListener("visibilitychange", resume);
    resume();

    return {
      set(next) {
        if (next.hue !== undefined) wanted.hue = next.hue;
        if (next.energy !== undefined) wanted.energy = next.energy;
        if (still) resume();
      },
    };
  }

  return { start };
})();
