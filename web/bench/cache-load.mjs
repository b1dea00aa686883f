// The second load of the page, from the service worker's cache, against the first from the server,
// to the first drawn frame in headless Chromium: each round a fresh browser profile loads the page
// from the server, waits for its worker to hold the bundle, and loads it again. The figure is the
// median of the per-round ratios. The server is on this machine, so the first load costs no
// transfer time; --link also runs the rounds with the first load over a phone's link (10 Mbit/s
// down, 40 ms more a request, as Chromium's network emulation makes it).
//   node web/bench/cache-load.mjs [--rounds N] [--link]   (serves build/web; run scripts/build-web first)
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { GamePage, openBrowser } from '../tests/game-page.mjs';
import { startServer } from '../serve.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const roundsAt = process.argv.indexOf('--rounds');
const rounds = roundsAt > 0 ? Number(process.argv[roundsAt + 1]) : 10;

const PHONE_LINK = { offline: false, latency: 40, downloadThroughput: 10e6 / 8, uploadThroughput: 5e6 / 8 };
const NO_LINK = { offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1 };

async function round(url, link) {
  const browser = await openBrowser();
  try {
    const game = new GamePage(browser.context.pages()[0], url);
    const cdp = link && (await game.page.context().newCDPSession(game.page));
    if (link) {
      await cdp.send('Network.enable');
      await cdp.send('Network.emulateNetworkConditions', link);
    }
    const fromServer = await game.load();
    await game.page.waitForFunction(
      async () => {
        const reg = await navigator.serviceWorker.getRegistration();
        const names = await caches.keys();
        return !!(reg && reg.active && names.length === 1 && (await (await caches.open(names[0])).keys()).length);
      },
      null,
      { timeout: 30000, polling: 100 },
    );
    // Chromium's emulation holds back every request of the page, those its worker answers from the
    // cache included (and refuses them all when "offline"), which no real link does: the load from
    // the cache runs without it.
    if (link) await cdp.send('Network.emulateNetworkConditions', NO_LINK);
    const fromCache = await game.load();
    return [fromServer, fromCache];
  } finally {
    await browser.close();
  }
}

const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const server = await startServer({ dir: join(here, '..', '..', 'build', 'web'), port: 0 });
try {
  await round(server.url); // warm-up: the server's gzip cache, the files in the page cache
  for (const [name, link] of [['this machine', null], ...(process.argv.includes('--link') ? [['a phone link', PHONE_LINK]] : [])]) {
    const first = [], second = [], ratio = [];
    for (let i = 0; i < rounds; ++i) {
      const [a, b] = await round(server.url, link);
      first.push(a);
      second.push(b);
      ratio.push(b / a);
    }
    console.log(
      `first drawn frame, server on ${name}: first load from the server ${median(first).toFixed(0)} ms, second load ` +
        `from the cache ${median(second).toFixed(0)} ms, ratio ${median(ratio).toFixed(2)} (median of ${rounds} rounds; ` +
        `ratio min ${Math.min(...ratio).toFixed(2)}, max ${Math.max(...ratio).toFixed(2)})`,
    );
  }
} finally {
  await server.close();
}
