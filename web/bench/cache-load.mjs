// The second load of the page, from the service worker's cache, against the first from the server,
// to the first drawn frame in headless Chromium: each round a fresh browser profile loads the page
// from the server, waits for its worker to hold the bundle, and loads it again. The figure is the
// median of the per-round ratios.
//   node web/bench/cache-load.mjs [--rounds N]       (serves build/web; run scripts/build-web first)
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { GamePage, openBrowser } from '../tests/game-page.mjs';
import { startServer } from '../serve.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const roundsAt = process.argv.indexOf('--rounds');
const rounds = roundsAt > 0 ? Number(process.argv[roundsAt + 1]) : 10;

async function round(url) {
  const browser = await openBrowser();
  try {
    const game = new GamePage(browser.context.pages()[0], url);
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
  const first = [], second = [], ratio = [];
  for (let i = 0; i < rounds; ++i) {
    const [a, b] = await round(server.url);
    first.push(a);
    second.push(b);
    ratio.push(b / a);
  }
  console.log(
    `first drawn frame: first load from the server ${median(first).toFixed(0)} ms, second load from the cache ` +
      `${median(second).toFixed(0)} ms, ratio ${median(ratio).toFixed(2)} (median of ${rounds} rounds; ` +
      `ratio min ${Math.min(...ratio).toFixed(2)}, max ${Math.max(...ratio).toFixed(2)})`,
  );
} finally {
  await server.close();
}
