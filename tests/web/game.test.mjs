// The browser edition as a player meets it: the built site in a headless
// browser (TIPUR_BROWSER: chromium or firefox), the screen read from xterm.js's
// buffer, the keys typed into the page, the tone read from the page's audio
// graph. The harness's fake clock runs the three-minute splash and the
// 210-second signal in moments.
import assert from 'node:assert/strict';
import { readdirSync } from 'node:fs';
import { describe, test } from 'node:test';
import { siteFacts, testFacts } from './facts.mjs';
import { GamePage, row, siteDir } from './harness.mjs';
import {
  isMainMenu,
  isSplash,
  kEndLines,
  kSignalMs,
  kSplashMs,
  kSplashText,
  siteAndBrowser,
  untilEnd,
} from './play.mjs';

const site = siteAndBrowser();

// The terminal edition's table of the main menu (the one its screen tests
// use, as the build wrote it), so both editions are held to the same cells.
const kMainMenu = testFacts.mainMenu.sk;

// The splash as it waits: its one line, red.
const kSplash = [{ column: 1, row: 1, text: kSplashText, fg: testFacts.colours.red }];

// Checks every cell: the spans' characters in their colours on black, and
// blank black cells everywhere else.
function expectScreen(screen, spans, what) {
  const expected = new Map();
  for (const span of spans) {
    [...span.text].forEach((ch, i) => expected.set(`${span.column + i},${span.row}`, { ch, fg: span.fg }));
  }
  const wrong = [];
  for (let r = 1; r <= 25; r++) {
    for (let c = 1; c <= 80; c++) {
      const want = expected.get(`${c},${r}`) ?? { ch: ' ', fg: null };
      const ch = screen.text[r - 1][c - 1];
      const fg = screen.fg[r - 1][c - 1];
      const bg = screen.bg[r - 1][c - 1];
      if (ch !== want.ch || bg !== 0 || (want.fg !== null && ch !== ' ' && fg !== want.fg)) {
        wrong.push(
          `(${c},${r}) ${JSON.stringify(ch)} fg ${fg} bg ${bg}, want ${JSON.stringify(want.ch)} fg ${want.fg} bg 0`,
        );
      }
    }
  }
  assert.deepEqual(wrong.slice(0, 10), [], `${what}:\n${screen.text.join('\n')}`);
}

// The generator's draw below `n` after a reseed at the given local time.
function firstDrawAfterReseed([hour, minute, second, hundredths], n) {
  const seed = ((second << 24) | (hundredths << 16) | (hour << 8) | minute) >>> 0;
  const next = (Math.imul(seed, 134775813) + 1) >>> 0;
  return (next >>> 16) % n;
}

// Records the local time of every `new Date()` the page makes (the reseed's clock).
function recordReseedClock() {
  const RealDate = Date;
  window.__times = [];
  window.Date = class extends RealDate {
    constructor(...args) {
      super(...args);
      if (args.length === 0) {
        window.__times.push([
          this.getHours(),
          this.getMinutes(),
          this.getSeconds(),
          Math.floor(this.getMilliseconds() / 10),
        ]);
      }
    }
  };
}

// Keeps every AudioContext the page makes in window.__contexts; each one's
// __settled is false while a suspend or resume it was asked for is under way.
function recordAudioContexts() {
  const RealContext = window.AudioContext;
  window.__contexts = [];
  window.AudioContext = class extends RealContext {
    constructor(...args) {
      super(...args);
      window.__contexts.push(this);
      this.__changes = 0;
    }
  };
  for (const name of ['suspend', 'resume']) {
    const original = RealContext.prototype[name];
    RealContext.prototype[name] = function (...args) {
      this.__changes = (this.__changes ?? 0) + 1;
      this.__settled = false;
      const done = () => {
        if (--this.__changes === 0) this.__settled = true;
      };
      const result = original.apply(this, args);
      result.then(done, done);
      return result;
    };
  }
}

// The state of each audio context the page made, once every one has stopped
// changing: a suspend or resume completes on the audio thread, in real time
// (given up to 10 s of it, then read as it is).
async function contextStates(game) {
  await game.page
    .waitForFunction(() => window.__contexts.every((context) => context.__settled !== false), {
      polling: 'raf',
      timeout: 10000,
    })
    .catch(() => {});
  return game.page.evaluate(() => window.__contexts.map((context) => context.state));
}

