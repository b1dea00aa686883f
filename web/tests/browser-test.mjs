// The web build in a real browser (the system's Chromium, headless): a first visit played by touch
// and mouse and resumed after a reload, play without storage, unreadable saved settings, and the
// page's size, visibility and language as the game sees them.
//   node web/tests/browser-test.mjs [build dir, default build/web]
// Prints the page-load and frame-time figures it measures.
import assert from 'node:assert/strict';
import { resolve } from 'node:path';
import { startServer } from '../serve.mjs';
import { acceptConsent, GamePage, newBlocks, openBrowser, pickUp, playTutorialStage, reachStandardGame } from './game-page.mjs';

const LOAD_LIMIT_MS = Number(process.env.GRAINFALL_WEB_LOAD_LIMIT_MS || 1500);
const STORAGE_WARNING = "[warning] Settings: the browser's storage cannot be used";

const tests = [];
const test = (name, fn) => tests.push({ name, fn });
const figures = [];

function errorLines(log) {
  return log.filter((line) => line.startsWith('[error]'));
}

test('a first visit plays a Standard game by touch and mouse; a reload and a lost drawing context resume it', async (url) => {
  const browser = await openBrowser();
  try {
    const game = new GamePage((await browser.context.pages())[0], url + '?seed=7');
    const firstVisitMs = await game.load();

    await acceptConsent(game);
    const start = (await reachStandardGame(game)).game;
    assert.equal(start.mode, 'Standard');
    assert.equal(start.screen, 'In Game');

    const slot = start.tray.findIndex((piece) => piece && !piece.locked);
    assert.ok(slot >= 0, 'a piece to play: ' + JSON.stringify(start.tray));
    const cells = start.tray[slot].cells;

    await game.page.evaluate(() => Module.grainfallClearFrameTimes());
    const held = await pickUp(game, { game: start }, slot);
    // The piece follows the pointer's movement, so the point that was pressed keeps its distance to
    // the piece's origin: moved to slot (4, 4) plus that distance, the origin lands on (4, 4).
    const origin = start.trayPiecePixels[slot];
    const centre = start.boardSlotPixels[4 + 4 * 9];
    const target = [centre[0] + held[0] - origin[0], centre[1] + held[1] - origin[1]];
    await game.mouseMove(held, target, 40);
    await game.page.waitForTimeout(500);
    await game.mouseUp();
    const times = (await game.state()).web.frameTimes;
    figures.push(
      `frames while dragging: game logic median ${times.logicMedianMs.toFixed(3)} ms (max ${times.logicMaxMs.toFixed(3)}), ` +
        `drawing median ${times.renderMedianMs.toFixed(3)} ms, over ${times.frames} frames`,
    );
    // The move is taken (and saved, at the end of that frame) once the piece has settled: the undo
    // history then holds one more frame.
    const placed = await game.waitFor('the move to be taken', (s) => !s.game.dragging && s.game.undoFrames > start.undoFrames);
    const expected = cells.map(([x, y]) => [4 + x, 4 + y]).sort((a, b) => a[0] - b[0] || a[1] - b[1]);
    assert.deepEqual(newBlocks(start.board, placed.game.board), expected, 'the piece landed where the mouse let go');

    const before = (await game.state()).game;
    const reloadMs = await game.load();
    // The better of the two loads: one hitch of a busy machine is not the page's doing.
    figures.push(`page load to first frame: ${firstVisitMs.toFixed(0)} ms, reloaded ${reloadMs.toFixed(0)} ms (limit ${LOAD_LIMIT_MS})`);
    assert.ok(Math.min(firstVisitMs, reloadMs) <= LOAD_LIMIT_MS, `first frame after ${firstVisitMs} and ${reloadMs} ms`);
    // The board fills a frame or two after the scene starts.
    const resumed = (
      await game.waitFor('the same board again', (s) => s.game && s.game.state === 'Active' && s.game.board.join() === before.board.join(), 30000)
    ).game;
    assert.deepEqual(resumed.tray, before.tray);
    assert.equal(resumed.score, before.score);
    assert.equal(resumed.mode, 'Standard');

    const colours = await game.screenshotColours();
    figures.push(`screenshot: ${colours.distinct} colours, the commonest on ${(100 * colours.topShare).toFixed(1)}%`);
    assert.ok(colours.distinct >= 8 && colours.topShare < 0.95, 'the screenshot shows the game: ' + JSON.stringify(colours));

    assert.deepEqual(game.pageErrors, []);
    assert.deepEqual(errorLines(await game.log()), []);

    // The browser takes the drawing context away and gives it back: the page says why the screen
    // is empty, then starts again on the same game. The loss comes as an event after the call; the
    // page's listener, added first, has run when ours does.
    const lost = await game.page.evaluate(() => {
      const canvas = document.getElementById('canvas');
      window.grainfallLoseContext = canvas.getContext('webgl').getExtension('WEBGL_lose_context');
      const told = new Promise((done) => {
        canvas.addEventListener('webglcontextlost', () => done(document.getElementById('status').textContent), { once: true });
        setTimeout(() => done('no webglcontextlost event within 20 s'), 20000);
      });
      window.grainfallLoseContext.loseContext();
      return told;
    });
    assert.match(lost, /screen was lost/);
    await Promise.all([
      game.page.waitForNavigation({ timeout: 30000 }),
      game.page.evaluate(() => window.grainfallLoseContext.restoreContext()),
    ]);
    await game.page.waitForFunction(() => window.grainfallFirstFrameAt !== undefined, null, { timeout: 30000 });
    await game.waitFor('the game after the context came back', (s) => s.game && s.game.state === 'Active' && s.game.board.join() === before.board.join(), 30000);
  } finally {
    await browser.close();
  }
});

