// Stamps a built page directory with its build: every file of the bundle is hashed, the build is
// named by those hashes, the page carries the name (it loads its files as FILE?build=NAME) and the
// service worker (sw.js, written from the one beside this script) lists each file with its hash.
// Stamping again after a file changed makes a new build.
//   node web/shell/stamp.mjs DIR        (prints the build's name)
import { createHash } from 'node:crypto';
import { readFileSync, readdirSync, renameSync, writeFileSync, existsSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const BUNDLE = ['index.html', 'grainfall.js', 'grainfall.wasm', 'grainfall.data', 'manifest.webmanifest'];
const BUILD_META = /(<meta name="grainfall-build" content=")[^"]*(")/;

// A server may be sending the directory's files while they are stamped: each is written beside
// its place and renamed over it, so a reader has the old file or the new one, never a part.
function replaceFile(path, text) {
  writeFileSync(path + '.stamping', text);
  renameSync(path + '.stamping', path);
}

export function stamp(dir) {
  const files = [...BUNDLE];
  if (existsSync(join(dir, 'icons'))) for (const f of readdirSync(join(dir, 'icons')).sort()) files.push(`icons/${f}`);
  const sha256 = (data) => createHash('sha256').update(data).digest('hex');

  const page = readFileSync(join(dir, 'index.html'), 'utf8');
  if (!BUILD_META.test(page)) throw new Error(`${dir}/index.html has no grainfall-build meta element`);
  // The build's name comes from everything but the name written into the page.
  const hashes = {};
  for (const f of files) hashes[f] = sha256(f === 'index.html' ? page.replace(BUILD_META, '$1$2') : readFileSync(join(dir, f)));
  const build = sha256(files.map((f) => `${f} ${hashes[f]}\n`).join('')).slice(0, 16);

  const stamped = page.replace(BUILD_META, `$1${build}$2`);
  replaceFile(join(dir, 'index.html'), stamped);
  hashes['index.html'] = sha256(stamped);

  const here = dirname(fileURLToPath(import.meta.url));
  const worker = readFileSync(join(here, 'sw.js'), 'utf8')
    .replace(/^const BUILD = .*;$/m, `const BUILD = ${JSON.stringify(build)};`)
    .replace(/^const FILES = .*;$/m, `const FILES = ${JSON.stringify(hashes, null, 2)};`);
  replaceFile(join(dir, 'sw.js'), worker);
  return build;
}

if (process.argv[1] && fileURLToPath(import.meta.url) === resolve(process.argv[1])) {
  if (process.argv.length !== 3) {
    console.error('usage: node web/shell/stamp.mjs DIR');
    process.exit(2);
  }
  console.log(stamp(process.argv[2]));
}
