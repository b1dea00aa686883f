// The game's analytics in headless Chromium, against the score service (embedded mode, loopback,
// a fresh data directory): the operator's dashboard loads and draws every plot from events sent
// through POST /events, and the browser build keeps its events in the page's storage while the
// service is away, across a reload, until the service has acknowledged them.
//   node web/tests/analytics-test.mjs [web build dir, default build/web] [grainfall-server, default build/release/grainfall-server]
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { startServer } from '../serve.mjs';
import { GamePage, openBrowser } from './game-page.mjs';

const started = Date.now();
const webDir = resolve(process.argv[2] || 'build/web');
const binary = resolve(process.argv[3] || 'build/release/grainfall-server');
const dataDir = mkdtempSync(join(tmpdir(), 'grainfall-dashboard-'));
const DAY = 86400000;
const day0 = Date.UTC(2027, 2, 14, 10);

// Starts the service and resolves its address from the line it prints once it listens.
function startService(extra) {
  const child = spawn(binary, ['--listen', '127.0.0.1:0', '--data-dir', dataDir, ...extra], { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((done, fail) => {
    const timer = setTimeout(() => fail(new Error('grainfall-server did not start within 10 s')), 10000);
    let out = '';
    child.on('error', fail);
    child.on('exit', (code) => fail(new Error(`grainfall-server exited with ${code} before listening`)));
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const m = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(out);
      if (!m) return;
      clearTimeout(timer);
      child.removeAllListeners('exit');
      done({ child, url: m[1] });
    });
  });
}

// The rows one install's game sends: the install, a D1 for some, finished games, rate-us taps.
function eventsOf(install, { d1, games, taps }) {
  const events = [];
  const add = (route, name, time, parameters = {}, value = 0) =>
    events.push({ seq: events.length + 1, time_ms: time, route, name, value, parameters });
  add('social', 'installs', day0);
  add('attribution', 'installs', day0);
  if (d1) add('social', 'D1', day0 + DAY);
  for (const [i, mode] of games.entries())
    add('social', `finished_game_${i + 1}`, day0 + i * 60000, { af_content_id: `gamemode_${mode}`, af_score: String(100 * i) });
  for (let i = 0; i < taps; ++i) events.push({ seq: events.length + 1, time_ms: day0 + DAY, route: 'cloud', name: 'session_time', parameters: {} });
  return { install, events };
}

// In front of the service for the page: answers 503 to everything while `down`, else passes the
// request on. Counts the uploads it saw either way.
function startGate(serviceUrl, origin) {
  const gate = { down: true, uploads: 0, refused: 0 };
  const cors = { 'Access-Control-Allow-Origin': origin, 'Access-Control-Allow-Headers': 'Authorization, Content-Type',
                 'Access-Control-Allow-Methods': 'GET, POST, PUT, OPTIONS' };
  const server = createServer(async (req, res) => {
    const chunks = [];
    for await (const c of req) chunks.push(c);
    if (req.method === 'OPTIONS') return res.writeHead(204, cors).end();
    if (req.url.startsWith('/events')) ++gate.uploads;
    if (gate.down) {
      if (req.url.startsWith('/events')) ++gate.refused;
      return res.writeHead(503, { ...cors, 'Content-Type': 'application/json' }).end('{"error":"down for the test"}');
    }
    try {
      const r = await fetch(serviceUrl + req.url, {
        method: req.method,
        headers: { 'Content-Type': req.headers['content-type'] || 'application/json' },
        body: req.method === 'GET' ? undefined : Buffer.concat(chunks),
        signal: AbortSignal.timeout(5000),
      });
      res.writeHead(r.status, { ...cors, 'Content-Type': r.headers.get('content-type') || 'application/json' }).end(await r.text());
    } catch (e) {
      res.writeHead(502, cors).end(String(e));
    }
  });
  return new Promise((done) =>
    server.listen(0, '127.0.0.1', () => {
      gate.url = `http://127.0.0.1:${server.address().port}`;
      gate.close = () => new Promise((closed) => server.close(closed));
      done(gate);
    }),
  );
}

// The plots of the dashboard page as the browser lays them out.
async function readPlots(page) {
  return page.$$eval('svg.plot', (svgs) =>
    svgs.map((svg) => {
      const box = svg.getBoundingClientRect();
      return {
        id: svg.id,
        points: Number(svg.dataset.points),
        drawn: box.width > 0 && box.height > 0,
        bars: [...svg.querySelectorAll('rect.bar')].map((r) => [r.dataset.label, Number(r.dataset.value), r.getBoundingClientRect().height]),
      };
    }),
  );
}
const valuesOf = (plot) => Object.fromEntries(plot.bars.map(([label, value]) => [label, value]));

const tests = [];
const test = (name, fn) => tests.push({ name, fn });

