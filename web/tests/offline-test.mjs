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
import { acceptConsent, GamePage, newBlocks, openBrowser, pickUp, reachStandardGame } from './game-page.mjs';

const NEEDS_CONNECTION = /could not load grainfall\.data\. It needs a connection/;

// The build the page runs and the builds the browser keeps.
const pageBuild = (game) => game.page.evaluate(() => document.querySelector('meta[name="grainfall-build"]').content);
const cacheNames = (game) => game.page.evaluate(() => caches.keys());
const cachedFiles = (game, build) =>
  game.page.evaluate(async (name) => (await (await caches.open(name)).keys()).map((r) => new URL(r.url).pathname.slice(1)).sort(), 'grainfall-' + build);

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
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}: caches ${JSON.stringify(await cacheNames(game))}`);
    await game.page.waitForTimeout(100);
  }
}

// A board origin where every cell of `cells` ([x, y], y up) lands on an empty slot.
function freeOrigin(board, cells) {
  for (let y = 0; y < 9; ++y)
    for (let x = 0; x < 9; ++x)
      if (cells.every(([dx, dy]) => x + dx >= 0 && x + dx < 9 && y + dy >= 0 && y + dy < 9 && board[8 - (y + dy)][x + dx] === '.'))
        return [x, y];
  return null;
}

// Drags the first playable tray piece onto the first place it fits and waits for the move.
async function playMove(game) {
  const s = await game.waitFor('a piece to play', (s) => s.game && s.game.state === 'Active' && s.game.tray.some((p) => p && !p.locked));
  const g = s.game;
  const slot = g.tray.findIndex((p) => p && !p.locked);
  const origin = freeOrigin(g.board, g.tray[slot].cells);
  assert.ok(origin, 'room on the board: ' + JSON.stringify(g.board));
  const held = await pickUp(game, s, slot);
  const from = g.trayPiecePixels[slot];
  const centre = g.boardSlotPixels[origin[0] + origin[1] * 9];
  await game.mouseMove(held, [centre[0] + held[0] - from[0], centre[1] + held[1] - from[1]], 30);
  await game.page.waitForTimeout(400);
  await game.mouseUp();
  const after = await game.waitFor('the move to be taken', (n) => !n.game.dragging && n.game.undoFrames > g.undoFrames);
  const expected = g.tray[slot].cells.map(([x, y]) => [origin[0] + x, origin[1] + y]).sort((a, b) => a[0] - b[0] || a[1] - b[1]);
  assert.deepEqual(newBlocks(g.board, after.game.board), expected, 'the piece landed where it was dropped');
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
  await reachStandardGame(game);
  const files = await waitForCache(game, buildA, 'the first visit to be cached');
  assert.deepEqual(await cachedFiles(game, buildA), [
    'grainfall.data', 'grainfall.js', 'grainfall.wasm', 'icons/icon-180.png', 'icons/icon-192.png', 'icons/icon-32.png',
    'icons/icon-512.png', 'icons/icon-maskable-512.png', 'index.html', 'manifest.webmanifest',
  ]);
  const cachedMs = await game.load(); // the worker now in charge

  // No server: the page loads from the cache, resumes the game and plays a move.
  await server.close();
  const offlineMs = await game.load();
  figures.push(
    `load to first frame: first visit from the server ${coldMs.toFixed(0)} ms; from the cache ${cachedMs.toFixed(0)} ms, ` +
      `with the server stopped ${offlineMs.toFixed(0)} ms (${files} files cached)`,
  );
  await playMove(game);
  assert.deepEqual(game.pageErrors, []);

  // A damaged cache: a file gone while offline is explained (never a blank page); with the
  // server back it is fetched again, into the cache, and the game plays.
  const dropData = () => game.page.evaluate(async (name) => (await caches.open(name)).delete('grainfall.data'), 'grainfall-' + buildA);
  assert.equal(await dropData(), true);
  await game.page.goto(game.url);
  await game.page.waitForFunction((re) => new RegExp(re).test(document.getElementById('status').textContent), NEEDS_CONNECTION.source, { timeout: 20000 });
  assert.equal(await game.page.evaluate(() => getComputedStyle(document.getElementById('loading')).display), 'flex');
  server = await startServer({ dir: live, port });
  await game.page.locator('#loading').click();
  await game.page.waitForFunction(() => window.grainfallFirstFrameAt !== undefined, null, { timeout: 30000 });
  assert.ok((await cachedFiles(game, buildA)).includes('grainfall.data'), 'the missing file is cached again');
  // The one error of the damaged load: the loader's report of the file it could not have.
  assert.equal(game.pageErrors.length, 1, game.pageErrors.join('\n'));
  assert.match(game.pageErrors[0], /Service Unavailable : .*\/grainfall\.data\?build=/);
  game.pageErrors.length = 0;
  await playMove(game);

  // A new build on the server: it installs in the background while the old one plays on, takes
  // over, and the next load runs it, every file of it.
  appendFileSync(join(live, 'grainfall.js'), '\n// another build\n');
  const buildB = stamp(live);
  assert.notEqual(buildB, buildA);
  await game.page.evaluate(async () => (await navigator.serviceWorker.getRegistration()).update());
  await waitForCache(game, buildB, 'the new build to take over');
  assert.equal(await pageBuild(game), buildA, 'the open page keeps running its own build');
  await game.load();
  assert.equal(await pageBuild(game), buildB);
  const loaded = await game.page.evaluate(() =>
    performance.getEntriesByType('resource').map((e) => new URL(e.name)).filter((u) => /^\/grainfall\./.test(u.pathname)).map((u) => u.pathname + u.search),
  );
  assert.deepEqual(loaded.sort(), ['/grainfall.data', '/grainfall.js', '/grainfall.wasm'].map((f) => `${f}?build=${buildB}`));
  assert.equal((await game.waitFor('the game resumed', (s) => s.game && s.game.state === 'Active')).game.mode, 'Standard');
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