describe('browser edition', () => {
  test('gate, splash, typed-ahead keys, main menu cell by cell, credits, quit with 0, play again', async () => {
    const game = await GamePage.open(site.browser, site.server.url, { beforeLoad: recordAudioContexts });
    try {
      const gate = await game.page.evaluate(() => document.getElementById('gate').textContent);
      assert.equal(gate, 'Click or press a key to start, with sound');
      await game.advance(2000);
      assert.ok(
        (await game.screen()).text.every((r) => r.trim() === ''),
        'nothing runs before the gesture',
      );

      await game.start();
      const splash = await game.until(isSplash, 'splash');
      expectScreen(splash, kSplash, 'the splash');
      assert.deepEqual(splash.cursor, [1, 2]);
      await game.advance(1500);
      assert.deepEqual(await contextStates(game), ['suspended'], 'no audio runs while nothing sounds');

      // Typed during the pause: nothing shows until the main menu reads it.
      // Meanwhile the input field is read-only (its caret still), and only then.
      const readOnly = () => game.page.evaluate(() => window.tipur.terminal.textarea.readOnly);
      assert.equal(await readOnly(), true, 'the input field is read-only in the pause');
      await game.type('3');
      await game.advance(kSplashMs - 2500);
      assert.ok(isSplash(await game.screen()), 'the splash lasts three minutes');
      const menu = await game.until((s) => row(s, 11) === 'Vasa volba je 3', 'main menu', { limitMs: 2000 });
      assert.equal(await readOnly(), false, "the main menu's question takes input as typed");
      expectScreen(
        menu,
        [...kMainMenu, { column: 15, row: 11, text: '3', fg: 12 }],
        'the main menu with the typed-ahead key echoed',
      );
      assert.deepEqual(menu.cursor, [16, 11]);

      await game.press('Enter');
      const credits = await game.until((s) => row(s, 5).startsWith('   Programmed by: '), 'credits');
      assert.equal(row(credits, 11), 'Stlac ENTER pre pokracovanie...');
      await game.press('Enter');
      await game.until(isMainMenu, 'main menu after the credits');
      await game.type('4');
      await game.press('Enter');
      assert.equal(await untilEnd(game), kEndLines[0]);
      const last = await game.screen();
      assert.equal(row(last, 11), 'Vasa volba je 4');
      assert.equal(row(last, 12), '(c) Vorkell. Dakujem za hru!');
      assert.equal(last.fg[11][0], 15, 'the closing line is white');
      await game.advance(1500);
      assert.deepEqual(await contextStates(game), ['suspended'], 'nor after the end');

      await game.click('#again');
      const again = await game.until(isSplash, 'a fresh splash');
      expectScreen(again, kSplash, "the second run's splash");
      assert.equal(await game.endText(), null, 'the exit code is gone while the new run plays');

      const own = ['/', ...readdirSync(siteDir).map((file) => `/${file}`)];
      const foreign = site.server.requests.filter((p) => !own.includes(p));
      assert.deepEqual(foreign, [], "the page loads only the site's own files");
      assert.deepEqual(
        game.requests.filter((url) => !url.startsWith(site.server.url) && !url.startsWith('data:')),
        [],
        'and nothing from another origin',
      );
    } finally {
      await game.close();
    }
  });

  test('training game: verdicts from the reseed, the two-tone signal without a gap, replay and back', async () => {
    const game = await GamePage.open(site.browser, site.server.url, {
      beforeLoad: [recordReseedClock, recordAudioContexts],
    });
    try {
      await game.start();
      await game.until(isSplash, 'splash');
      await game.type('1\r3\r');
      const prompt = await game.until((s) => row(s, 6) === 'Zadaj Tvoj tip:', 'the training prompt', {
        limitMs: kSplashMs + 2000,
        stepMs: 5000,
      });
      assert.equal(row(prompt, 2), ' '.repeat(34) + 'VKL TIPUR v1.0');
      assert.equal(row(prompt, 5), 'Vorkell:');
      const times = await game.page.evaluate(() => window.__times);
      assert.ok(times.length > 0, 'the game read the local time');
      const secret = firstDrawAfterReseed(times.at(-1), 100);

      // A hit: the number the generator draws from the browser's local time.
      await game.type(`${secret}\r`);
      const waiting = await game.until((s) => row(s, 8) === 'Cakajte...', 'the waiting notice');
      assert.equal(waiting.fg[5][16], 14, 'the typed guess is yellow');
      const signalStart = await game.page.evaluate(() => performance.now());
      await game.advance(100);
      assert.deepEqual(await contextStates(game), ['running'], 'the signal wakes the suspended audio');
      await game.advance(kSignalMs - 1000);
      assert.equal(row(await game.screen(), 9), '', 'the verdict waits for the whole signal');
      const hit = await game.until((s) => row(s, 11).startsWith('Chcete'), 'the replay question', { limitMs: 2000 });
      assert.equal(row(hit, 9), 'Cislo ste uhadli!');
      assert.equal(row(hit, 11), 'Chcete to este raz skusit? a/n:');

      checkSignal(await game.audioLog(), signalStart);

      // Another round, missed on purpose.
      await game.type('a\r');
      const prompt2 = await game.until((s) => row(s, 6) === 'Zadaj Tvoj tip:', 'the second prompt');
      assert.equal(row(prompt2, 9), '', 'a fresh screen');
      const secret2 = firstDrawAfterReseed((await game.page.evaluate(() => window.__times)).at(-1), 100);
      const miss = (secret2 + 1) % 100;
      await game.type(`${miss}\r`);
      const missed = await game.until((s) => row(s, 12).startsWith('Chcete'), 'the second verdict', {
        limitMs: kSignalMs + 2000,
        stepMs: 5000,
      });
      assert.equal(row(missed, 9), 'Cislo ste neuhadli.');
      assert.equal(row(missed, 10), `Bolo to cislo ${secret2}`);
      assert.equal(row(missed, 12), 'Chcete to este raz skusit? a/n:');

      await game.type('n\r');
      expectScreen(await game.until(isMainMenu, 'main menu after "n"'), kMainMenu, 'the main menu');
    } finally {
      await game.close();
    }
  });

  test("options: a new first player's name reaches the game screen", async () => {
    const game = await GamePage.open(site.browser, site.server.url);
    try {
      await game.start();
      await game.until(isSplash, 'splash');
      await game.type('2\r');
      const options = await game.until(
        (s) => s.text.some((r) => r.includes('Zadajte zmenu volby')),
        'the options screen',
        { limitMs: kSplashMs + 2000, stepMs: 5000 },
      );
      assert.ok(
        options.text.some((r) => r.includes('NA1')),
        'the NA1 line',
      );
      await game.type('NA1\r');
      await game.until((s) => row(s, 1) === 'Zadajte nove meno prveho hraca:', 'the name prompt');
      await game.type('Ferko Mrkvicka\r');
      const shown = await game.until(
        (s) => s.text.some((r) => /^Meno prveho hraca +NA1 +Ferko Mrkvicka$/.test(r.trim())),
        'the new name on the options screen',
      );
      assert.ok(shown);
      await game.type('0\r');
      await game.until(isMainMenu, 'main menu');
      await game.type('1\r3\r');
      const prompt = await game.until((s) => row(s, 6) === 'Zadaj Tvoj tip:', 'the training prompt');
      assert.equal(row(prompt, 5), 'Ferko Mrkvicka:');
    } finally {
      await game.close();
    }
  });

  test('a malformed number ends with the failure line and 106; a key at the gate is not typed', async () => {
    const game = await GamePage.open(site.browser, site.server.url);
    try {
      await game.press('x'); // opens the gate, and must not reach the game
      await game.until(isSplash, 'splash');
      const menu = await game.until(isMainMenu, 'main menu', { limitMs: kSplashMs + 2000, stepMs: 5000 });
      expectScreen(menu, kMainMenu, 'the main menu, nothing typed');
      await game.type('12x\r');
      assert.equal(await untilEnd(game), kEndLines[106]);
      // The failure names the line that reads the main menu's choice, as the
      // program itself writes it (the build ran it with the same keys).
      const last = await game.screen();
      assert.equal(row(last, 11), 'Vasa volba je 12x');
      assert.match(testFacts.mainMenuFailure, /^Runtime error 106 at 0000:[0-9A-F]{4}\.$/);
      assert.equal(row(last, 12), testFacts.mainMenuFailure);
      assert.deepEqual(last.cursor, [1, 13], 'the line ends with CR LF');
    } finally {
      await game.close();
    }
  });

  // (Ctrl-C at a key read is the page's test, beside the touch key's Break.)
  test('Ctrl-C in the page during a pause: ^C and 255 at the first write after it', async () => {
    const game = await GamePage.open(site.browser, site.server.url);
    try {
      // During a pause the break only waits: the splash runs its three minutes,
      // the next write acts on it.
      await game.start();
      await game.until(isSplash, 'the splash');
      await game.advance(1000);
      await game.ctrlC();
      await game.type('4\r');
      await game.advance(kSplashMs - 3000);
      assert.equal(await game.endText(), null, 'the break does not cut the pause short');
      assert.equal(await untilEnd(game, 4000), kEndLines[255]);
      const after = await game.screen();
      assert.equal(row(after, 2), ' '.repeat(29) + 'VKL TIPUR v1.0');
      assert.equal(row(after, 3), '^C', 'acted on at the first write after the pause');
    } finally {
      await game.close();
    }
  });
});

