// The page's service worker: after the first visit the game loads and plays with no network.
//
// Each build is one cache, "grainfall-BUILD", holding every file of the bundle, each checked
// against the hash it was built with: a worker installs only once its whole build is in hand, so
// a page never loads half of one build and half of another. A new build on the server installs in
// the background while the old one plays on; the page lets it take over once it has finished
// loading (or failed to), and the next load is the new build. A file missing from the cache is
// fetched again; without a network the page says it needs a connection.
//
// BUILD and FILES are written by stamp.mjs when the bundle is built.
'use strict';
const BUILD = 'unstamped';
const FILES = {};
const CACHE = 'grainfall-' + BUILD;
const CACHE_PREFIX = 'grainfall-';
// Builds this worker replaced: their pages may still be loading, and must not get our files.
const replaced = new Set();

const fileUrl = (path) => new URL(path, self.registration.scope).href;

async function sha256(buffer) {
  const hash = new Uint8Array(await crypto.subtle.digest('SHA-256', buffer));
  return Array.from(hash, (b) => b.toString(16).padStart(2, '0')).join('');
}

// One file of this build from the server, refused unless it is the one this build was made with.
async function fetchChecked(path) {
  const response = await fetch(fileUrl(path), { cache: 'no-store' });
  if (!response.ok) throw new Error(`${path}: HTTP ${response.status}`);
  if ((await sha256(await response.clone().arrayBuffer())) !== FILES[path])
    throw new Error(`${path} on the server is not the one of build ${BUILD}`);
  return response;
}

self.addEventListener('install', (event) => {
  event.waitUntil(
    (async () => {
      const cache = await caches.open(CACHE);
      try {
        await Promise.all(
          Object.keys(FILES).map(async (path) => {
            if (!(await cache.match(fileUrl(path)))) await cache.put(fileUrl(path), await fetchChecked(path));
          }),
        );
      } catch (e) {
        // Nothing half-made is kept; the browser tries again at the next visit.
        await caches.delete(CACHE);
        throw e;
      }
    })(),
  );
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    (async () => {
      for (const name of await caches.keys()) {
        if (name.startsWith(CACHE_PREFIX) && name !== CACHE) {
          replaced.add(name.slice(CACHE_PREFIX.length));
          await caches.delete(name);
        }
      }
    })(),
  );
});

// The page asks a waiting build to take over once it has loaded: what it runs is in memory.
self.addEventListener('message', (event) => {
  if (event.data && event.data.type === 'grainfall-activate') self.skipWaiting();
});

// What the page shows in place of a file it cannot have: a plain answer its loader reports.
function unavailable(path, why) {
  return new Response(`${path}: ${why}\n`, {
    status: 503,
    statusText: 'Service Unavailable',
    headers: { 'Content-Type': 'text/plain; charset=utf-8', 'Cache-Control': 'no-store' },
  });
}

// Shown when not even the page is at hand, so the screen is never blank.
function offlinePage(why) {
  const text = 'Grainfall needs a connection to load. Connect to the internet, then tap to try again.';
  const html = `<!doctype html><html lang="en"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1"><title>Grainfall</title>
<style>html,body{margin:0;height:100%;background:#000;color:#fff;font-family:sans-serif}
body{display:flex;align-items:center;justify-content:center;text-align:center;padding:0 10vw}</style></head>
<body onclick="location.reload()"><p id="status" data-reason="${why.replace(/[<>&"]/g, '')}">${text}</p></body></html>`;
  return new Response(html, { status: 503, headers: { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' } });
}

// A file of this build: from the cache, else from the server (and kept again).
async function fromCache(path) {
  const cache = await caches.open(CACHE);
  const hit = await cache.match(fileUrl(path));
  if (hit) return hit;
  try {
    const response = await fetchChecked(path);
    await cache.put(fileUrl(path), response.clone());
    console.warn(`[warning] Offline cache: ${path} was missing from build ${BUILD}'s cache and was fetched again`);
    return response;
  } catch (e) {
    console.warn(`[warning] Offline cache: ${path} is missing from build ${BUILD}'s cache and cannot be fetched (${e.message})`);
    return null;
  }
}

async function page(request) {
  const cached = await fromCache('index.html');
  if (cached) return cached;
  // Not this build's page (the server has moved on, or is out of reach): whatever the server has,
  // else the explanation.
  try {
    return await fetch(request);
  } catch (e) {
    return offlinePage(e.message);
  }
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  const scope = new URL(self.registration.scope);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return;
  const path = url.pathname.slice(scope.pathname.length) || 'index.html';
  if (request.mode === 'navigate') {
    if (path === 'index.html') event.respondWith(page(request));
    return;
  }
  // Anything that is not part of the bundle (the score service, ...) goes to the network as ever.
  if (!(path in FILES)) return;
  const build = url.searchParams.get('build');
  if (build && build !== BUILD) {
    // A page of another build still loading: the one this worker replaced gets no newer files
    // (it reloads); a newer one than ours is served by the server it came from.
    event.respondWith(replaced.has(build) ? unavailable(path, `build ${build} was replaced; reload`) : fetch(request));
    return;
  }
  event.respondWith(
    fromCache(path).then((response) => response || unavailable(path, 'not cached, and the server cannot be reached')),
  );
});
