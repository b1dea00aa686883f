// Where a cold first frame of the web build goes: one fresh browser per load, Chromium's sampling
// profiler running from the document's start to the first frame, and the page's own milestones
// (files fetched, module compiled, runtime up, WebGL context made). Prints the milestones and the
// functions that took the most time, with their callees (inclusive) and alone (self); a build with
// function names (-DGRAINFALL_WEB_PROFILING=ON) gives readable ones.
//   node web/bench/first-frame-parts.mjs [--dir build/web] [--loads N] [--top N] [--profile FILE]
import { writeFileSync } from 'node:fs';
import { join, dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { openBrowser } from '../tests/game-page.mjs';
import { startServer } from '../serve.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const option = (name, fallback) => {
  const i = process.argv.indexOf(name);
  return i > 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
};
const dir = resolve(option('--dir', join(here, '..', '..', 'build', 'web')));
const loads = Number(option('--loads', '3'));
// --top 0: milestones only, without the profiler's overhead.
const top = Number(option('--top', '25'));
const profileFile = option('--profile', '');

// Runs in the page before its own scripts: timestamps of the loader's steps, measured at the calls
// the emscripten loader makes.
function instrument() {
  // Samples from the document's start to the first frame: the profile ends in the first frame's hook.
  console.profile('first frame');
  const marks = {};
  const mark = (name, t = performance.now()) => {
    if (!(name in marks)) marks[name] = t;
  };
  window.grainfallMarks = marks;
  const timed = (obj, key, name) => {
    const f = obj[key];
    if (typeof f !== 'function') return;
    obj[key] = function (...args) {
      const t0 = performance.now();
      const r = f.apply(this, args);
      if (r && typeof r.then === 'function') {
        mark(name + ' start', t0);
        r.then(() => mark(name + ' done'), () => mark(name + ' failed'));
      } else {
        mark(name + ' start', t0);
        mark(name + ' done');
      }
      return r;
    };
  };
  timed(WebAssembly, 'instantiateStreaming', 'wasm instantiateStreaming');
  timed(WebAssembly, 'instantiate', 'wasm instantiate');
  timed(WebAssembly, 'compile', 'wasm compile');
  timed(WebAssembly, 'compileStreaming', 'wasm compileStreaming');
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (type, attrs) {
    const t0 = performance.now();
    const ctx = getContext.call(this, type, attrs);
    if (/webgl/.test(type) && !('webgl context start' in marks)) {
      mark('webgl context start', t0);
      mark('webgl context done');
      marks.webglAttributes = JSON.stringify(attrs || {});
    }
    return ctx;
  };
  let module;
  Object.defineProperty(window, 'Module', {
    configurable: true,
    get: () => module,
    set(m) {
      module = m;
      const instantiate = m.instantiateWasm;
      if (instantiate)
        m.instantiateWasm = function () {
          mark('loader asks for the module');
          return instantiate.apply(this, arguments);
        };
      const pre = [].concat(m.preRun || []);
      m.preRun = [() => mark('preRun'), ...pre];
      const init = m.onRuntimeInitialized;
      m.onRuntimeInitialized = function () {
        mark('runtime initialized');
        if (init) init.apply(this, arguments);
      };
      const first = m.onGrainfallFirstFrame;
      m.onGrainfallFirstFrame = function () {
        mark('first frame');
        console.profileEnd('first frame');
        if (first) first.apply(this, arguments);
      };
    },
  });
  const raf = window.requestAnimationFrame;
  window.requestAnimationFrame = function (cb) {
    return raf.call(window, (t) => {
      mark('first animation frame');
      cb(t);
    });
  };
}