test('the dashboard loads in Chromium and plots the seeded events', async ({ url }) => {
  const batches = [
    eventsOf('install-a', { d1: true, games: ['Standard', 'Timed', 'Standard'], taps: 1 }),
    eventsOf('install-b', { d1: false, games: ['Relaxing'], taps: 2 }),
  ];
  for (const batch of batches) {
    const r = await fetch(url + '/events', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(batch),
      signal: AbortSignal.timeout(5000),
    });
    const text = await r.text();
    assert.equal(r.status, 200, text);
    assert.equal(JSON.parse(text).accepted, batch.events.length);
  }
  const browser = await openBrowser({ viewport: { width: 1000, height: 900 }, isMobile: false, hasTouch: false, deviceScaleFactor: 1 });
  try {
    const page = (await browser.context.pages())[0];
    const pageErrors = [];
    page.on('pageerror', (e) => pageErrors.push(String(e)));
    const response = await page.goto(url + '/dashboard', { timeout: 10000 });
    assert.equal(response.status(), 200);
    assert.equal(await page.title(), 'Grainfall dashboard');
    // Each plot drawn on the page (a real box), with its bars and their values.
    const plots = await readPlots(page);
    const byId = Object.fromEntries(plots.map((p) => [p.id, p]));
    assert.deepEqual(Object.keys(byId).sort(), ['finished', 'installs', 'rateus', 'retention']);
    for (const p of plots) {
      assert.ok(p.drawn, `${p.id} is drawn`);
      assert.ok(p.points > 0 && p.bars.length === p.points, `${p.id} has data: ${JSON.stringify(p)}`);
      assert.ok(p.bars.some(([, , height]) => height > 0), `${p.id} shows a bar`);
    }
    assert.deepEqual(valuesOf(byId.installs), { '2027-03-14': 2 });
    assert.deepEqual(valuesOf(byId.finished), { Relaxing: 1, Standard: 2, Timed: 1 });
    assert.deepEqual(valuesOf(byId.rateus), { '2027-03-15': 3 });
    assert.deepEqual(valuesOf(byId.retention), { 'all D1': 50, 'all D7': 0, 'all D30': 0 });
    assert.deepEqual(pageErrors, []);
  } finally {
    await browser.close();
  }
});

test("the browser keeps its events across a reload while the service is away, and sends them once it is back", async ({ url, pages }) => {
  const gate = await startGate(url, pages.url.replace(/\/$/, ''));
  const browser = await openBrowser();
  try {
    await browser.context.addInitScript((serverUrl) => {
      if (!sessionStorage.getItem('seeded')) {
        localStorage.setItem('grainfall-settings', JSON.stringify({ values: { 'server-url': { s: serverUrl } } }));
        sessionStorage.setItem('seeded', '1');
      }
    }, gate.url);
    const game = await GamePage.open(browser, pages.url + '?seed=3&now=2027-04-02T10:00:00Z');
    // The launch's events (the install among them) are stored, and an upload was refused.
    const s = await game.waitFor('the launch events stored and an upload refused', (s) => s.web.events.stored >= 3 && gate.refused > 0, 20000);
    assert.equal(s.web.events.storage, 'browser');
    const stored = await game.page.evaluate(() => JSON.parse(localStorage.getItem('grainfall-events')));
    assert.ok(stored.events.some((e) => e.name === 'installs' && e.route === 'social'), JSON.stringify(stored).slice(0, 2000));
    const kept = stored.events.length;

    // The service is back; the next visit sends what the last one kept, and keeps nothing after.
    // That visit's own events (the app's activation among them) may be stored a moment before they
    // are sent in turn, so the store and the page's storage are read until both are empty at once.
    gate.down = false;
    await game.load();
    const storedNow = () => game.page.evaluate(() => JSON.parse(localStorage.getItem('grainfall-events')).events);
    let left = null;
    for (const end = Date.now() + 20000; Date.now() < end; await game.page.waitForTimeout(100)) {
      if ((await game.state()).web.events.stored !== 0) continue;
      left = await storedNow();
      if (left.length === 0) break;
    }
    assert.deepEqual(left, [], 'the page keeps no event once the service has them');
    const r = await fetch(url + '/dashboard', { signal: AbortSignal.timeout(5000) });
    const html = await r.text();
    assert.match(html, /data-label="2027-04-02" data-value="1"/, 'the browser\'s install is on the dashboard');
    assert.ok(kept >= 3);
    assert.deepEqual(game.pageErrors, []);
  } finally {
    await browser.close();
    await gate.close();
  }
});

const pages = await startServer({ dir: webDir, port: 0 });
const { child, url } = await startService(['--cors-origin', pages.url.replace(/\/$/, '')]);
let failed = 0;
try {
  for (const t of tests) {
    const began = Date.now();
    try {
      await t.fn({ url, pages });
      console.log(`ok - ${t.name} (${((Date.now() - began) / 1000).toFixed(1)} s)`);
    } catch (e) {
      ++failed;
      console.log(`not ok - ${t.name}\n  ${String(e.stack || e).replace(/\n/g, '\n  ')}`);
    }
  }
} finally {
  child.kill('SIGTERM');
  await pages.close();
  rmSync(dataDir, { recursive: true, force: true });
}
console.log(failed ? `${failed} of ${tests.length} analytics browser tests failed` : `all ${tests.length} analytics browser tests passed (${((Date.now() - started) / 1000).toFixed(1)} s)`);
process.exit(failed ? 1 : 0);
