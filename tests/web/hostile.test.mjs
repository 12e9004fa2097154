// Hostile input and a hostile browser, one table row each: what is done to
// the page, and what it must still do. None may leave a hung or blank page, an
// uncaught error (the harness fails any test whose page reports one), or a
// byte that reaches xterm.js as a control from what the player typed.
import assert from 'node:assert/strict';
import { readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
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
  siteCopy,
  untilEnd,
} from './play.mjs';

// A terminal's input buffer: what the page's key queue holds at most.
const kQueueLimit = 4096;

const site = siteAndBrowser();

async function toMainMenu(game) {
  await game.start();
  await game.until(isSplash, 'splash');
  return game.until(isMainMenu, 'main menu', { limitMs: kSplashMs + 2000, stepMs: 5000 });
}

// The bytes waiting in the page's key queue.
async function pending(game) {
  return game.page.evaluate(() => window.tipur.module.pendingInput());
}

// From now on, records what xterm.js is asked to do: every write (as text),
// every title change and every bell. The program writes bytes; text written
// as a string came from the page's script (as a typed string passed on would).
async function watchTerminal(game) {
  await game.page.evaluate(() => {
    const term = window.tipur.terminal;
    const seen = { writes: [], strings: [], titles: [], bells: 0 };
    window.__terminal = seen;
    const decoder = new TextDecoder();
    const write = term.write;
    term.write = function (data, callback) {
      if (typeof data === 'string' && data !== '') seen.strings.push(data.slice(0, 40));
      seen.writes.push(typeof data === 'string' ? data : decoder.decode(data, { stream: true }));
      return write.call(this, data, callback);
    };
    term.onTitleChange((title) => seen.titles.push(title));
    term.onBell(() => {
      seen.bells += 1;
    });
  });
}

