#!/usr/bin/env node
// Figures of the browser edition in Debian's headless Chromium or Firefox ESR
// (--engine=, default chromium), in real time, the site served compressed by
// tools/site-server.mjs on the loopback interface:
//   - the site's transfer size: each file as the server sends it with brotli
//     and with gzip, and as it is;
//   - load to the start gate (the page's own clock from the navigation's
//     start to the gate's "Click..."), cold (a fresh browser context: no
//     cache, no service worker) and warm (a return visit: the next navigation
//     in the same context, in a new tab), beside a trivial one-line page's
//     load event on the same profile; unthrottled and, in Chromium, throttled
//     (1.6 Mbit/s down, 750 kbit/s up, 150 ms round trip, the CPU slowed 4
//     times, by Chromium's emulation; Firefox has no such emulation over
//     WebDriver BiDi);
//   - on the same loads, the gate clicked as soon as it is shown: from the
//     click to the splash on the screen and to the main menu (the first frame
//     that shows each; quick play, so 6000 ms of the latter are the splash's
//     pause), and from the navigation to the main menu;
//   - with --before=DIR, the loads of a second site (an earlier build) too,
//     taken in turn with the site's in every run, so both meet the same
//     machine;
//   - main-thread CPU during the splash pause (with the Screen reader switch
//     off, then on: the page's log and xterm.js's rows) and (with --signal)
//     during the signal, beside an idle blank page in the same browser: in Chromium the
//     page's own TaskDuration (Performance.getMetrics), in Firefox the CPU
//     time of its content processes' main threads ("Web Content", "Isolated Web
//     Content") from /proc's schedstat;
//   - with --signal (about 7 minutes): the splash pause's length, and the tone
//     changes of one training game's 210 s signal against their ideal times,
//     on the page's clock and on the audio clock.
// With --loads, only the size and the loads.
// Usage: bench/web_bench.mjs [--engine=chromium|firefox] [--runs=N] [--signal] [--loads] [--before=DIR]
// (after tools/web; the site is build-web/site, or TIPUR_SITE)
import { readdirSync, readFileSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { join, relative } from 'node:path';
import { GamePage, launchBrowser, siteDir, startServer } from '../tests/web/harness.mjs';

const args = process.argv.slice(2);
const option = (name, fallback) =>
  (args.find((a) => a.startsWith(`--${name}=`)) ?? `--${name}=${fallback}`).split('=')[1];
const runs = Number(option('runs', 5));
const engine = option('engine', process.env.TIPUR_BROWSER ?? 'chromium');
const withSignal = args.includes('--signal');
const loadsOnly = args.includes('--loads');
const beforeDir = option('before', '');
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const range = (xs) =>
  `median ${median(xs).toFixed(0)} ms (${Math.min(...xs).toFixed(0)}-${Math.max(...xs).toFixed(0)})`;
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const say = (line) => console.log(`${engine}: ${line}`);

const server = await startServer();
const trivialDir = mkdtempSync(join(tmpdir(), 'tipur-trivial-'));
writeFileSync(
  join(trivialDir, 'index.html'),
  '<!doctype html><title>t</title><link rel="icon" href="data:,"><p>tipur</p>\n',
);
const trivial = await startServer(trivialDir);
const before = beforeDir ? await startServer(beforeDir) : null;

// --- Size: what the server sends for each file of the site.
function fetchLength(url, encoding) {
  return new Promise((done, failed) => {
    request(url, { headers: encoding ? { 'Accept-Encoding': encoding } : {} }, (response) => {
      let length = 0;
      response.on('data', (chunk) => {
        length += chunk.length;
      });
      response.on('end', () => done({ length, encoding: response.headers['content-encoding'] ?? 'identity' }));
    })
      .on('error', failed)
      .end();
  });
}
const files = readdirSync(siteDir, { recursive: true, withFileTypes: true })
  .filter((entry) => entry.isFile())
  .map((entry) => relative(siteDir, join(entry.parentPath ?? entry.path, entry.name)))
  .sort();
const totals = { identity: 0, gzip: 0, br: 0 };
const sizes = [];
for (const name of files) {
  const url = server.url + name;
  const one = {};
  for (const [key, encoding] of [
    ['identity', null],
    ['gzip', 'gzip'],
    ['br', 'br'],
  ]) {
    one[key] = (await fetchLength(url, encoding)).length;
    totals[key] += one[key];
  }
  sizes.push(`${name} ${(one.br / 1024).toFixed(1)}`);
}
const kib = (n) => `${(n / 1024).toFixed(1)} KiB`;
say(
  `size: ${files.length} files, ${kib(totals.identity)} as they are, ${kib(totals.gzip)} as gzip (level 9), ` +
    `${kib(totals.br)} as brotli (quality 11); brotli in KiB: ${sizes.join(', ')}`,
);

const browser = await launchBrowser({ engine });
try {
  // What the browser asks the server for, to say what it was sent.
  const accepted = new Set();
  server.requests.length = 0;

  // --- Load to the gate, and on to the main menu
  // The page's clock when the gate first reads "Click...", from before any
  // script; when the first key or click came (its event's time stamp); and
  // `__untilMenu()`, the first frames that show the splash and the main menu.
  function markGate() {
    const look = () => {
      const gate = document.getElementById('gate');
      if (window.__gateAt === undefined && gate?.textContent.startsWith('Click')) window.__gateAt = performance.now();
    };
    new MutationObserver(look).observe(document, { subtree: true, childList: true, characterData: true });
    const pressed = (event) => {
      if (event.isTrusted && window.__keyAt === undefined) window.__keyAt = event.timeStamp;
    };
    for (const type of ['pointerdown', 'keydown']) window.addEventListener(type, pressed, true);
    window.__untilMenu = () =>
      new Promise((done) => {
        const at = {};
        const line = (y) => window.tipur?.terminal?.buffer.active.getLine(y)?.translateToString(true) ?? '';
        const frame = (now) => {
          if (at.splash === undefined && line(0) === 'Vorkell Presents') at.splash = now;
          if (line(2) === ' '.repeat(31) + 'Main Menu') {
            done({ key: window.__keyAt, splash: at.splash ?? now, menu: now });
          } else {
            requestAnimationFrame(frame);
          }
        };
        requestAnimationFrame(frame);
      });
  }
  const throttles = engine === 'chromium' ? [false, true] : [false];
  // One visit in a new tab: for the site, the gate, then its click and the
  // game up to the main menu; for the trivial page, its load event.
  async function load(context, url, throttled, site) {
    const page = await context.newPage();
    page.on('request', (r) => {
      const e = r.headers()['accept-encoding'];
      if (e) accepted.add(e);
    });
    if (throttled) {
      await page.emulateNetworkConditions({ download: 1.6e6 / 8, upload: 750e3 / 8, latency: 150 });
      await page.emulateCPUThrottling(4);
    }
    if (site) await page.evaluateOnNewDocument(markGate);
    await page.goto(site ? `${url}?quick=1` : url, { waitUntil: 'load', timeout: 120000 });
    let figures;
    if (site) {
      await page.waitForFunction(() => window.__gateAt !== undefined, { polling: 'raf', timeout: 120000 });
      const gate = await page.evaluate(() => window.__gateAt);
      // The service worker installs and takes its files meanwhile, as in a
      // player's first seconds.
      await page.click('#gate');
      const at = await page.evaluate(() => window.__untilMenu());
      figures = { gate, splash: at.splash - at.key, menu: at.menu - at.key, toMenu: at.menu };
    } else {
      figures = { gate: await page.evaluate(() => performance.getEntriesByType('navigation')[0].loadEventEnd) };
    }
    await page.close();
    return figures;
  }
  const sites = [['site', server.url], ...(before ? [['before', before.url]] : []), ['trivial', trivial.url]];
  for (const throttled of throttles) {
    const figures = Object.fromEntries(sites.map(([name]) => [name, { cold: [], warm: [] }]));
    for (let i = 0; i < runs; i++) {
      for (const [name, url] of sites) {
        const context = await browser.browser.createBrowserContext();
        figures[name].cold.push(await load(context, url, throttled, name !== 'trivial'));
        figures[name].warm.push(await load(context, url, throttled, name !== 'trivial'));
        await context.close();
      }
    }
    const profile = throttled ? 'throttled (1.6 Mbit/s down, 150 ms round trip, CPU / 4)' : 'unthrottled';
    const of = (list, key) => range(list.map((f) => f[key]));
    for (const [name] of sites) {
      const { cold, warm } = figures[name];
      const what = { site: 'the site', before: `the site before (${beforeDir})`, trivial: 'the trivial page' }[name];
      let line = `${what}, ${profile}, ${runs} runs: to the ${name === 'trivial' ? 'load event' : 'gate'} cold ${of(cold, 'gate')}, warm ${of(warm, 'gate')}`;
      if (name !== 'trivial') {
        line +=
          `; from the click to the splash cold ${of(cold, 'splash')}, warm ${of(warm, 'splash')}` +
          `; to the main menu (quick play: 6000 ms of it the pause) cold ${of(cold, 'menu')}, warm ${of(warm, 'menu')}` +
          `; from the navigation to the main menu cold ${of(cold, 'toMenu')}, warm ${of(warm, 'toMenu')}`;
      }
      say(line);
    }
    const warmGate = (name) => median(figures[name].warm.map((f) => f.gate));
    const ratios = sites
      .filter(([name]) => name !== 'trivial')
      .map(
        ([name]) => `${name === 'site' ? 'the site' : 'before'} ${(warmGate(name) / warmGate('trivial')).toFixed(2)}`,
      );
    say(`return visit to the gate over the trivial page's return visit, ${profile}: ${ratios.join(', ')}`);
  }
  if (engine !== 'chromium') say('no throttled loads: WebDriver BiDi emulates no network speed or CPU (only offline)');
  const served = [...new Set(server.requests)].join(' ');
  say(`the browser's Accept-Encoding: ${[...accepted].join(' | ')}; the site's requests: ${served}`);

  if (!loadsOnly) await cpuAndSignal();
} finally {
  await browser.close();
  await server.close();
  await trivial.close();
  await before?.close();
  rmSync(trivialDir, { recursive: true, force: true });
}

// The CPU of the splash's pause and the signal's timing (not with --loads).
async function cpuAndSignal() {
  // --- CPU, beside an idle blank page
  async function cpuMeter(page) {
    if (engine === 'chromium') {
      const session = await page.createCDPSession();
      await session.send('Performance.enable');
      const read = async () =>
        Object.fromEntries((await session.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
      return async (seconds) => {
        const a = await read();
        await sleep(seconds * 1000);
        const b = await read();
        return (b.TaskDuration - a.TaskDuration) / (b.Timestamp - a.Timestamp);
      };
    }
    // Firefox: the main threads of the browser's content processes.
    const root = browser.browser.process().pid;
    const ticks = () => {
      const processes = new Map();
      for (const pid of readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
        try {
          const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
          const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
          processes.set(Number(pid), {
            parent: Number(fields[1]),
            name: readFileSync(`/proc/${pid}/comm`, 'utf8').trim(),
          });
        } catch {
          // a process that ended meanwhile
        }
      }
      // The browser's content processes (children of its fork server): the
      // CPU time of each one's main thread (its first task's schedstat, in ns).
      const descends = (pid) => {
        for (let p = processes.get(pid)?.parent; p > 1; p = processes.get(p)?.parent) if (p === root) return true;
        return false;
      };
      let sum = 0;
      for (const [pid, info] of processes) {
        if (!['Web Content', 'Isolated Web Co'].includes(info.name) || !descends(pid)) continue;
        try {
          sum += Number(readFileSync(`/proc/${pid}/task/${pid}/schedstat`, 'utf8').split(' ')[0]);
        } catch {
          // ended meanwhile
        }
      }
      return sum / 1e9;
    };
    return async (seconds) => {
      const a = ticks();
      const t0 = performance.now();
      await sleep(seconds * 1000);
      return (ticks() - a) / ((performance.now() - t0) / 1000);
    };
  }
  const percent = (x) => `${(x * 100).toFixed(3)}%`;
  const blank = await browser.browser.newPage();
  await blank.goto(`${trivial.url}`);
  await sleep(1000);
  const idle = await (await cpuMeter(blank))(10);
  await blank.close();

  // Splash at real speed: the pause's length from the page's terminal writes.
  // The bench waits in the page, on its writes and tone changes: a driver
  // that polls the page over WebDriver BiDi makes Firefox's timers fire late
  // (a 20 s delay polled every 500 ms ended 140-200 ms late here).
  function recordWrites() {
    window.__writes = [];
    const waiters = [];
    const look = () => {
      for (const waiter of waiters.splice(0)) waiter();
    };
    const line = (y) => window.tipur.terminal.buffer.active.getLine(y).translateToString(true);
    const conditions = {
      splash: () => line(0).startsWith('Vorkell Presents'),
      signal: () => window.__audioLog.some((e) => e.param === 'frequency' && e.method === 'setValueAtTime'),
      verdict: () => line(10).startsWith('Chcete') || line(11).startsWith('Chcete'),
    };
    window.__waitFor = (name) =>
      new Promise((done) => {
        const check = () => (conditions[name]() ? done() : waiters.push(check));
        check();
      });
    window.addEventListener('DOMContentLoaded', () => {
      const terminal = window.tipur?.terminal;
      if (!terminal) return;
      const write = terminal.write.bind(terminal);
      terminal.write = (data, callback) => {
        window.__writes.push(performance.now());
        return write(data, () => {
          callback?.();
          look();
        });
      };
      const push = window.__audioLog.push.bind(window.__audioLog);
      window.__audioLog.push = (...entries) => {
        const n = push(...entries);
        look();
        return n;
      };
    });
  }
  const game = await GamePage.open(browser, server.url, { clock: 'real', beforeLoad: recordWrites });
  await game.start();
  await game.page.evaluate(() => window.__waitFor('splash'));
  if (withSignal) await game.type('1\r3\r7\r'); // read after the splash: a training game's guess
  const meter = await cpuMeter(game.page);
  await sleep(2000);
  const splashCpu = await meter(10);
  say(`main-thread CPU: during the splash pause ${percent(splashCpu)} of a core; an idle blank page ${percent(idle)}`);

  // --- The signal in real time
  if (withSignal) {
    await game.page.evaluate(() => window.__waitFor('signal'));
    const writes = await game.page.evaluate(() => window.__writes);
    // The longest time between two writes before the signal: the splash's and the menu's.
    const gap = Math.max(...writes.slice(1).map((t, k) => t - writes[k]));
    say(`splash pause: ${gap.toFixed(1)} ms between the splash's last write and the menu's first (180000)`);
    await sleep(20000);
    const signalCpu = await meter(10);
    say(`main-thread CPU: during the signal ${percent(signalCpu)} of a core; an idle blank page ${percent(idle)}`);
    await game.page.evaluate(() => window.__waitFor('verdict'));
    const pitches = (await game.audioLog()).filter((e) => e.param === 'frequency' && e.method === 'setValueAtTime');
    const page0 = pitches[0].at;
    const audio0 = pitches[0].when;
    const pageErr = pitches.map((e, k) => e.at - (page0 + 5000 * k));
    const audioErr = pitches.map((e, k) => (e.when - (audio0 + 5 * k)) * 1000);
    const lengths = pitches.slice(1).map((e, k) => e.at - pitches[k].at);
    const tab = await game.page.evaluate(
      () => `${document.visibilityState}, ${document.hasFocus() ? '' : 'not '}focused`,
    );
    say(`signal's run lengths in ms: ${lengths.map((ms) => ms.toFixed(0)).join(' ')} (the tab ${tab})`);
    say(
      `signal: ${pitches.length} runs, lengths ${Math.min(...lengths).toFixed(2)}-${Math.max(...lengths).toFixed(2)} ms (5000); ` +
        `start error on the page clock max ${Math.max(...pageErr).toFixed(2)} ms (last ${pageErr.at(-1).toFixed(2)}), ` +
        `on the audio clock max ${Math.max(...audioErr.map(Math.abs)).toFixed(2)} ms (last ${audioErr.at(-1).toFixed(2)})`,
    );
  }
  await game.close();

  // The splash pause again, with the Screen reader switch on from the start.
  const reading = await GamePage.open(browser, server.url, {
    clock: 'real',
    beforeLoad: [recordWrites, () => localStorage.setItem('tipur.reader', 'on')],
  });
  await reading.start();
  await reading.page.evaluate(() => window.__waitFor('splash'));
  const readingMeter = await cpuMeter(reading.page);
  await sleep(2000);
  const readingCpu = await readingMeter(10);
  const logLines = await reading.page.evaluate(() => document.getElementById('transcript').children.length);
  say(
    `main-thread CPU: during the splash pause with Screen reader on ${percent(readingCpu)} of a core ` +
      `(off: ${percent(splashCpu)}; the log holds ${logLines} line)`,
  );
  await reading.page.evaluate(() => localStorage.clear());
  await reading.close();
}
