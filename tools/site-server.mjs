#!/usr/bin/env node
// Serves a static site folder on the loopback interface, as a static host
// does: each file with its Content-Type, compressed with brotli or gzip when
// the request's Accept-Encoding allows it (Vary: Accept-Encoding), an ETag
// per representation with 304 answers, and `Cache-Control: no-cache` (the
// site's file names carry no version, so a browser asks again each load and
// gets a 304 while nothing changed). Nothing outside the folder is served:
// a path that leaves it, directly or through a symbolic link, is a 404.
//
//   node tools/site-server.mjs FOLDER [PORT]   (tools/web --serve runs it)
//
// As a module: `await serveSite({ root, port, onRequest })` gives
// { server, url, close() }; port 0 (the default) takes a free one.
import { createHash } from 'node:crypto';
import { readFileSync, realpathSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { extname, isAbsolute, join, relative, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { brotliCompressSync, constants as zlib, gzipSync } from 'node:zlib';

export const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json; charset=utf-8',
  '.webmanifest': 'application/manifest+json; charset=utf-8',
  '.wasm': 'application/wasm',
  '.svg': 'image/svg+xml; charset=utf-8',
  '.png': 'image/png',
  '.ico': 'image/vnd.microsoft.icon',
  '.txt': 'text/plain; charset=utf-8',
  '.woff2': 'font/woff2',
};

// Types a static host compresses; images other than SVG already are, and
// so is a WOFF2 font (brotli inside).
const kCompressible = new Set(['.html', '.js', '.mjs', '.css', '.json', '.webmanifest', '.wasm', '.svg', '.txt']);

// The encoding to send for a request's Accept-Encoding: brotli or gzip,
// whichever it gives the higher q-value (brotli, the smaller, on a tie), or
// null for the file as it is.
export function chooseEncoding(acceptEncoding) {
  const q = new Map();
  for (const part of (acceptEncoding ?? '').split(',')) {
    const [name, ...params] = part.trim().toLowerCase().split(';');
    if (!name) continue;
    const qParam = params.map((p) => p.trim()).find((p) => p.startsWith('q='));
    const value = qParam === undefined ? 1 : Number(qParam.slice(2));
    q.set(name, Number.isFinite(value) ? value : 0);
  }
  const weight = (name) => (q.has(name) ? q.get(name) : (q.get('*') ?? 0));
  const br = weight('br');
  const gzip = weight('gzip');
  if (br > 0 && br >= gzip) return 'br';
  if (gzip > 0) return 'gzip';
  return null;
}

// Whole files with their compressed forms, computed once per file version
// (as the precompressed files of a static host are: brotli at its highest
// quality, gzip at level 9).
const cache = new Map();
function representations(file, stat) {
  const key = `${file}\0${stat.mtimeMs}\0${stat.size}`;
  let entry = cache.get(file);
  if (entry?.key !== key) {
    const body = readFileSync(file);
    const tag = createHash('sha256').update(body).digest('base64url').slice(0, 22);
    entry = { key, tag, identity: body, compressed: new Map() };
    cache.set(file, entry);
  }
  return entry;
}

function encoded(entry, encoding) {
  if (encoding === null) return entry.identity;
  if (!entry.compressed.has(encoding)) {
    entry.compressed.set(
      encoding,
      encoding === 'br'
        ? brotliCompressSync(entry.identity, {
            params: { [zlib.BROTLI_PARAM_QUALITY]: 11, [zlib.BROTLI_PARAM_SIZE_HINT]: entry.identity.length },
          })
        : gzipSync(entry.identity, { level: 9 }),
    );
  }
  return entry.compressed.get(encoding);
}

// The file a request path names inside `root`, or null when it names none
// (or one outside it).
export function resolveInside(root, pathname) {
  let decoded;
  try {
    decoded = decodeURIComponent(pathname);
  } catch {
    return null;
  }
  if (decoded.includes('\0') || decoded.includes('\\')) return null;
  const wanted = resolve(root, '.' + (decoded.endsWith('/') ? decoded + 'index.html' : decoded));
  const inside = (path) => {
    const rel = relative(root, path);
    return rel !== '' && !rel.startsWith('..' + sep) && rel !== '..' && !isAbsolute(rel);
  };
  if (!inside(wanted)) return null;
  try {
    const real = realpathSync(wanted);
    if (!inside(real) || !statSync(real).isFile()) return null;
    return real;
  } catch {
    return null;
  }
}

function answer(response, status, text, headers = {}) {
  response.writeHead(status, {
    'Content-Type': 'text/plain; charset=utf-8',
    'Content-Length': Buffer.byteLength(text),
    'X-Content-Type-Options': 'nosniff',
    ...headers,
  });
  response.end(text);
}

export async function serveSite({ root, port = 0, host = '127.0.0.1', onRequest } = {}) {
  const base = realpathSync(resolve(root));
  const server = createServer((request, response) => {
    let pathname;
    try {
      pathname = new URL(request.url, 'http://localhost').pathname;
    } catch {
      answer(response, 400, 'Bad request\n');
      return;
    }
    onRequest?.(request, pathname);
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      answer(response, 405, 'Method not allowed\n', { Allow: 'GET, HEAD' });
      return;
    }
    const file = resolveInside(base, pathname);
    if (file === null) {
      answer(response, 404, 'Not found\n');
      return;
    }
    const stat = statSync(file);
    const entry = representations(file, stat);
    const type = extname(file).toLowerCase();
    const compressible = kCompressible.has(type);
    const encoding = compressible ? chooseEncoding(request.headers['accept-encoding']) : null;
    const etag = `"${entry.tag}${encoding ? '-' + encoding : ''}"`;
    const headers = {
      'Content-Type': kTypes[type] ?? 'application/octet-stream',
      'Cache-Control': 'no-cache',
      ETag: etag,
      'Last-Modified': stat.mtime.toUTCString(),
      'X-Content-Type-Options': 'nosniff',
    };
    if (compressible) headers.Vary = 'Accept-Encoding';
    const match = request.headers['if-none-match'];
    if (match !== undefined && match.split(',').some((tag) => tag.trim().replace(/^W\//, '') === etag)) {
      response.writeHead(304, headers);
      response.end();
      return;
    }
    const body = encoded(entry, encoding);
    if (encoding) headers['Content-Encoding'] = encoding;
    headers['Content-Length'] = body.length;
    response.writeHead(200, headers);
    response.end(request.method === 'HEAD' ? undefined : body);
  });
  await new Promise((ready, failed) => {
    server.once('error', failed);
    server.listen(port, host, ready);
  });
  const address = server.address();
  return {
    server,
    url: `http://${host}:${address.port}/`,
    close: () =>
      new Promise((done) => {
        server.close(done);
        server.closeAllConnections?.();
      }),
  };
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const [root, port = '8000'] = process.argv.slice(2);
  if (!root || !/^\d+$/.test(port)) {
    console.error('usage: site-server.mjs FOLDER [PORT]');
    process.exit(2);
  }
  const site = await serveSite({ root: join(root), port: Number(port) });
  console.error(`Serving ${root} on ${site.url} (Ctrl-C stops).`);
}
