// The web build as an offline game, in the system's Chromium (headless): a first visit from the
// server, then the server stopped and the page reloaded and played from the service worker's
// cache; a damaged cache (a file missing) fetched again, or explained without a network; and a new
// build served, taken in the background and run after a reload, never mixed with the old one.
//   node web/tests/offline-test.mjs [build dir, default build/web]
// Prints the load times from the server and from the cache.
import assert from 'node:assert/strict';
import { cpSync, mkdtempSync, appendFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { startServer } from '../serve.mjs';
import { stamp } from '../shell/stamp.mjs';
import { acceptConsent, GamePage, openBrowser, playTutorialStage } from './game-page.mjs';

// Files dropped from the cache with no server, and what the page says then.
const DAMAGE = [
  { file: 'grainfall.data', says: /could not load grainfall\.data\. It needs a connection to load again/ },
  { file: 'index.html', says: /needs a connection to load\. Connect to the internet, then tap to try again/ },
];

// The build the page runs and the builds the browser keeps.
const pageBuild = (game) => game.page.evaluate(() => document.querySelector('meta[name="grainfall-build"]').content);
const cacheNames = (game) => game.page.evaluate(() => caches.keys());
const cachedFiles = (game, build) =>
  game.page.evaluate(async (name) => (await (await caches.open(name)).keys()).map((r) => new URL(r.url).pathname.slice(1)).sort(), 'grainfall-' + build);

// The registration's workers ("active=activated waiting=installed installing=none") and whether one
// controls the page.
const workerStates = (game) =>
  game.page.evaluate(async () => {
    const reg = await navigator.serviceWorker.getRegistration();
    if (!reg) return 'none registered';
    const state = (w) => (w ? w.state : 'none');
    return `active=${state(reg.active)} waiting=${state(reg.waiting)} installing=${state(reg.installing)} controlled=${!!navigator.serviceWorker.controller}`;
  });

// Waits until the browser holds exactly `build`'s cache, complete, and a worker of that build is active.
async function waitForCache(game, build, what) {
  const end = Date.now() + 30000;
  for (;;) {
    const ready = await game.page.evaluate(async (name) => {
      const reg = await navigator.serviceWorker.getRegistration();
      const names = await caches.keys();
      if (!reg || !reg.active || reg.installing || reg.waiting || names.length !== 1 || names[0] !== name) return false;
      return (await (await caches.open(name)).keys()).length;
    }, 'grainfall-' + build);
    if (ready) return ready;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}: caches ${JSON.stringify(await cacheNames(game))}, workers ${await workerStates(game)}`);
    await game.page.waitForTimeout(100);
  }
}

const source = resolve(process.argv[2] || 'build/web');
// The server's files, a copy of the build so that a new build can be put in their place.
const live = mkdtempSync(join(tmpdir(), 'grainfall-offline-'));
cpSync(source, live, { recursive: true });
let server = await startServer({ dir: live, port: 0 });
const { port, url } = server;
const browser = await openBrowser();
const figures = [];
let failed = false;
try {
  const game = new GamePage(browser.context.pages()[0], url + '?seed=7');
  const coldMs = await game.load();
  const buildA = await pageBuild(game);
  await acceptConsent(game);
  const files = await waitForCache(game, buildA, 'the first visit to be cached');
  assert.deepEqual(await cachedFiles(game, buildA), [
    'grainfall.data', 'grainfall.js', 'grainfall.wasm', 'icons/icon-180.png', 'icons/icon-192.png', 'icons/icon-32.png',
    'icons/icon-512.png', 'icons/icon-maskable-512.png', 'index.html', 'manifest.webmanifest',
  ]);
  const cachedMs = await game.load(); // the worker now in charge

  // No server: the page loads from the cache and plays a move.
  await server.close();
  const offlineMs = await game.load();
  figures.push(
    `load to first frame: first visit from the server ${coldMs.toFixed(0)} ms; from the cache ${cachedMs.toFixed(0)} ms, ` +
      `with the server stopped ${offlineMs.toFixed(0)} ms (${files} files cached)`,
  );
  // The first game's tutorial goes on: a piece dragged onto the board and taken.
  await game.waitFor('the tutorial', (s) => s.game && s.game.state === 'Tutorial' && s.tutorial && s.tutorial.targetSlots.length && s.game.trayPiecePixels[1]);
  assert.ok(await playTutorialStage(game), 'a move from the cache: ' + JSON.stringify(await game.state()).slice(0, 3000));
  assert.deepEqual(game.pageErrors, []);

  // A damaged cache: a file gone while offline is explained, never a blank page; with the
  // server back a tap fetches it again, into the cache, and the game loads.
  for (const { file, says } of DAMAGE) {
    const dropped = await game.page.evaluate(async ([name, f]) => (await caches.open(name)).delete(f), ['grainfall-' + buildA, file]);
    assert.equal(dropped, true, file);
    await game.page.goto(game.url);
    await game.page.waitForFunction((re) => new RegExp(re).test(document.getElementById('status').textContent), says.source, { timeout: 20000 });
    assert.ok(await game.page.locator('#status').isVisible(), `the page says why it cannot load without ${file}`);
  }
  server = await startServer({ dir: live, port });
  await game.page.locator('#status').click();
  await game.page.waitForFunction(() => window.grainfallFirstFrameAt !== undefined, null, { timeout: 30000 });
  const mended = await cachedFiles(game, buildA);
  for (const { file } of DAMAGE) assert.ok(mended.includes(file), `${file} is cached again`);
  // The one error of the damaged load: the loader's report of the file it could not have.
  assert.equal(game.pageErrors.length, 1, game.pageErrors.join('\n'));
  assert.match(game.pageErrors[0], /Service Unavailable : .*\/grainfall\.data\?build=/);
  game.pageErrors.length = 0;

  // A new build on the server: it installs in the background while the old one plays on, takes
  // over, and the next load runs it, every file of it.
  appendFileSync(join(live, 'grainfall.js'), '\n// another build\n');
  const buildB = stamp(live);
  assert.notEqual(buildB, buildA);
  await game.page.evaluate(async () => (await navigator.serviceWorker.getRegistration()).update());
  try {
    await waitForCache(game, buildB, 'the new build to take over');
    assert.equal(await pageBuild(game), buildA, 'the open page keeps running its own build');
  } catch (e) {
    // Chromium holds a waiting worker that was asked to take over while the old one still has an
    // event in hand (seen now and then on a fast machine; the browser's own delay, not the page's).
    // Only that case goes on: the new build is installed and waiting, the page asked, and leaving
    // the old page (as a player closing the tab) must let it take over.
    if (!/waiting=installed installing=none controlled=true/.test(String(e.message))) throw e;
    assert.equal(await pageBuild(game), buildA, 'the open page keeps running its own build');
    console.log(`# the new build waited for the old page to go: ${e.message}`);
    await game.page.goto(new URL('not-part-of-the-game', game.url).href);
    await waitForCache(game, buildB, 'the new build to take over once the old page is gone');
  }
  await game.load();
  assert.equal(await pageBuild(game), buildB);
  const loaded = await game.page.evaluate(() =>
    performance.getEntriesByType('resource').map((e) => new URL(e.name)).filter((u) => /^\/grainfall\./.test(u.pathname)).map((u) => u.pathname + u.search),
  );
  assert.deepEqual(loaded.sort(), ['/grainfall.data', '/grainfall.js', '/grainfall.wasm'].map((f) => `${f}?build=${buildB}`));
  assert.deepEqual(game.pageErrors, []);
  console.log('ok - the page plays from the cache with no server, mends a damaged cache and takes a new build after a reload');
} catch (e) {
  failed = true;
  console.log(`not ok - offline play\n  ${String(e.stack || e).replace(/\n/g, '\n  ')}`);
} finally {
  await browser.close();
  await server.close();
  rmSync(live, { recursive: true, force: true });
}
for (const f of figures) console.log(`# ${f}`);
process.exit(failed ? 1 : 0);
