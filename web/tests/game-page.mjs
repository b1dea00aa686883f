// Drives the web build in the system's Chromium through Playwright: a fresh profile per browser,
// the game's observable state read from the page, and touches and mouse drags sent as real input
// events at the screen points the state names.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

export const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';

// A phone held upright: 390 x 780 CSS pixels at two device pixels each.
const PHONE = { viewport: { width: 390, height: 780 }, deviceScaleFactor: 2, hasTouch: true, isMobile: true };

export async function openBrowser(options = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'grainfall-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    // Chromium's sandbox cannot start as root; anyone else keeps it.
    chromiumSandbox: process.getuid() !== 0,
    // No network on the test machines: nothing may phone home.
    args: ['--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run'],
    ...PHONE,
    ...options,
  });
  return {
    context,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

export class GamePage {
  constructor(page, url) {
    this.page = page;
    this.url = url;
    this.pageErrors = [];
    page.on('pageerror', (e) => this.pageErrors.push(String(e)));
  }

  static async open(browser, url) {
    const page = browser.context.pages()[0] || (await browser.context.newPage());
    const game = new GamePage(page, url);
    await game.load();
    return game;
  }

  // Loads (or reloads) the page and waits for the first frame; returns its time from navigation.
  async load() {
    await this.page.goto(this.url);
    await this.page.waitForFunction(() => window.grainfallFirstFrameAt !== undefined, null, { timeout: 30000 });
    return this.page.evaluate(() => window.grainfallFirstFrameAt);
  }

  async state() {
    return JSON.parse(await this.page.evaluate(() => Module.grainfallState()));
  }

  // The game's log lines so far ("[warning] ...").
  async log() {
    return this.page.evaluate(() => Module.grainfallLog.slice());
  }

  // The first state that passes `test`, or null after `timeoutMs`.
  async until(test, timeoutMs) {
    const end = Date.now() + timeoutMs;
    while (Date.now() < end) {
      const s = await this.state();
      if (test(s)) return s;
      await this.page.waitForTimeout(100);
    }
    return null;
  }

  async waitFor(what, test, timeoutMs = 20000) {
    const s = await this.until(test, timeoutMs);
    if (s) return s;
    throw new Error(`timed out waiting for ${what}; last state: ${JSON.stringify(await this.state()).slice(0, 3000)}`);
  }

  // A point of the state (drawable pixels from the top left) as page coordinates.
  async toPage([x, y]) {
    const ratio = (await this.state()).web.pixelRatio;
    const box = await this.page.locator('#canvas').boundingBox();
    return { x: box.x + x / ratio, y: box.y + y / ratio };
  }

  async tap(pixel) {
    const p = await this.toPage(pixel);
    await this.page.touchscreen.tap(p.x, p.y);
  }

  // One finger: down at `from`, to `to` in steps one frame apart, held a moment, lifted.
  async touchDrag(from, to, steps = 20) {
    const a = await this.toPage(from);
    const b = await this.toPage(to);
    const cdp = await this.page.context().newCDPSession(this.page);
    const touch = (type, p) =>
      cdp.send('Input.dispatchTouchEvent', {
        type,
        touchPoints: type === 'touchEnd' ? [] : [{ x: p.x, y: p.y, id: 1, radiusX: 4, radiusY: 4, force: 1 }],
      });
    await touch('touchStart', a);
    await this.nextFrame();
    for (let i = 1; i <= steps; ++i) {
      await touch('touchMove', { x: a.x + ((b.x - a.x) * i) / steps, y: a.y + ((b.y - a.y) * i) / steps });
      await this.nextFrame();
    }
    await this.page.waitForTimeout(500);
    await touch('touchEnd', b);
    await cdp.detach();
  }

  // The same with the mouse's primary button, in three steps so a test can look in between.
  async mouseDown(pixel) {
    const p = await this.toPage(pixel);
    await this.page.mouse.move(p.x, p.y);
    await this.page.mouse.down();
    await this.nextFrame();
  }

  async mouseMove(from, to, steps = 20) {
    const a = await this.toPage(from);
    const b = await this.toPage(to);
    for (let i = 1; i <= steps; ++i) {
      await this.page.mouse.move(a.x + ((b.x - a.x) * i) / steps, a.y + ((b.y - a.y) * i) / steps);
      await this.nextFrame();
    }
  }

  async mouseUp() {
    await this.page.mouse.up();
  }

  nextFrame() {
    return this.page.evaluate(() => new Promise((done) => requestAnimationFrame(() => done())));
  }

  // Share of the screenshot's most common colour and the number of distinct colours (in steps of 16).
  async screenshotColours() {
    const png = await this.page.screenshot();
    return this.page.evaluate(async (base64) => {
      const img = new Image();
      img.src = 'data:image/png;base64,' + base64;
      await img.decode();
      const c = document.createElement('canvas');
      c.width = img.width;
      c.height = img.height;
      const g = c.getContext('2d');
      g.drawImage(img, 0, 0);
      const data = g.getImageData(0, 0, c.width, c.height).data;
      const counts = new Map();
      for (let i = 0; i < data.length; i += 4) {
        const key = ((data[i] >> 4) << 8) | ((data[i + 1] >> 4) << 4) | (data[i + 2] >> 4);
        counts.set(key, (counts.get(key) || 0) + 1);
      }
      const top = Math.max(...counts.values());
      return { distinct: counts.size, topShare: top / (data.length / 4) };
    }, png.toString('base64'));
  }
}

// Gets past the start-up scene of a first visit: the consent question is answered by a tap on its
// accept button.
export async function acceptConsent(game) {
  const s = await game.waitFor('the consent question', (s) => s.startup && s.startup.consentShown, 20000);
  await game.tap(s.startup.acceptPixel);
  return game.waitFor('the answer to be taken', (s) => s.startup && s.startup.consentAnsweredAt !== null);
}

// The state once the tray piece in `slot` has stopped moving (it flies in when dealt), or null.
export async function settledTrayPiece(game, slot, timeoutMs = 5000) {
  let last = null;
  return game.until((s) => {
    const p = s.game && s.game.trayPiecePixels[slot];
    const still = p && last && p[0] === last[0] && p[1] === last[1];
    last = p;
    return still;
  }, timeoutMs);
}

// Drags the tutorial's piece onto its target; true once the tutorial has gone on (a drag that
// missed a piece still moving is repeated).
export async function playTutorialStage(game, tries = 3) {
  for (let i = 0; i < tries; ++i) {
    const s = await settledTrayPiece(game, 1);
    if (!s) return false;
    const g = s.game;
    const t = s.tutorial;
    if (g.state !== 'Tutorial' || !t || !t.targetSlots || !t.targetSlots.length) return false;
    const target = t.targetSlots[0];
    await game.touchDrag(g.trayPiecePixels[1], g.boardSlotPixels[target[0] + target[1] * 9]);
    if (await game.until((n) => n.tutorial.stage !== t.stage || n.tutorial.endScreen, 6000)) return true;
  }
  return false;
}

// From the first visit's game scene to a Standard game in play: the tutorial (when the game starts
// with it) played piece by piece by touch, then Play on its end screen, or Play on the menus.
export async function reachStandardGame(game) {
  const end = Date.now() + 90000;
  while (Date.now() < end) {
    const s = await game.state();
    const g = s.game;
    const t = s.tutorial;
    if (g && g.state === 'Active') return s;
    // Taps during a screen's fade-in are not taken, as for a player; a tap that missed is repeated.
    if (t && t.endScreenReady && Array.isArray(t.playButtonPixel)) {
      await game.tap(t.playButtonPixel);
      await game.until((s) => s.game && s.game.state === 'Active', 3000);
      continue;
    }
    if (g && g.state === 'Tutorial' && t && t.targetSlots && t.targetSlots.length && g.trayPiecePixels[1]) {
      await playTutorialStage(game, 1);
      continue;
    }
    // A first play starts the tutorial once the scene is up; until then the menus show for a frame.
    const menus = g && g.state !== 'Tutorial' && g.screen === 'Menus' && (!t || t.isFirstPlay === false);
    if (menus && s.menus && s.menus.pixels && s.menus.pixels.play && s.menus.mode === 'Standard') {
      await game.tap(s.menus.pixels.play);
      await game.until((s) => s.game && s.game.state === 'Active', 3000);
      continue;
    }
    await game.page.waitForTimeout(200);
  }
  throw new Error('no Standard game reached: ' + JSON.stringify(await game.state()).slice(0, 3000));
}

// Presses the mouse on a block of the tray piece in `slot` and returns the pressed point once the
// game holds the piece. The state names the piece's origin only, which need not be a block: the
// others are found along the piece's cells at the tray's (smaller) spacing.
export async function pickUp(game, s, slot) {
  const origin = s.game.trayPiecePixels[slot];
  const slots = s.game.boardSlotPixels;
  const boardStep = slots[1][0] - slots[0][0];
  const cells = s.game.tray[slot].cells;
  const candidates = cells.some(([x, y]) => x === 0 && y === 0) ? [[0, 0, 1]] : [];
  for (const f of [0.5, 0.6, 0.7, 0.4, 0.8, 1]) for (const [x, y] of cells) candidates.push([x, y, f]);
  for (const [x, y, f] of candidates) {
    await game.mouseDown([origin[0] + x * f * boardStep, origin[1] - y * f * boardStep]);
    await game.nextFrame();
    if ((await game.state()).game.dragging) return [origin[0] + x * f * boardStep, origin[1] - y * f * boardStep];
    await game.mouseUp();
    await game.page.waitForTimeout(300);
  }
  throw new Error('no block of the piece could be picked: ' + JSON.stringify(s.game.tray[slot]));
}

// Blocks that went from empty to full, as [x, y] with y up, sorted.
export function newBlocks(before, after) {
  const out = [];
  for (let row = 0; row < 9; ++row)
    for (let x = 0; x < 9; ++x) if (before[row][x] === '.' && after[row][x] === '#') out.push([x, 8 - row]);
  return out.sort((a, b) => a[0] - b[0] || a[1] - b[1]);
}
