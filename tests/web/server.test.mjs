// The site's server (tools/site-server.mjs, what tools/web --serve and the
// browser tests run) on a small fixture site: each type as a static host
// sends it, compressed as the request accepts, and nothing outside the folder.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { brotliDecompressSync, gunzipSync } from 'node:zlib';
import { chooseEncoding, serveSite } from '../../tools/site-server.mjs';

const text = (line) => Buffer.from(line.repeat(200));
const kFiles = {
  'index.html': { body: text('<p>tipur</p>\n'), type: 'text/html; charset=utf-8', compressed: true },
  'tipur.js': { body: text('console.log(1);\n'), type: 'text/javascript; charset=utf-8', compressed: true },
  'xterm.css': { body: text('p { color: red }\n'), type: 'text/css; charset=utf-8', compressed: true },
  'tipur.wasm': {
    body: Buffer.concat([Buffer.from([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0]), Buffer.alloc(4000)]),
    type: 'application/wasm',
    compressed: true,
  },
  'manifest.webmanifest': {
    body: text('{"name": "tipur"}\n'),
    type: 'application/manifest+json; charset=utf-8',
    compressed: true,
  },
  'icon.svg': {
    body: text('<svg xmlns="http://www.w3.org/2000/svg"/>\n'),
    type: 'image/svg+xml; charset=utf-8',
    compressed: true,
  },
  'icon.png': {
    body: Buffer.concat([Buffer.from('\x89PNG\r\n\x1a\n', 'latin1'), Buffer.alloc(3000)]),
    type: 'image/png',
    compressed: false,
  },
  'font.woff2': {
    body: Buffer.concat([Buffer.from('wOF2', 'latin1'), Buffer.alloc(3000)]),
    type: 'font/woff2',
    compressed: false,
  },
  'data.xyz': { body: text('?'), type: 'application/octet-stream', compressed: false },
  'sub/index.html': { body: text('<p>sub</p>\n'), type: 'text/html; charset=utf-8', compressed: true },
};

let dir;
let site;

before(async () => {
  dir = mkdtempSync(join(tmpdir(), 'tipur-server-test-'));
  mkdirSync(join(dir, 'site/sub'), { recursive: true });
  for (const [name, file] of Object.entries(kFiles)) writeFileSync(join(dir, 'site', name), file.body);
  writeFileSync(join(dir, 'secret.txt'), 'not for the web\n');
  mkdirSync(join(dir, 'site-private'));
  writeFileSync(join(dir, 'site-private/key.txt'), 'not for the web either\n');
  symlinkSync(join(dir, 'secret.txt'), join(dir, 'site/link.txt'));
  symlinkSync(dir, join(dir, 'site/up'));
  site = await serveSite({ root: join(dir, 'site') });
});

after(async () => {
  await site?.close();
  rmSync(dir, { recursive: true, force: true });
});

// One request with its path sent exactly as given (no normalisation).
function get(path, { method = 'GET', headers = {} } = {}) {
  return new Promise((done, failed) => {
    const { port } = site.server.address();
    const req = request({ host: '127.0.0.1', port, path, method, headers }, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () =>
        done({ status: response.statusCode, headers: response.headers, body: Buffer.concat(chunks) }),
      );
    });
    req.on('error', failed);
    req.end();
  });
}

function decode(response) {
  switch (response.headers['content-encoding']) {
    case 'br':
      return brotliDecompressSync(response.body);
    case 'gzip':
      return gunzipSync(response.body);
    case undefined:
      return response.body;
    default:
      throw new Error(`unknown encoding ${response.headers['content-encoding']}`);
  }
}

