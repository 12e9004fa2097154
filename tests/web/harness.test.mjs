// The harness itself, on a fixture site in the browser under test: the fake
// clock keeps the browser's rules for timers, and a page's errors and policy
// violations reach the test.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { engine, GamePage, launchBrowser, startServer } from './harness.mjs';

const kClockPage = `<!doctype html><meta charset="utf-8"><title>clock</title><link rel="icon" href="data:,">
<script src="clock.js"></script>`;
const kClockScript = `
'use strict';
window.log = [];
const t0 = performance.now();
const at = (what) => window.log.push([what, performance.now() - t0]);
window.startTimers = () => {
  setTimeout(() => at('300'), 300);
  setTimeout(() => at('100'), 100);
  const cancelled = setTimeout(() => at('cancelled'), 150);
  clearTimeout(cancelled);
  setTimeout((a, b) => at('200 ' + a + b), 200, 'x', 'y');
  // Two at one time: the first one's microtask runs before the second fires.
  setTimeout(() => { at('250 a'); Promise.resolve().then(() => at('250 a microtask')); }, 250);
  setTimeout(() => at('250 b'), 250);
  let ticks = 0;
  const interval = setInterval(() => { ticks++; if (ticks === 3) { at('interval 3'); clearInterval(interval); } }, 1000);
  scheduler.postTask(() => 'done', { delay: 500 }).then((value) => at('task ' + value));
  const controller = new TaskController();
  scheduler.postTask(() => at('aborted task ran'), { delay: 400, signal: controller.signal })
      .catch((error) => at('task aborted: ' + error.name));
  setTimeout(() => controller.abort(), 350);
  setTimeout(() => at('180 s'), 180000);
  setTimeout(() => at('at once'), 0);
};
window.dates = () => [Date.now(), new Date().getTime() - Date.now(), typeof Date(),
                      new Date(2000, 0, 2).getDate(), new Date() instanceof Date];
window.ready = true;
`;
// A note shown by a CSS animation's delay, as the page's stalled note is.
const kAnimationPage = `<!doctype html><meta charset="utf-8"><title>animation</title><link rel="icon" href="data:,">
<link rel="stylesheet" href="animation.css"><p id="note">shown</p><script src="clock.js"></script>`;
const kAnimationStyle = `
#note { visibility: hidden; animation: shown 0s 60s forwards; }
@keyframes shown { to { visibility: visible; } }
`;
const kPolicyPage = `<!doctype html><meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'self'">
<title>policy</title><link rel="icon" href="data:,"><script>window.inline = true;</script><script src="policy.js"></script>`;
const kPolicyScript = `
'use strict';
setTimeout(() => { throw new Error('thrown in a timer'); }, 10);
Promise.reject(new Error('rejected, never handled'));
console.error('logged as an error');
window.ready = true;
`;

const kTouchPage = `<!doctype html><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1"><title>touch</title><link rel="icon" href="data:,">
<button id="key" style="position: absolute; left: 100px; top: 200px; width: 60px; height: 50px">Enter</button>
<script src="touch.js"></script>`;
const kTouchScript = `
'use strict';
window.events = [];
for (const type of ['touchstart', 'touchend', 'pointerdown', 'click']) {
  document.getElementById('key').addEventListener(type, (event) => window.events.push(type + ' ' + (event.pointerType ?? '')));
}
window.ready = true;
`;

let dir;
let server;
let browser;

before(async () => {
  dir = mkdtempSync(join(tmpdir(), 'tipur-harness-test-'));
  const files = {
    'clock.html': kClockPage,
    'clock.js': kClockScript,
    'animation.html': kAnimationPage,
    'animation.css': kAnimationStyle,
    'policy.html': kPolicyPage,
    'policy.js': kPolicyScript,
    'touch.html': kTouchPage,
    'touch.js': kTouchScript,
  };
  for (const [name, content] of Object.entries(files)) writeFileSync(join(dir, name), content);
  server = await startServer(dir);
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.close();
  rmSync(dir, { recursive: true, force: true });
});

const ready = () => window.ready === true;
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

