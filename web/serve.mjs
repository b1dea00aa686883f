// Serves the web build (build/web) over HTTP: to a browser on this machine by default, or with
// --host 0.0.0.0 to a phone on the same network. Files are sent gzipped when the browser takes it
// and are never cached, so a rebuilt bundle shows on the next reload.
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { networkInterfaces } from 'node:os';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.json': 'application/json',
  '.png': 'image/png',
  '.ico': 'image/x-icon',
};

export async function startServer({ dir, host = '127.0.0.1', port = 8080 } = {}) {
  const root = resolve(dir);
  const zipped = new Map(); // path -> { mtimeMs, body }

  async function send(req, res) {
    const url = new URL(req.url, 'http://localhost');
    let path = normalize(join(root, decodeURIComponent(url.pathname)));
    if (path !== root && !path.startsWith(root + sep)) {
      res.writeHead(403).end();
      return;
    }
    let info = await stat(path).catch(() => null);
    if (info && info.isDirectory()) {
      path = join(path, 'index.html');
      info = await stat(path).catch(() => null);
    }
    if (!info || !info.isFile()) {
      res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
      return;
    }
    const headers = {
      'Content-Type': TYPES[extname(path)] || 'application/octet-stream',
      'Cache-Control': 'no-cache',
      // Cross-origin isolation gives the page a fine clock (5 us instead of 100 us) for the frame
      // figures; the page loads nothing from elsewhere, so it costs nothing.
      'Cross-Origin-Opener-Policy': 'same-origin',
      'Cross-Origin-Embedder-Policy': 'require-corp',
    };
    let body;
    if (/\bgzip\b/.test(req.headers['accept-encoding'] || '')) {
      let entry = zipped.get(path);
      if (!entry || entry.mtimeMs !== info.mtimeMs) {
        entry = { mtimeMs: info.mtimeMs, body: gzipSync(await readFile(path), { level: 6 }) };
        zipped.set(path, entry);
      }
      body = entry.body;
      headers['Content-Encoding'] = 'gzip';
    } else {
      body = await readFile(path);
    }
    headers['Content-Length'] = body.length;
    res.writeHead(200, headers);
    res.end(req.method === 'HEAD' ? undefined : body);
  }

  const server = createServer((req, res) => {
    send(req, res).catch((err) => {
      res.writeHead(500, { 'Content-Type': 'text/plain' }).end(String(err) + '\n');
    });
  });
  await new Promise((ok, fail) => {
    server.once('error', fail);
    server.listen(port, host, ok);
  });
  const actualPort = server.address().port;
  return {
    url: `http://${host === '0.0.0.0' ? '127.0.0.1' : host}:${actualPort}/`,
    port: actualPort,
    // Stops at once, open keep-alive connections included (as a server that went away).
    close: () =>
      new Promise((ok) => {
        server.close(ok);
        server.closeAllConnections();
      }),
  };
}

function lanAddresses() {
  return Object.values(networkInterfaces())
    .flat()
    .filter((a) => a && a.family === 'IPv4' && !a.internal)
    .map((a) => a.address);
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  const option = (name, fallback) => {
    const i = args.indexOf(name);
    return i >= 0 && i + 1 < args.length ? args[i + 1] : fallback;
  };
  const dir = option('--dir', 'build/web');
  const host = option('--host', '127.0.0.1');
  const port = Number(option('--port', '8080'));
  const server = await startServer({ dir, host, port });
  console.log(`Serving ${resolve(dir)} at ${server.url}`);
  if (host === '0.0.0.0')
    for (const address of lanAddresses()) console.log(`  on this network: http://${address}:${server.port}/`);
  console.log('Ctrl+C stops.');
}
