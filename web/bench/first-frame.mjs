// Cold first frame of the web build against a bare WebGL page, paired load by load in headless
// Chromium: each load gets a fresh browser profile (nothing cached), the game's page and the bare
// page in turn, and the figure is the median of the per-pair ratios.
//   node web/bench/first-frame.mjs [--pairs N]       (serves build/web; run scripts/build-web first)
import { mkdtempSync, rmSync, writeFileSync, readFileSync, readdirSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';
import { openBrowser } from '../tests/game-page.mjs';
import { startServer } from '../serve.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const buildDir = join(here, '..', '..', 'build', 'web');
const pairsAt = process.argv.indexOf('--pairs');
const pairs = pairsAt > 0 ? Number(process.argv[pairsAt + 1]) : 20;

// The floor: a canvas, a WebGL context, one clear, shown by the next animation frame.
const BARE = `<!doctype html><html><head><meta charset="utf-8"><meta name="viewport" content="width=device-width">
<style>html,body{margin:0;height:100%;background:#000}canvas{width:100%;height:100%;display:block}</style></head>
<body><canvas id="canvas"></canvas><script>
const c = document.getElementById('canvas');
c.width = c.clientWidth * devicePixelRatio; c.height = c.clientHeight * devicePixelRatio;
const gl = c.getContext('webgl', { antialias: false });
requestAnimationFrame(() => {
  gl.clearColor(0.2, 0.3, 0.4, 1); gl.clear(gl.COLOR_BUFFER_BIT);
  requestAnimationFrame(() => { window.grainfallFirstFrameAt = performance.now(); });
});
</script></body></html>`;

async function coldLoad(url) {
  const browser = await openBrowser();
  try {
    const page = browser.context.pages()[0] || (await browser.context.newPage());
    await page.goto(url);
    await page.waitForFunction(() => window.grainfallFirstFrameAt !== undefined, null, { timeout: 60000 });
    return await page.evaluate(() => window.grainfallFirstFrameAt);
  } finally {
    await browser.close();
  }
}

const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];

const bareDir = mkdtempSync(join(tmpdir(), 'grainfall-bare-page-'));
writeFileSync(join(bareDir, 'index.html'), BARE);
const game = await startServer({ dir: buildDir, port: 0 });
const bare = await startServer({ dir: bareDir, port: 0 });
try {
  let gzipped = 0;
  for (const f of readdirSync(buildDir)) {
    const p = join(buildDir, f);
    if (statSync(p).isFile() && /\.(html|js|wasm|data)$/.test(f)) gzipped += gzipSync(readFileSync(p), { level: 6 }).length;
  }
  console.log(`web bundle (index.html, .js, .wasm, .data) gzipped: ${(gzipped / 1024).toFixed(0)} KB`);
  await coldLoad(game.url); // warm-up: the server's gzip cache, the browser's files in the page cache
  await coldLoad(bare.url);
  const g = [], b = [], r = [];
  for (let i = 0; i < pairs; ++i) {
    const gm = await coldLoad(game.url);
    const bm = await coldLoad(bare.url);
    g.push(gm);
    b.push(bm);
    r.push(gm / bm);
  }
  console.log(
    `browser cold first frame: ${median(g).toFixed(0)} ms, floor (bare WebGL page) ${median(b).toFixed(0)} ms, ` +
      `ratio ${median(r).toFixed(2)} (median of ${pairs} pairs; ratio min ${Math.min(...r).toFixed(2)}, max ${Math.max(...r).toFixed(2)})`,
  );
} finally {
  await game.close();
  await bare.close();
  rmSync(bareDir, { recursive: true, force: true });
}