describe('site server', () => {
  test('listens on the loopback interface only', () => {
    assert.equal(site.server.address().address, '127.0.0.1');
    assert.match(site.url, /^http:\/\/127\.0\.0\.1:\d+\/$/);
  });

  test('the encoding chosen from Accept-Encoding', () => {
    const cases = [
      ['br', 'br'],
      ['gzip', 'gzip'],
      ['gzip, deflate, br', 'br'],
      ['gzip, br;q=0', 'gzip'],
      ['br;q=0.5, gzip;q=0.8', 'gzip'],
      ['br;q=0.8, gzip;q=0.8', 'br'],
      ['GZIP', 'gzip'],
      ['*', 'br'],
      ['*;q=0, gzip', 'gzip'],
      ['identity', null],
      ['deflate', null],
      ['', null],
      [undefined, null],
      ['br;q=0, gzip;q=0', null],
      ['gzip;q=nonsense', null],
    ];
    for (const [header, want] of cases) assert.equal(chooseEncoding(header), want, `Accept-Encoding: ${header}`);
  });

  test('every type with its Content-Type, compressed as the request accepts, the same bytes decoded', async () => {
    for (const [name, file] of Object.entries(kFiles)) {
      for (const accept of [undefined, 'gzip', 'gzip, deflate, br']) {
        const response = await get(`/${name}`, { headers: accept ? { 'Accept-Encoding': accept } : {} });
        const what = `${name} with Accept-Encoding ${accept}`;
        assert.equal(response.status, 200, what);
        assert.equal(response.headers['content-type'], file.type, what);
        const want = file.compressed && accept ? (accept.includes('br') ? 'br' : 'gzip') : undefined;
        assert.equal(response.headers['content-encoding'], want, what);
        assert.equal(Number(response.headers['content-length']), response.body.length, what);
        assert.ok(decode(response).equals(file.body), `${what}: the file's bytes`);
        if (want) assert.ok(response.body.length < file.body.length / 2, `${what}: smaller`);
        assert.equal(response.headers.vary, file.compressed ? 'Accept-Encoding' : undefined, what);
        assert.equal(response.headers['cache-control'], 'no-cache', what);
        assert.equal(response.headers['x-content-type-options'], 'nosniff', what);
      }
    }
  });

  test('the brotli and gzip bodies decode with the reference tools too', async () => {
    const br = await get('/tipur.js', { headers: { 'Accept-Encoding': 'br' } });
    assert.ok(execFileSync('brotli', ['--decompress', '--stdout'], { input: br.body }).equals(kFiles['tipur.js'].body));
    const gz = await get('/tipur.js', { headers: { 'Accept-Encoding': 'gzip' } });
    assert.ok(execFileSync('gzip', ['--decompress', '--stdout'], { input: gz.body }).equals(kFiles['tipur.js'].body));
  });

  test("the folder's index.html for / and for a subfolder's /", async () => {
    assert.ok((await get('/')).body.equals(kFiles['index.html'].body));
    assert.ok((await get('/sub/')).body.equals(kFiles['sub/index.html'].body));
    assert.equal((await get('/sub')).status, 404, 'a folder without its slash is not a file');
  });

  test('an ETag per representation, and 304 when it still matches', async () => {
    const plain = await get('/tipur.js');
    const br = await get('/tipur.js', { headers: { 'Accept-Encoding': 'br' } });
    assert.match(plain.headers.etag, /^"[\w-]+"$/);
    assert.notEqual(plain.headers.etag, br.headers.etag);
    const again = await get('/tipur.js', { headers: { 'Accept-Encoding': 'br', 'If-None-Match': br.headers.etag } });
    assert.equal(again.status, 304);
    assert.equal(again.body.length, 0);
    const other = await get('/tipur.js', { headers: { 'Accept-Encoding': 'gzip', 'If-None-Match': br.headers.etag } });
    assert.equal(other.status, 200, 'another encoding is another representation');
  });

  test('HEAD: the headers without the body; other methods refused', async () => {
    const head = await get('/index.html', { method: 'HEAD', headers: { 'Accept-Encoding': 'gzip' } });
    const full = await get('/index.html', { headers: { 'Accept-Encoding': 'gzip' } });
    assert.equal(head.status, 200);
    assert.equal(head.body.length, 0);
    assert.equal(head.headers['content-length'], full.headers['content-length']);
    for (const method of ['POST', 'PUT', 'DELETE']) {
      const response = await get('/index.html', { method });
      assert.equal(response.status, 405, method);
      assert.equal(response.headers.allow, 'GET, HEAD');
    }
  });

  test('nothing outside the folder, however the path is written', async () => {
    const cases = [
      '/../secret.txt',
      '/../../secret.txt',
      '/sub/../../secret.txt',
      '/%2e%2e/secret.txt',
      '/%2E%2E/secret.txt',
      '/..%2fsecret.txt',
      '/%2e%2e%2fsecret.txt',
      '/sub/%2e%2e/%2e%2e/secret.txt',
      '/..%5csecret.txt',
      '/%2e%2e%5csecret.txt',
      '/link.txt',
      '/up/secret.txt',
      '/../site-private/key.txt',
      '/%00',
      '/index.html%00.png',
      '/%',
      '/%zz',
      '//etc/passwd',
      '/missing.js',
      `/${'a'.repeat(5000)}`,
    ];
    for (const path of cases) {
      const response = await get(path);
      assert.equal(response.status, 404, path);
      assert.ok(!response.body.toString().includes('not for the web'), `${path}: nothing of the file`);
    }
  });
});
