#!/usr/bin/env node
// The bytes a first load of the site moves, file by file, as
// tools/site-server.mjs serves them (brotli when the browser accepts it, as
// Debian's Chromium and Firefox ESR do): a cold load (a fresh browser context:
// no cache, no service worker) counted from the navigation until the start
// gate reads "Click..." (or "Tap...") and no request has been open or begun
// for a second (so the service worker's copy of the site counts when it
// happens in that time), then a return visit (a new tab of the same context)
// counted the same way. Every response the server sends is counted by its
// body's bytes (a 304 moves none); headers are left out.
//
// Usage: bench/first_load_bytes.mjs [--engine=chromium|firefox] [--budget=KiB]   (after tools/web)
// The site is build-web/site (or TIPUR_SITE). With --budget, the exit status
// is 1 when the cold load moved more than that many KiB.
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { brotliCompressSync, constants as zlib } from 'node:zlib';
import { launchBrowser, siteDir } from '../tests/web/harness.mjs';
import { serveSite } from '../tools/site-server.mjs';

const args = process.argv.slice(2);
const option = (name, fallback) =>
  (args.find((a) => a.startsWith(`--${name}=`)) ?? `--${name}=${fallback}`).split('=')[1];
const engine = option('engine', process.env.TIPUR_BROWSER ?? 'chromium');
const budget = option('budget', '') === '' ? null : Number(option('budget', ''));
const kIdleMs = 1000;
const kLimitMs = 60000;
const kib = (n) => (n / 1024).toFixed(1);
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// Every response, with what it moved; the requests still open.
const responses = [];
let open = 0;
let lastActivity = 0;
const site = await serveSite({ root: siteDir });
site.server.prependListener('request', (request, response) => {
  open++;
  lastActivity = performance.now();
  const begun = performance.now();
  // The server sets its headers in writeHead: what it sent, kept here.
  let sent = {};
  const writeHead = response.writeHead.bind(response);
  response.writeHead = (status, headers) => {
    sent = headers ?? {};
    return writeHead(status, headers);
  };
  let counted = false;
  const count = () => {
    if (counted) return;
    counted = true;
    open--;
    lastActivity = performance.now();
    const length = Number(sent['Content-Length'] ?? 0);
    responses.push({
      at: begun,
      path: new URL(request.url, 'http://localhost').pathname,
      status: response.statusCode,
      bytes: response.statusCode === 200 && request.method !== 'HEAD' ? length : 0,
      encoding: sent['Content-Encoding'] ?? 'identity',
      // A request the service worker made for its copy of the site asks again
      // (Cache-Control: no-cache) from a fetch() outside any page element.
      revalidates: /no-cache/.test(request.headers['cache-control'] ?? '') || request.headers.pragma === 'no-cache',
      worker: request.headers['service-worker'] === 'script',
    });
  };
  response.on('finish', count);
  response.on('close', count);
});

// The page's clock when the gate first offers its key, from before any script.
function markGate() {
  const look = () => {
    const gate = document.getElementById('gate');
    if (window.__gateAt === undefined && /^(Click|Tap)/.test(gate?.textContent ?? '')) {
      window.__gateAt = performance.now();
    }
  };
  new MutationObserver(look).observe(document, { subtree: true, childList: true, characterData: true });
}

// One visit in a new tab of `context`: the responses from its navigation to a
// second of quiet after the gate.
async function visit(context) {
  const page = await context.newPage();
  await page.evaluateOnNewDocument(markGate);
  const first = responses.length;
  const started = performance.now();
  await page.goto(site.url, { waitUntil: 'load', timeout: kLimitMs });
  await page.waitForFunction(() => window.__gateAt !== undefined, { polling: 'raf', timeout: kLimitMs });
  const gateMs = await page.evaluate(() => window.__gateAt);
  while (open > 0 || performance.now() - lastActivity < kIdleMs) {
    if (performance.now() - started > kLimitMs) throw new Error(`requests still open after ${kLimitMs} ms`);
    await sleep(50);
  }
  const worker = await page.evaluate(() => Boolean(navigator.serviceWorker?.controller));
  await page.close();
  return { gateMs, worker, started, responses: responses.slice(first) };
}

function report(what, { gateMs, worker, started, responses: moved }) {
  const total = moved.reduce((sum, r) => sum + r.bytes, 0);
  console.log(
    `${engine}: ${what}: ${kib(total)} KiB in ${moved.length} responses ` +
      `(the gate at ${gateMs.toFixed(0)} ms on the page's clock; ` +
      `${worker ? 'a service worker controls the page' : 'no service worker controls the page'})`,
  );
  for (const r of moved) {
    const who = r.worker ? ' (the service worker script)' : r.revalidates ? ' (asked again: no-cache)' : '';
    console.log(
      `  ${(r.at - started).toFixed(0).padStart(6)} ms  ${r.path.padEnd(24)} ${String(r.status)} ` +
        `${r.encoding.padEnd(8)} ${String(r.bytes).padStart(7)} B${who}`,
    );
  }
  return total;
}

// What each file of the site is as the server sends it with brotli, and
// whether the cold load asked for it.
function siteFiles(cold) {
  const asked = new Set(cold.responses.map((r) => (r.path === '/' ? 'index.html' : r.path.slice(1))));
  const files = readdirSync(siteDir, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile())
    .map((entry) => relative(siteDir, join(entry.parentPath ?? entry.path, entry.name)))
    .sort();
  let all = 0;
  const rows = files.map((name) => {
    const body = readFileSync(join(siteDir, name));
    const br = brotliCompressSync(body, {
      params: { [zlib.BROTLI_PARAM_QUALITY]: 11, [zlib.BROTLI_PARAM_SIZE_HINT]: body.length },
    }).length;
    all += br;
    return `  ${name.padEnd(24)} ${String(body.length).padStart(7)} B raw ${String(br).padStart(7)} B brotli${
      asked.has(name) ? '' : '  (not in the cold load)'
    }`;
  });
  console.log(`${engine}: the site: ${files.length} files, ${kib(all)} KiB brotli`);
  for (const row of rows) console.log(row);
}

const browser = await launchBrowser({ engine });
let cold;
try {
  // A browser's first navigation pays for its own start (here 0.7-1 s before
  // the page's deferred scripts are asked for): a visit in a context of its
  // own takes that first, so that the cold load's gate time is a first visit's.
  const first = await browser.browser.createBrowserContext();
  await visit(first);
  await first.close();
  responses.length = 0;
  const context = await browser.browser.createBrowserContext();
  cold = await visit(context);
  const back = await visit(context);
  await context.close();
  const coldTotal = report('cold load to the gate and a second of quiet', cold);
  report('return visit (a new tab of the same profile), the same way', back);
  siteFiles(cold);
  if (budget !== null) {
    const within = coldTotal <= budget * 1024;
    console.log(
      `${engine}: budget ${budget} KiB: the cold load moved ${kib(coldTotal)} KiB, ${within ? 'within' : 'OVER'}`,
    );
    if (!within) process.exitCode = 1;
  }
} finally {
  await browser.close();
  await site.close();
}