// Inclusive and self milliseconds per function over the samples of a CPU profile.
function summarize(profile) {
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const parent = new Map();
  for (const n of profile.nodes) for (const c of n.children || []) parent.set(c, n.id);
  const name = (n) => `${n.callFrame.functionName || '(anonymous)'}${n.callFrame.url ? ' ' + n.callFrame.url.replace(/.*\//, '').replace(/\?.*/, '') : ''}`;
  const self = new Map();
  const incl = new Map();
  const samples = profile.samples;
  const deltas = profile.timeDeltas;
  for (let i = 0; i < samples.length; ++i) {
    const ms = (deltas[i + 1] ?? deltas[i]) / 1000;
    let id = samples[i];
    const leaf = name(byId.get(id));
    self.set(leaf, (self.get(leaf) || 0) + ms);
    const seen = new Set();
    while (id !== undefined) {
      const nm = name(byId.get(id));
      if (!seen.has(nm)) {
        seen.add(nm);
        incl.set(nm, (incl.get(nm) || 0) + ms);
      }
      id = parent.get(id);
    }
  }
  const sorted = (m) => [...m.entries()].sort((a, b) => b[1] - a[1]).slice(0, top);
  return { self: sorted(self), incl: sorted(incl) };
}

const server = await startServer({ dir, port: 0 });
try {
  for (let i = 0; i < loads; ++i) {
    const browser = await openBrowser();
    try {
      const page = browser.context.pages()[0] || (await browser.context.newPage());
      await page.addInitScript(instrument);
      let finished = Promise.resolve(null);
      if (top > 0) {
        const cdp = await page.context().newCDPSession(page);
        await cdp.send('Profiler.enable');
        await cdp.send('Profiler.setSamplingInterval', { interval: 100 });
        finished = new Promise((ok) => cdp.once('Profiler.consoleProfileFinished', (e) => ok(e.profile)));
      }
      await page.goto(server.url);
      await page.waitForFunction(() => window.grainfallFirstFrameAt !== undefined, null, { timeout: 60000 });
      const profile = await finished;
      const facts = await page.evaluate(() => ({
        marks: window.grainfallMarks,
        firstFrameAt: window.grainfallFirstFrameAt,
        resources: performance.getEntriesByType('resource').map((r) => ({
          name: r.name.replace(/.*\//, '').replace(/\?.*/, ''),
          start: r.startTime,
          end: r.responseEnd,
          bytes: r.encodedBodySize,
        })),
        nav: (() => {
          const n = performance.getEntriesByType('navigation')[0];
          return n ? { responseEnd: n.responseEnd, domContentLoaded: n.domContentLoadedEventEnd } : null;
        })(),
      }));
      console.log(`load ${i + 1}: first frame at ${facts.firstFrameAt.toFixed(1)} ms`);
      if (facts.nav) console.log(`  page: response ${facts.nav.responseEnd.toFixed(1)}, DOM ready ${facts.nav.domContentLoaded.toFixed(1)}`);
      for (const r of facts.resources)
        console.log(`  fetch ${r.name.padEnd(22)} ${r.start.toFixed(1).padStart(7)} -> ${r.end.toFixed(1).padStart(7)} ms (${r.bytes} bytes)`);
      const marks = Object.entries(facts.marks).filter(([, v]) => typeof v === 'number').sort((a, b) => a[1] - b[1]);
      for (const [k, v] of marks) console.log(`  ${k.padEnd(32)} ${v.toFixed(1).padStart(7)} ms`);
      if (facts.marks.webglAttributes) console.log(`  webgl attributes ${facts.marks.webglAttributes}`);
      if (!profile) continue;
      const { self, incl } = summarize(profile);
      console.log('  inclusive:');
      for (const [k, v] of incl) console.log(`    ${v.toFixed(1).padStart(7)} ms  ${k}`);
      console.log('  self:');
      for (const [k, v] of self) console.log(`    ${v.toFixed(1).padStart(7)} ms  ${k}`);
      if (profileFile) writeFileSync(loads > 1 ? `${profileFile}.${i + 1}` : profileFile, JSON.stringify(profile));
    } finally {
      await browser.close();
    }
  }
} finally {
  await server.close();
}