describe(`harness in ${engine}`, () => {
  test('the fake clock: still until advanced, each timer in order and in its own task, jumps over the waits', async () => {
    const game = await GamePage.open(browser, `${server.url}clock.html`, { waitFor: ready });
    try {
      const log = () => game.page.evaluate(() => window.log);
      const start = await game.now();
      await game.page.evaluate(() => window.startTimers());
      const [epoch] = await game.page.evaluate(() => window.dates());
      await sleep(300);
      assert.equal(await game.now(), start, 'the clock stands still in real time');
      assert.deepEqual(await log(), [['at once', 0]], 'a timer already due runs all the same');

      await game.advance(260);
      assert.equal(await game.now(), start + 260);
      assert.deepEqual(await log(), [
        ['at once', 0],
        ['100', 100],
        ['200 xy', 200],
        ['250 a', 250],
        ['250 a microtask', 250],
        ['250 b', 250],
      ]);
      await game.advance(180000);
      assert.deepEqual((await log()).slice(6), [
        ['300', 300],
        ['task aborted: AbortError', 350],
        ['task done', 500],
        ['interval 3', 3000],
        ['180 s', 180000],
      ]);
      assert.equal(await game.now(), start + 180260);
      const [epochAfter, sameMs, asFunction, fixedDate, isDate] = await game.page.evaluate(() => window.dates());
      assert.ok(Math.abs(epochAfter - epoch - 180260) <= 1, `Date follows the page clock: ${epochAfter - epoch} ms`);
      assert.equal(sameMs, 0, 'new Date() and Date.now() agree');
      assert.equal(asFunction, 'string');
      assert.equal(fixedDate, 2, 'a date given its fields is that date');
      assert.equal(isDate, true);
    } finally {
      await game.close();
    }
  });

  test('advanceUntil: steps of page time until a check in the page holds, or fails at its limit', async () => {
    const game = await GamePage.open(browser, `${server.url}clock.html`, { waitFor: ready });
    try {
      const start = await game.now();
      await game.page.evaluate(() => window.startTimers());
      await game.advanceUntil(() => window.log.some(([what]) => what === '180 s'), 'the 180 s timer', {
        limitMs: 200000,
        stepMs: 1000,
      });
      assert.equal(await game.now(), start + 180000, 'the step in which it fired');
      await game.advanceUntil(() => true, 'what holds already', { limitMs: 0 });
      assert.equal(await game.now(), start + 180000, 'no step when it holds already');
      await assert.rejects(
        game.advanceUntil(() => false, 'never', { limitMs: 300, stepMs: 100 }),
        /^Error: no never within 300 ms of page time$/,
      );
      assert.equal(await game.now(), start + 180300, 'up to the limit');
    } finally {
      await game.close();
    }
  });

  test("advanceAnimations: a CSS animation's delay passes when its time is moved on", async () => {
    const game = await GamePage.open(browser, `${server.url}animation.html`, { waitFor: ready });
    try {
      const shown = () => game.page.evaluate(() => getComputedStyle(document.getElementById('note')).visibility);
      assert.equal(await shown(), 'hidden');
      await game.advanceAnimations(50000);
      assert.equal(await shown(), 'hidden', 'ten seconds before its delay ends');
      await game.advanceAnimations(10000);
      assert.equal(await shown(), 'visible', 'at the end of its delay');
    } finally {
      await game.close();
    }
  });

  test('uncaught errors, unhandled rejections, console errors and policy violations are recorded', async () => {
    const game = await GamePage.open(browser, `${server.url}policy.html`, { waitFor: ready });
    try {
      await game.advance(20);
      await game.page.waitForFunction(() => true, { polling: 'raf' });
      await sleep(200);
      const found = game.unexpectedProblems().join('\n');
      for (const want of [
        /Content Security Policy violation: script-src/,
        /thrown in a timer/,
        /rejected, never handled/,
        /logged as an error/,
      ]) {
        assert.match(found, want);
      }
      assert.equal(await game.page.evaluate(() => window.inline), undefined, 'the inline script was blocked');
      game.allowErrors(/./); // all expected here
    } finally {
      await game.close();
    }
  });

  test("a phone's viewport and touch, a tap, the network off and on again", async () => {
    // Firefox emulates touch for the whole browser: a browser of its own.
    const touchBrowser = engine === 'firefox' ? await launchBrowser({ touch: true }) : browser;
    const viewport = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
    const game = await GamePage.open(touchBrowser, `${server.url}touch.html`, { waitFor: ready, viewport });
    try {
      assert.deepEqual(await game.viewport(), { width: 390, height: 844, scrollWidth: 390, scrollHeight: 844, dpr: 3 });
      assert.equal(await game.page.evaluate(() => matchMedia('(pointer: coarse)').matches), true, 'a coarse pointer');
      assert.deepEqual(await game.boxes(['#key', '#none']), {
        '#key': { x: 100, y: 200, width: 60, height: 50 },
        '#none': null,
      });
      await game.tap('#key');
      await game.page
        .waitForFunction(() => window.events.some((e) => e.startsWith('click')), { polling: 'raf', timeout: 5000 })
        .catch(() => {});
      const events = await game.page.evaluate(() => window.events);
      assert.ok(events.includes('touchstart ') && events.includes('touchend '), `touch events: ${events}`);
      assert.ok(
        events.some((e) => e.startsWith('click')),
        `a click: ${events}`,
      );

      const fetched = () =>
        game.page.evaluate(
          (url) =>
            fetch(url, { cache: 'no-store' }).then(
              (r) => r.status,
              () => 'failed',
            ),
          `${server.url}touch.js`,
        );
      assert.equal(await fetched(), 200);
      await game.setOffline(true);
      game.allowErrors(/Failed to load resource: net::ERR_INTERNET_DISCONNECTED/); // Chromium's note of it
      assert.equal(await fetched(), 'failed', 'offline');
      await game.setOffline(false);
      assert.equal(await fetched(), 200, 'online again');
    } finally {
      await game.close();
      if (touchBrowser !== browser) await touchBrowser.close();
    }
  });
});