// What the game writes, as its renderer does: CSI sequences of its own kinds
// (the pen in the PC's colours), CR, BS and LF, and text with no control.
// Anything else came from somewhere else: a typed byte passed on.
function foreignControls(written) {
  const odd = [];
  const pen = new Set([0, 1, 5, 22, 25, ...Array.from({ length: 8 }, (_, k) => [30 + k, 40 + k, 90 + k]).flat()]);
  const kinds = {
    m: (p) => p.split(';').every((n) => n === '' || pen.has(Number(n))),
    r: (p) => p === '',
    J: (p) => p === '',
    K: (p) => p === '',
    H: (p) => /^(\d+(;\d+)?)?$/.test(p),
    h: (p) => /^\?(7|25)$/.test(p),
    l: (p) => /^\?(7|25)$/.test(p),
  };
  for (const final of 'ABCDXM') kinds[final] = (p) => /^\d*$/.test(p);
  const pattern = /\x1b\[([0-9;?]*)([mrHABCDKXJMhl])|[\r\b\n]|([\x00-\x1f\x7f-\x9f])/gu;
  for (const match of written.matchAll(pattern)) {
    const [whole, params, final, control] = match;
    if (control !== undefined) odd.push(JSON.stringify(written.substr(match.index, 12)));
    else if (final !== undefined && !kinds[final](params)) odd.push(JSON.stringify(whole));
  }
  return odd;
}

// Nothing typed reached xterm.js as a control: no title change, no bell, no
// control in what the game wrote but the renderer's own; every cell is in one
// of the PC colours the game writes, on black; the screen is still the game's
// size; and on the main menu's prompt row (1-based, if given) the prompt is in
// its own colours and the echo after it in one pen all along, as the game
// echoes: a control passed on would change it part way.
async function checkOnlyTheGameDrew(game, what, promptRow = null) {
  const seen = await game.page.evaluate(() => window.__terminal);
  assert.deepEqual(seen.strings.slice(0, 5), [], `${what}: only the program wrote`);
  assert.deepEqual(seen.titles, [], `${what}: no title change`);
  assert.equal(seen.bells, 0, `${what}: no bell`);
  assert.deepEqual(foreignControls(seen.writes.join('')).slice(0, 5), [], `${what}: only the renderer's controls`);
  const screen = await game.screen();
  if (promptRow !== null) {
    const r = promptRow - 1;
    const prompt = testFacts.mainMenu.sk.findLast((span) => span.row === promptRow);
    const line = screen.text[r].trimEnd();
    const echoFrom = prompt.column - 1 + prompt.text.length;
    const echo = [screen.fg[r][echoFrom], screen.bg[r][echoFrom]];
    const off = [...line]
      .map((ch, c) => [c, screen.fg[r][c], screen.bg[r][c]])
      .filter(([c, fg, bg]) =>
        c < prompt.column - 1
          ? false
          : c < echoFrom
            ? fg !== prompt.fg || bg !== prompt.bg
            : fg !== echo[0] || bg !== echo[1],
      )
      .map(([c, fg, bg]) => `(${c + 1},${promptRow}) fg ${fg} bg ${bg}`);
    assert.deepEqual(off.slice(0, 5), [], `${what}: the prompt and its echo in their pens: ${JSON.stringify(line)}`);
  }
  assert.equal(screen.text.length, siteFacts.rows, what);
  const odd = [];
  screen.text.forEach((line, r) =>
    [...line].forEach((ch, c) => {
      const fg = screen.fg[r][c];
      if (ch !== ' ' && !(fg >= 0 && fg < 16)) odd.push(`(${c + 1},${r + 1}) ${JSON.stringify(ch)} fg ${fg}`);
      if (screen.bg[r][c] !== testFacts.colours.black && screen.bg[r][c] !== -1)
        odd.push(`(${c + 1},${r + 1}) bg ${screen.bg[r][c]}`);
    }),
  );
  assert.deepEqual(odd.slice(0, 5), [], `${what}:\n${screen.text.join('\n')}`);
}

function checkMainMenuRows(screen, what) {
  for (const span of testFacts.mainMenu.sk.filter((s) => s.row < 11)) {
    assert.equal(
      screen.text[span.row - 1].substr(span.column - 1, span.text.length),
      span.text,
      `${what}: row ${span.row}`,
    );
  }
}

// A server whose connection drops for every file but the ones given.
async function serveOnly(files) {
  const http = createServer((request, response) => {
    const path = new URL(request.url, 'http://127.0.0.1').pathname;
    const file = path === '/' ? 'index.html' : path.slice(1);
    if (!files.includes(file)) {
      request.socket.destroy();
      return;
    }
    const types = { html: 'text/html; charset=utf-8', js: 'text/javascript; charset=utf-8', css: 'text/css' };
    response.writeHead(200, { 'Content-Type': types[file.split('.').pop()] ?? 'application/octet-stream' });
    response.end(readFileSync(join(siteDir, file)));
  });
  await new Promise((ready) => http.listen(0, '127.0.0.1', ready));
  return { url: `http://127.0.0.1:${http.address().port}/`, close: () => new Promise((done) => http.close(done)) };
}

// A server of the whole site that sends half of `file`, then nothing more;
// with `held`, none of it until `release()`, then the whole file (with
// `releaseAfter`, a file's name: released by itself 0.5 s after that file).
async function serveStalling(file, { held = false, releaseAfter = null } = {}) {
  const waiting = [];
  let released = false;
  let server = null;
  const http = createServer((request, response) => {
    const path = new URL(request.url, 'http://127.0.0.1').pathname;
    const name = path === '/' ? 'index.html' : path.slice(1);
    let bytes;
    try {
      bytes = readFileSync(join(siteDir, name));
    } catch {
      response.writeHead(404).end();
      return;
    }
    const types = {
      html: 'text/html; charset=utf-8',
      js: 'text/javascript; charset=utf-8',
      mjs: 'text/javascript; charset=utf-8',
      css: 'text/css',
      wasm: 'application/wasm',
    };
    response.writeHead(200, {
      'Content-Type': types[name.split('.').pop()] ?? 'application/octet-stream',
      'Content-Length': bytes.length,
    });
    if (name !== file) {
      response.end(bytes);
      // A held file sent by itself half a second after another has been.
      if (name === releaseAfter) response.on('finish', () => setTimeout(() => server.release(), 500));
    } else if (!held) response.write(bytes.subarray(0, bytes.length >> 1));
    else if (released) response.end(bytes);
    else waiting.push(() => response.end(bytes));
  });
  await new Promise((ready) => http.listen(0, '127.0.0.1', ready));
  server = {
    url: `http://127.0.0.1:${http.address().port}/`,
    release() {
      released = true;
      for (const send of waiting.splice(0)) send();
    },
    close: () =>
      new Promise((done) => {
        http.closeAllConnections();
        http.close(done);
      }),
  };
  return server;
}

// The element's box has a size, is inside the viewport and is cut by no
// clipping box around it: the message is seen.
async function checkInView(game, selector) {
  const seen = await game.page.evaluate((which) => {
    const element = document.querySelector(which);
    const { x, y, width, height } = element.getBoundingClientRect();
    const box = { x, y, width, height };
    let clip = {
      left: 0,
      top: 0,
      right: document.documentElement.clientWidth,
      bottom: document.documentElement.clientHeight,
    };
    for (let around = element.parentElement; around !== null; around = around.parentElement) {
      if (getComputedStyle(around).overflow === 'visible') continue;
      const r = around.getBoundingClientRect();
      clip = {
        left: Math.max(clip.left, r.left),
        top: Math.max(clip.top, r.top),
        right: Math.min(clip.right, r.right),
        bottom: Math.min(clip.bottom, r.bottom),
      };
    }
    const whole =
      width > 0 &&
      height > 0 &&
      x >= clip.left - 0.5 &&
      y >= clip.top - 0.5 &&
      x + width <= clip.right + 0.5 &&
      y + height <= clip.bottom + 0.5;
    return { whole, box, clip };
  }, selector);
  assert.ok(seen.whole, `${selector} ${JSON.stringify(seen.box)} is seen whole in ${JSON.stringify(seen.clip)}`);
}

// The note that the game has not arrived shows by itself, and is seen.
async function checkStalledNote(game) {
  await game.advanceAnimations(20000);
  await game.page.waitForFunction(
    () => {
      const note = document.getElementById('stalled');
      return note !== null && getComputedStyle(note).visibility === 'visible';
    },
    { polling: 'raf', timeout: 20000 },
  );
  const text = await game.page.evaluate(() => document.getElementById('stalled').textContent);
  assert.match(text, /check the connection and reload the page/);
  await checkInView(game, '#gate');
  await checkInView(game, '#stalled');
}

// The page's visibility, as a hidden or shown tab has it.
function installVisibility() {
  window.__visible = true;
  Object.defineProperty(document, 'visibilityState', { get: () => (window.__visible ? 'visible' : 'hidden') });
  Object.defineProperty(document, 'hidden', { get: () => !window.__visible });
}
async function setVisible(game, visible) {
  await game.page.evaluate((shown) => {
    window.__visible = shown;
    document.dispatchEvent(new Event('visibilitychange'));
  }, visible);
}

// From the splash to the signal of a training game: the guess is typed ahead.
async function toSignal(game) {
  await game.start();
  await game.until(isSplash, 'splash');
  await game.type('1\r3\r');
  await game.until((s) => row(s, 6) === 'Zadaj Tvoj tip:', 'the training prompt', {
    limitMs: kSplashMs + 2000,
    stepMs: 5000,
  });
  await game.type('50\r');
  await game.until((s) => row(s, 8) === 'Cakajte...', 'the waiting notice');
  return game.now();
}

const hasVerdict = (s) => /^Cislo ste (uhadli!|neuhadli\.)$/.test(row(s, 9));

// Checks the verdict of a training game comes when the whole signal has sounded, no sooner.
async function checkSignalLength(game, signalStart) {
  const early = kSignalMs - 500 - ((await game.now()) - signalStart);
  if (early > 0) await game.advance(early);
  assert.equal(hasVerdict(await game.screen()), false, 'the verdict waits for the whole signal');
  await game.until(hasVerdict, 'the verdict', { limitMs: 2000 });
}

const rows = [
  {
    name: 'a paste of 1 MB during the splash',
    checks: `the queue stops at ${kQueueLimit} bytes; the menu echoes what it reads, no control acts; Ctrl-C still breaks`,
    async run(game) {
      await game.start();
      await game.until(isSplash, 'splash');
      await watchTerminal(game);
      await game.page.evaluate(() => {
        const piece = '12345 abcde \x1b[2J\x1b[31m\x1b]0;title\x07\x07\x08\x1b[H\x1bc \u65e5\u672c ';
        window.tipur.terminal.paste(piece.repeat(Math.ceil((1 << 20) / piece.length)));
      });
      assert.equal(await pending(game), kQueueLimit, 'the queue is full and no fuller');
      const menu = await game.until((s) => row(s, 3).endsWith('Main Menu'), 'main menu', {
        limitMs: kSplashMs + 2000,
        stepMs: 5000,
      });
      await game.advance(500);
      const screen = await game.screen();
      checkMainMenuRows(screen, 'the menu stays whole');
      await checkOnlyTheGameDrew(game, 'no pasted control acted on the terminal', 11);
      assert.ok(menu.text[10].startsWith('Vasa volba je '), 'the choice is read');
      await game.ctrlC();
      assert.equal(await untilEnd(game), kEndLines[255]);
    },
  },
  {
    name: 'IME composition of CJK text at the menu',
    checks: 'the composed text reaches the game once, as typed text; the menu reads on',
    async run(game) {
      await toMainMenu(game);
      await watchTerminal(game);
      await game.page.evaluate(() => {
        window.__input = [];
        window.tipur.terminal.onData((data) => window.__input.push(data));
        const area = window.tipur.terminal.textarea;
        area.focus();
        area.dispatchEvent(new CompositionEvent('compositionstart', { data: '' }));
        for (const partial of ['\u306b', '\u306b\u307b', '\u65e5\u672c\u8a9e']) {
          area.value = partial;
          area.dispatchEvent(new CompositionEvent('compositionupdate', { data: partial }));
        }
        area.dispatchEvent(new CompositionEvent('compositionend', { data: '\u65e5\u672c\u8a9e' }));
      });
      await game.advance(50);
      assert.deepEqual(await game.page.evaluate(() => window.__input), ['\u65e5\u672c\u8a9e']);
      await checkOnlyTheGameDrew(game, 'after the composition', 11);
      await game.press('Escape');
      await game.advance(100); // a lone Esc, not the start of Alt-3
      await game.type('3\r');
      await game.until((s) => row(s, 5).startsWith('   Programmed by: '), 'credits');
    },
  },
  {
    name: '10,000 random key events with Ctrl, Alt and Shift',
    checks: 'the game plays on or ends with its own exit code; the queue stays bounded; Ctrl-C still breaks',
    async run(game) {
      await toMainMenu(game);
      await watchTerminal(game);
      const sent = await game.page.evaluate(() => {
        let seed = 20261224;
        const random = (n) => {
          seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
          return (seed >>> 8) % n;
        };
        const keys = [
          'a',
          'n',
          'z',
          'Q',
          '0',
          '4',
          '7',
          '9',
          ' ',
          '-',
          '^',
          '\u00e1',
          'Enter',
          'Backspace',
          'Escape',
          'Tab',
          'ArrowUp',
          'ArrowLeft',
          'Home',
          'End',
          'PageDown',
          'Delete',
          'Insert',
          'F1',
          'F5',
          'F12',
        ];
        const area = window.tipur.terminal.textarea;
        area.focus();
        let count = 0;
        while (count < 10000) {
          const key = keys[random(keys.length)];
          const ctrlKey = random(4) === 0;
          const altKey = random(5) === 0;
          const shiftKey = random(6) === 0;
          if (ctrlKey && key === 'c') continue; // the break is the last row's
          const init = {
            key,
            ctrlKey,
            altKey,
            shiftKey,
            bubbles: true,
            cancelable: true,
            keyCode: key.length === 1 ? key.toUpperCase().charCodeAt(0) : 0,
          };
          const down = new KeyboardEvent('keydown', init);
          area.dispatchEvent(down);
          if (key.length === 1 && !ctrlKey && !altKey && !down.defaultPrevented) {
            area.dispatchEvent(new KeyboardEvent('keypress', { ...init, charCode: key.charCodeAt(0) }));
          }
          area.dispatchEvent(new KeyboardEvent('keyup', init));
          count += 1;
        }
        return count;
      });
      assert.equal(sent, 10000);
      assert.ok((await game.page.evaluate(() => window.tipur.module.pendingInput())) <= kQueueLimit);
      await game.advance(kSplashMs + kSignalMs);
      await checkOnlyTheGameDrew(game, 'after the keys');
      const ended = await game.endText();
      if (ended === null) {
        await game.ctrlC();
        assert.equal(await untilEnd(game, kSplashMs + kSignalMs), kEndLines[255]);
      } else {
        assert.ok(Object.values(kEndLines).includes(ended), `an exit of the game's own: ${ended}`);
      }
    },
  },
  {
    name: 'a resize storm: the viewport changed 100 times a second for 2 s',
    checks: 'the game plays on; afterwards the screen is whole in the last viewport, with no sideways scrolling',
    async run(game) {
      await game.start();
      await game.until(isSplash, 'splash');
      const sizes = [
        [320, 480],
        [3840, 2160],
        [844, 390],
        [390, 844],
        [1280, 720],
        [2000, 400],
        [400, 2000],
      ];
      let changes = 0;
      const end = Date.now() + 2000;
      for (let k = 0; Date.now() < end; k++) {
        const next = Date.now() + 10;
        const [width, height] = sizes[k % sizes.length];
        await game.page.setViewport({ width, height });
        changes += 1;
        const rest = next - Date.now();
        if (rest > 0) await new Promise((done) => setTimeout(done, rest));
      }
      console.log(`# resize storm: ${changes} viewport changes in 2 s`);
      const [width, height] = [1024, 700];
      await game.page.setViewport({ width, height });
      await game.page.waitForFunction(
        (w) =>
          window.tipur.layout.room.width <= w &&
          document.querySelector('.xterm-screen').getBoundingClientRect().right <= w,
        { polling: 'raf' },
        width,
      );
      const box = await game.boxes('.xterm-screen');
      const view = await game.viewport();
      const screen = box['.xterm-screen'];
      assert.ok(
        screen.x >= 0 &&
          screen.y >= 0 &&
          screen.x + screen.width <= view.width + 0.5 &&
          screen.y + screen.height <= view.height + 0.5,
        `the screen ${JSON.stringify(screen)} is whole`,
      );
      assert.ok(view.scrollWidth <= view.width, 'no sideways scrolling');
      assert.ok(isSplash(await game.screen()), 'the splash goes on');
      await game.until(isMainMenu, 'main menu', { limitMs: kSplashMs + 2000, stepMs: 5000 });
    },
  },
  {
    name: 'the tab hidden and shown during the splash',
    checks: 'the pause is neither cut short nor stretched: the menu comes at 180 s',
    beforeLoad: installVisibility,
    async run(game) {
      await game.start();
      await game.until(isSplash, 'splash');
      const start = await game.now();
      await game.advance(30000);
      await setVisible(game, false);
      await game.advance(60000);
      await setVisible(game, true);
      await game.advance(10000);
      await setVisible(game, false);
      await setVisible(game, true);
      await game.advance(kSplashMs - 500 - ((await game.now()) - start));
      assert.ok(isSplash(await game.screen()), 'still the splash half a second before its end');
      await game.until(isMainMenu, 'main menu', { limitMs: 1500 });
    },
  },
  {
    name: 'the tab hidden and shown during the signal',
    checks: 'the signal sounds its whole 210 s, the verdict then',
    beforeLoad: installVisibility,
    async run(game) {
      const start = await toSignal(game);
      for (const step of [1000, 7000, 50000, 2500]) {
        await game.advance(step);
        await setVisible(game, false);
        await game.advance(step);
        await setVisible(game, true);
      }
      await checkSignalLength(game, start);
    },
  },
  {
    name: 'an AudioContext that cannot be created',
    checks: 'the game plays silently, to the signal and its verdict',
    beforeLoad: () => {
      window.AudioContext = class {
        constructor() {
          throw new DOMException('no audio here', 'NotSupportedError');
        }
      };
    },
    async run(game) {
      await checkSignalLength(game, await toSignal(game));
    },
  },
  {
    name: 'an AudioContext that never resumes',
    checks: 'the game plays on through the signal; no waiting on the audio',
    beforeLoad: () => {
      const Real = window.AudioContext;
      window.AudioContext = class extends Real {
        get state() {
          return 'suspended';
        }
        resume() {
          return new Promise(() => {});
        }
      };
    },
    async run(game) {
      await checkSignalLength(game, await toSignal(game));
    },
  },
  {
    name: 'WebAssembly.instantiate failing',
    checks: 'the end bar says the game stopped on an internal error',
    beforeLoad: () => {
      WebAssembly.instantiate = () => Promise.reject(new Error('no memory for the program'));
    },
    async run(game) {
      await game.start();
      assert.equal(await untilEnd(game), 'The game stopped on an internal error.');
    },
  },
  {
    name: 'tipur.wasm answering 404',
    checks: 'the gate says the game could not be loaded',
    site: (root) => rmSync(join(root, 'tipur.wasm')),
    waitFor: () => document.getElementById('gate')?.textContent.startsWith('The game could not be loaded') === true,
    allowErrors: [/404|Failed to load|tipur\.wasm/i],
    async run(game) {
      const text = await game.page.evaluate(() => document.getElementById('gate').textContent);
      assert.match(
        text,
        /^The game could not be loaded \(tipur\.wasm: 404\b.*\)\. Check the connection and reload the page\.$/,
      );
    },
  },
  {
    name: "a first visit offline: the page arrives, the game's files do not",
    checks: 'the gate says the game could not be loaded, plainly',
    only: ['index.html', 'page.css', 'page.js'],
    waitFor: () => document.getElementById('gate')?.textContent.startsWith('The game could not be loaded') === true,
    allowErrors: [/Failed to load|net::|NetworkError|sw\.js|ServiceWorker|service worker/i],
    async run(game) {
      const text = await game.page.evaluate(() => document.getElementById('gate').textContent);
      assert.match(text, /did not arrive\. Check the connection and reload the page\.$/);
      await checkInView(game, '#gate');
    },
  },
  {
    name: 'a first visit offline: nothing but the page itself arrives',
    checks: 'the page says by itself that the game has not arrived',
    only: ['index.html', 'page.css'],
    waitFor: null,
    allowErrors: [/Failed to load|net::|NetworkError/i],
    async run(game) {
      await checkStalledNote(game);
    },
  },
  {
    name: 'tipur.wasm stalling half way',
    checks: 'the page says by itself that the game has not arrived',
    stall: 'tipur.wasm',
    waitFor: null,
    allowErrors: [/Failed to load|net::|NetworkError|sw\.js|ServiceWorker|service worker/i],
    async run(game) {
      await checkStalledNote(game);
      assert.equal(await game.page.evaluate(() => document.getElementById('gate').textContent), 'Loading...');
    },
  },
  {
    name: 'xterm.mjs arriving after the gate is shown',
    checks: "the gate's key and the Screen reader switch work before the terminal opens; the game starts when it has",
    hold: 'xterm.mjs',
    waitFor: () => /^(Click|Tap) /.test(document.getElementById('gate')?.textContent ?? ''),
    async run(game, served) {
      const state = () =>
        game.page.evaluate(() => ({
          terminal: window.tipur.terminal !== null,
          pressed: document.getElementById('reader').getAttribute('aria-pressed'),
          reading: window.tipur.terminal?.options.screenReaderMode ?? null,
        }));
      assert.deepEqual(await state(), { terminal: false, pressed: 'false', reading: null });
      await game.click('#reader');
      await game.start();
      assert.deepEqual(await state(), { terminal: false, pressed: 'true', reading: null }, 'no terminal yet');
      served.release();
      await game.page.waitForFunction(() => window.tipur.terminal !== null, { timeout: 10000 });
      assert.deepEqual(await state(), { terminal: true, pressed: 'true', reading: true });
      await game.until(isSplash, 'splash');
      const log = await game.page.evaluate(() => document.getElementById('transcript').textContent);
      assert.ok(log.includes(kSplashText), 'the switch flipped before the terminal opened reads the game out');
    },
  },
  {
    name: 'tipur.js arriving half a second after page.js',
    checks: 'page.js, run first, waits for it: the gate never says a file is missing, and the game starts',
    hold: 'tipur.js',
    releaseAfter: 'page.js',
    beforeLoad: () => {
      window.__gateTexts = [];
      new MutationObserver(() => {
        const text = document.getElementById('gate')?.textContent;
        if (text !== undefined && window.__gateTexts.at(-1) !== text) window.__gateTexts.push(text);
      }).observe(document, { subtree: true, childList: true, characterData: true });
    },
    async run(game) {
      const arrived = await game.page.evaluate(() =>
        Object.fromEntries(
          ['page.js', 'tipur.js'].map((file) => [
            file,
            performance.getEntriesByType('resource').find((e) => new URL(e.name).pathname === '/' + file)?.responseEnd,
          ]),
        ),
      );
      assert.ok(arrived['tipur.js'] - arrived['page.js'] > 400, `page.js arrived first: ${JSON.stringify(arrived)}`);
      const texts = await game.page.evaluate(() => window.__gateTexts);
      assert.ok(
        texts.every((text) => !text.startsWith('The game could not be loaded')),
        `the gate's texts: ${JSON.stringify(texts)}`,
      );
      await game.start();
      await game.until(isSplash, 'splash');
    },
  },
  {
    name: '"Play again" pressed 50 times in a row, then 50 runs one after another',
    checks: 'one press, one run; every run starts clean and ends with its break',
    async run(game) {
      await game.start();
      await game.until(isSplash, 'splash');
      await game.ctrlC();
      assert.equal(await untilEnd(game, kSplashMs + 1000), kEndLines[255]);
      await game.page.evaluate(() => {
        for (let k = 0; k < 50; k++) document.getElementById('again').click();
      });
      assert.equal(await game.page.evaluate(() => window.tipur.runs), 2, 'fifty presses start one run');
      for (let run = 0; run < 50; run++) {
        await game.until(isMainMenu, `main menu of run ${run + 3}`, { limitMs: kSplashMs + 2000, stepMs: 10000 });
        await game.ctrlC();
        assert.equal(await untilEnd(game), kEndLines[255]);
        await game.click('#again');
        await game.until(isSplash, `splash of run ${run + 3}`);
      }
      assert.equal(await game.page.evaluate(() => window.tipur.runs), 52);
      await game.type('3');
      const menu = await game.until((s) => row(s, 11) === 'Vasa volba je 3', "the last run's menu", {
        limitMs: kSplashMs + 2000,
        stepMs: 10000,
      });
      checkMainMenuRows(menu, 'the last run');
      assert.equal(await pending(game), 0, 'one key typed, one key read');
    },
  },
];

describe('hostile input, nothing broken', () => {
  for (const item of rows) {
    test(`${item.name}: ${item.checks}`, async () => {
      let served = null; // the row's own server, when it changes the site
      if (item.site) served = await siteCopy(item.site);
      if (item.only) served = await serveOnly(item.only);
      if (item.stall) served = await serveStalling(item.stall);
      if (item.hold) served = await serveStalling(item.hold, { held: true, releaseAfter: item.releaseAfter });
      const options = { beforeLoad: item.beforeLoad, allowErrors: item.allowErrors ?? [] };
      if (item.hold) options.loaded = 'domcontentloaded';
      if (item.waitFor !== undefined) options.waitFor = item.waitFor;
      try {
        const game = await GamePage.open(site.browser, served?.url ?? site.server.url, options);
        try {
          await item.run(game, served);
        } finally {
          await game.close();
        }
      } finally {
        await served?.close();
      }
    });
  }
});