const noStorage = [
  {
    name: 'writes refused (full, or private mode)',
    init: () => {
      Storage.prototype.setItem = function () {
        throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
      };
    },
  },
  {
    name: 'no access at all (storage switched off)',
    init: () => {
      Object.defineProperty(window, 'localStorage', {
        get() {
          throw new DOMException('Access is denied for this document.', 'SecurityError');
        },
      });
    },
  },
];
for (const c of noStorage) {
  test(`storage ${c.name}: the game plays on, keeps its values for the visit and warns once`, async (url) => {
    const browser = await openBrowser();
    try {
      await browser.context.addInitScript(c.init);
      const game = await GamePage.open(browser, url + '?seed=3');
      await acceptConsent(game);
      const s = await game.waitFor('the game scene', (s) => s.game && s.game.trayPiecePixels.some((p) => p));
      assert.equal(s.web.storage, 'memory');
      assert.equal(s.startup.consentGiven, true, 'the answer is kept in memory');
      // A move changes what would be saved: still no second warning and no error.
      if (s.game.state === 'Tutorial' && s.tutorial && s.tutorial.targetSlots.length)
        assert.ok(await playTutorialStage(game), 'the tutorial goes on: ' + JSON.stringify(await game.state()).slice(0, 3000));
      const log = await game.log();
      assert.equal(log.filter((l) => l.startsWith(STORAGE_WARNING)).length, 1, log.join('\n'));
      assert.deepEqual(errorLines(log), []);
      assert.deepEqual(game.pageErrors, []);
    } finally {
      await browser.close();
    }
  });
}

test('unreadable saved settings are set aside, logged once, and the game starts afresh', async (url) => {
  const browser = await openBrowser();
  try {
    const broken = '{"values": [not json';
    await browser.context.addInitScript((text) => {
      if (!sessionStorage.getItem('seeded')) {
        localStorage.setItem('grainfall-settings', text);
        sessionStorage.setItem('seeded', '1');
      }
    }, broken);
    const game = await GamePage.open(browser, url);
    await acceptConsent(game);
    await game.page.waitForTimeout(300);
    const errors = errorLines(await game.log());
    assert.equal(errors.length, 1, errors.join('\n'));
    assert.match(errors[0], /saved settings in browser storage 'grainfall-settings' are unreadable/);
    const stored = await game.page.evaluate(() => [
      localStorage.getItem('grainfall-settings.corrupt'),
      localStorage.getItem('grainfall-settings'),
    ]);
    assert.equal(stored[0], broken, 'the old text is kept');
    assert.equal(typeof JSON.parse(stored[1]).values, 'object', 'a fresh copy is written');
    assert.equal((await game.state()).web.storage, 'browser');
  } finally {
    await browser.close();
  }
});

test("the page's size, pixel ratio, visibility and language reach the game", async (url) => {
  const browser = await openBrowser({ locale: 'de-DE' });
  try {
    const game = await GamePage.open(browser, url);
    let s = await game.state();
    assert.deepEqual(s.web.screen, [780, 1560], 'CSS pixels times the pixel ratio');
    assert.equal(s.web.pixelRatio, 2);
    assert.equal(s.web.locale, 'de');
    // The sound device opens just after the first picture.
    await game.waitFor('the sound device', (s) => s.web.audio === 'openal', 5000);

    await game.page.setViewportSize({ width: 360, height: 640 });
    await game.waitFor('the new size', (s) => s.web.screen[0] === 720 && s.web.screen[1] === 1280, 5000);
    // A wide window shows a portrait column.
    await game.page.setViewportSize({ width: 1000, height: 640 });
    s = await game.waitFor('the wide size', (s) => s.web.screen[1] === 1280, 5000);
    assert.deepEqual(s.web.screen, [720, 1280]);

    const setHidden = (hidden) =>
      game.page.evaluate((hidden) => {
        Object.defineProperty(document, 'hidden', { configurable: true, get: () => hidden });
        Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (hidden ? 'hidden' : 'visible') });
        document.dispatchEvent(new Event('visibilitychange'));
      }, hidden);
    await setHidden(true);
    await game.waitFor('the pause', (s) => s.web.paused === true, 5000);
    await setHidden(false);
    await game.waitFor('the resume', (s) => s.web.paused === false, 5000);
    assert.deepEqual(game.pageErrors, []);
  } finally {
    await browser.close();
  }
});

const dir = resolve(process.argv[2] || 'build/web');
const server = await startServer({ dir, port: 0 });
let failed = 0;
for (const t of tests) {
  const started = Date.now();
  try {
    await t.fn(server.url);
    console.log(`ok - ${t.name} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
  } catch (e) {
    ++failed;
    console.log(`not ok - ${t.name}\n  ${String(e.stack || e).replace(/\n/g, '\n  ')}`);
  }
}
await server.close();
for (const f of figures) console.log(`# ${f}`);
console.log(failed ? `${failed} of ${tests.length} browser tests failed` : `all ${tests.length} browser tests passed`);
process.exit(failed ? 1 : 0);
