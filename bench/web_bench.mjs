#!/usr/bin/env node
// Figures of the browser edition in Debian's headless Chromium, in real time:
//   - the site's size, raw and as gzip (level 6, as static hosts compress);
//   - page load to the start gate, and the gate's click to the splash in
//     xterm.js's buffer, beside a trivial page's load in the same browser;
//   - the page's main-thread CPU during the splash pause (Chromium's
//     Performance.getMetrics TaskDuration), beside an idle blank page's;
//   - with --signal (about 7 minutes): the tone changes of one training
//     game's 210 s signal against their ideal times, on the page's clock and
//     on the audio clock.
// Usage: bench/web_bench.mjs [--runs=N] [--signal]   (after tools/web)
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { GamePage, launchBrowser, row, siteDir, startServer } from '../tests/web/harness.mjs';

const args = process.argv.slice(2);
const runs = Number((args.find((a) => a.startsWith('--runs=')) ?? '--runs=5').slice(7));
const withSignal = args.includes('--signal');
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// --- Size
let raw = 0;
let gzip = 0;
for (const name of readdirSync(siteDir).sort()) {
  const bytes = readFileSync(join(siteDir, name));
  const packed = gzipSync(bytes, { level: 6 }).length;
  raw += statSync(join(siteDir, name)).size;
  gzip += packed;
  console.log(`size ${name}: ${bytes.length} bytes, gzip ${packed}`);
}
console.log(`size total: ${raw} bytes (${(raw / 1024).toFixed(1)} KiB), gzip ${gzip} (${(gzip / 1024).toFixed(1)} KiB)`);

const server = await startServer();
const chromium = await launchBrowser();
try {
  // --- Page load to splash, beside a trivial page
  const trivial = [];
  const gate = [];
  const splash = [];
  for (let i = 0; i < runs; i++) {
    const blank = await chromium.browser.newPage();
    let t0 = performance.now();
    await blank.goto('data:text/html,<p>tipur</p>', { waitUntil: 'load' });
    trivial.push(performance.now() - t0);
    await blank.close();

    const page = await chromium.browser.newPage();
    const cdp = await page.createCDPSession();
    await cdp.send('Network.enable');
    await cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
    t0 = performance.now();
    await page.goto(server.url, { waitUntil: 'load' });
    await page.evaluate(() => new Promise((ready) => {
      const look = () => (document.getElementById('gate').textContent.startsWith('Click') ? ready() : setTimeout(look, 1));
      look();
    }));
    gate.push(performance.now() - t0);
    const box = await (await page.$('#gate')).boundingBox();
    const t1 = performance.now();
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    // Polled in the page itself, each animation frame, so the figure is not the polling's.
    await page.evaluate(() => new Promise((shown) => {
      const look = () => {
        const buffer = window.tipur.terminal.buffer.active;
        if (buffer.getLine(buffer.viewportY).translateToString(true).trimEnd() === 'Vorkell Presents') shown();
        else setTimeout(look, 1);
      };
      look();
    }));
    splash.push(performance.now() - t1);

    if (i === runs - 1) {
      // --- CPU during the pause, beside an idle blank page
      const cpu = async (target) => {
        const session = await target.createCDPSession();
        await session.send('Performance.enable');
        const read = async () => Object.fromEntries((await session.send('Performance.getMetrics')).metrics
                                                        .map((m) => [m.name, m.value]));
        await sleep(1000);
        const a = await read();
        await sleep(10000);
        const b = await read();
        return { task: (b.TaskDuration - a.TaskDuration) / (b.Timestamp - a.Timestamp),
                 script: (b.ScriptDuration - a.ScriptDuration) / (b.Timestamp - a.Timestamp) };
      };
      const game = await cpu(page);
      const idle = await chromium.browser.newPage();
      await idle.goto('data:text/html,<p>idle</p>');
      const anchor = await cpu(idle);
      await idle.close();
      console.log(`cpu during the splash pause: main thread ${(game.task * 100).toFixed(3)}% ` +
                  `(script ${(game.script * 100).toFixed(3)}%); idle blank page ${(anchor.task * 100).toFixed(3)}%`);
    }
    await page.close();
  }
  console.log(`load: trivial page median ${median(trivial).toFixed(1)} ms; site to gate median ${median(gate).toFixed(1)} ms ` +
              `(max ${Math.max(...gate).toFixed(1)}), click to splash median ${median(splash).toFixed(1)} ms ` +
              `(max ${Math.max(...splash).toFixed(1)}); ${runs} runs, cache off`);

  // --- The signal in real time
  if (withSignal) {
    const game = await GamePage.open(chromium.browser, server.url, { virtualTime: false });
    await game.start();
    await game.type('1\r3\r7\r');
    const deadline = Date.now() + 420000;
    for (;;) {
      const s = await game.screen();
      if (row(s, 11).startsWith('Chcete') || row(s, 12).startsWith('Chcete')) break;
      if (Date.now() > deadline) throw new Error('no verdict');
      await sleep(1000);
    }
    const log = await game.audioLog();
    const pitches = log.filter((e) => e.param === 'frequency' && e.method === 'setValueAtTime');
    const page0 = pitches[0].at;
    const audio0 = pitches[0].when;
    const pageErr = pitches.map((e, k) => e.at - (page0 + 5000 * k));
    const audioErr = pitches.map((e, k) => (e.when - (audio0 + 5 * k)) * 1000);
    const lengths = pitches.slice(1).map((e, k) => e.at - pitches[k].at);
    console.log(`signal: ${pitches.length} runs, lengths ${Math.min(...lengths).toFixed(2)}-${Math.max(...lengths).toFixed(2)} ms; ` +
                `start error on the page clock max ${Math.max(...pageErr).toFixed(2)} ms (last ${pageErr.at(-1).toFixed(2)}), ` +
                `on the audio clock max ${Math.max(...audioErr.map(Math.abs)).toFixed(2)} ms (last ${audioErr.at(-1).toFixed(2)})`);
    await game.close();
  }
} finally {
  await chromium.close();
  await server.close();
}