// The signal as the page's audio graph played it: 42 runs of 5 s alternating
// 100.0068 Hz and 50.0013 Hz from one fade-in to one fade-out, no silence.
function checkSignal(log, notBefore) {
  const events = log.filter((e) => e.at >= notBefore - 1 && e.param !== 'other');
  const pitches = events.filter((e) => e.param === 'frequency' && e.method === 'setValueAtTime');
  assert.equal(pitches.length, 42, `42 runs: ${JSON.stringify(pitches.map((e) => [e.at, e.value]))}`);
  const clock = siteFacts.timerClockHz;
  const high = clock / Math.floor(clock / 100);
  const low = clock / Math.floor(clock / 50);
  assert.equal(high.toFixed(4), '100.0068');
  assert.equal(low.toFixed(4), '50.0013');
  const start = pitches[0].at;
  const lengths = pitches.slice(1).map((e, k) => e.at - pitches[k].at);
  pitches.forEach((e, k) => assert.equal(e.value, k % 2 === 0 ? high : low, `run ${k + 1}'s frequency`));
  // A pause never ends early (1 µs allows for the rounding of the clock's
  // large values); the browser's timers, which count whole milliseconds,
  // may end one up to a millisecond late.
  assert.ok(
    lengths.every((ms) => ms >= 5000 - 1e-3 && ms < 5002),
    `every run lasts 5 s: ${JSON.stringify(lengths)}`,
  );
  const worst = Math.max(...pitches.map((e, k) => Math.abs(e.at - (start + 5000 * k))));
  const gains = events.filter((e) => e.param === 'gain' && e.method === 'setValueCurveAtTime');
  assert.equal(gains.length, 2, `one fade-in and one fade-out: ${JSON.stringify(gains)}`);
  assert.ok(Math.abs(gains[0].at - start) <= 1 && gains[0].value === siteFacts.tonePeak, 'the fade-in');
  assert.ok(siteFacts.tonePeak > 0.3 && siteFacts.tonePeak < 0.34, 'to about a third of full scale');
  assert.equal(gains[0].duration, siteFacts.toneRampSeconds, "the native fade's length");
  assert.ok(Math.abs(siteFacts.toneRampSeconds - 0.005) < 1e-9, 'a 5 ms fade');
  const end = pitches.at(-1).at + 5000;
  assert.ok(gains[1].at >= end && gains[1].at < end + 2 && gains[1].value === 0, 'the fade-out after the last run');
  console.log(
    `# signal timing: runs ${Math.min(...lengths).toFixed(1)}-${Math.max(...lengths).toFixed(1)} ms, ` +
      `worst start ${worst.toFixed(1)} ms after its ideal time (page time)`,
  );
}
