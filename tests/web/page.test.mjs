// The page around the game: the screen fitted to every window, touch play and
// its keys, Tab through the page and back, the hint to turn a phone held
// upright, the sound and screen reader switches and the gate's choices, the
// controls' names, the security policy, the manifest, and the offline copy
// with a changed site taken on the next load.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { siteFacts } from './facts.mjs';
import { GamePage, engine, repoRoot, row, siteDir } from './harness.mjs';
import {
  isMainMenu,
  isSplash,
  kCutShortByANewVersion,
  kEndLines,
  kSplashMs,
  kSplashText,
  mainMenuRows,
  siteAndBrowser,
  siteCopy,
  untilEnd,
} from './play.mjs';

const site = siteAndBrowser();

const open = (viewport, options = {}) => site.open(viewport, '', options);

// Where the drawn screen and the controls are, and whether the largest font
// the layout rule allows was taken: one size larger must not fit its room.
async function measureLayout(game) {
  return game.page.evaluate(() => {
    const term = window.tipur.terminal;
    const layout = window.tipur.layout;
    const box = (element) => {
      if (element === null || element.getClientRects().length === 0) return null;
      const { x, y, width, height } = element.getBoundingClientRect();
      return { x, y, width, height };
    };
    const drawn = () => {
      const screen = term.element.querySelector('.xterm-screen');
      return { width: screen.offsetWidth, height: screen.offsetHeight };
    };
    const result = {
      layout,
      screen: box(term.element.querySelector('.xterm-screen')),
      rows: term.element.querySelectorAll('.xterm-rows > div').length,
      controls: Object.fromEntries(
        ['#sound', '#reader', '#pc-font', '#help-open', '#key-enter', '#key-break', '#again'].map((s) => [
          s,
          box(document.querySelector(s)),
        ]),
      ),
      width: document.documentElement.clientWidth,
      height: document.documentElement.clientHeight,
      scrollWidth: document.documentElement.scrollWidth,
    };
    const size = term.options.fontSize;
    if (layout.scale === 1 && size < layout.largestFont) {
      term.options.fontSize = size + 1;
      const larger = drawn();
      result.largerFits = larger.width <= layout.room.width && larger.height <= layout.room.height;
      term.options.fontSize = size;
    }
    return result;
  });
}

function checkLayout(m, viewport, what) {
  const { screen, layout } = m;
  assert.ok(screen, `${what}: the screen is drawn`);
  assert.equal(m.rows, siteFacts.rows, `${what}: ${siteFacts.rows} rows drawn`);
  const eps = 0.5;
  assert.ok(
    screen.x >= -eps &&
      screen.y >= -eps &&
      screen.x + screen.width <= m.width + eps &&
      screen.y + screen.height <= m.height + eps,
    `${what}: the screen ${JSON.stringify(screen)} inside the ${m.width} x ${m.height} viewport`,
  );
  assert.ok(m.scrollWidth <= m.width, `${what}: no sideways scrolling (${m.scrollWidth} > ${m.width})`);
  if (layout.scale < 1) {
    assert.equal(layout.fontSize, layout.smallestFont, `${what}: scaled only below the smallest font`);
  } else if (layout.fontSize < layout.largestFont) {
    assert.equal(m.largerFits, false, `${what}: font ${layout.fontSize} is the largest that fits`);
  }
  const reachable = [
    '#sound',
    '#reader',
    '#pc-font',
    '#help-open',
    ...(viewport.hasTouch ? ['#key-enter', '#key-break'] : []),
  ];
  for (const selector of reachable) {
    const box = m.controls[selector];
    assert.ok(box, `${what}: ${selector} is shown`);
    assert.ok(
      box.x >= -eps && box.x + box.width <= m.width + eps && box.y + box.height <= m.height + eps,
      `${what}: ${selector} ${JSON.stringify(box)} is inside the viewport`,
    );
  }
  if (!viewport.hasTouch) assert.equal(m.controls['#key-enter'], null, `${what}: no touch keys for a mouse`);
}

describe('the screen fits every window', () => {
  const viewports = [
    { width: 320, height: 480 },
    { width: 360, height: 640 },
    { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
    { width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
    { width: 768, height: 1024 },
    { width: 1280, height: 720 },
    { width: 1920, height: 1080 },
    { width: 3840, height: 2160 },
  ];
  for (const viewport of viewports) {
    const what =
      `${viewport.width} x ${viewport.height}${viewport.hasTouch ? ' touch' : ''}` +
      ` at DPR ${viewport.deviceScaleFactor ?? 1}`;
    test(what, async () => {
      const game = await open(viewport);
      try {
        checkLayout(await measureLayout(game), viewport, `${what}, at the gate`);
        await game.start();
        await game.until(isSplash, 'splash');
        const playing = await game.boxes(['#screen', '.xterm-screen', '#controls', '#sound', '#reader']);
        await game.advance(1000);
        await game.ctrlC();
        await game.advance(kSplashMs);
        assert.equal(await untilEnd(game), kEndLines[255]);
        const ended = await game.boxes(['#screen', '.xterm-screen', '#controls', '#sound', '#reader']);
        assert.deepEqual(ended, playing, 'nothing moves when the end bar appears');
        const m = await measureLayout(game);
        checkLayout(m, viewport, `${what}, with the end bar`);
        const again = m.controls['#again'];
        assert.ok(again && again.y + again.height <= m.height, 'Play again is inside the viewport');
      } finally {
        await game.close();
      }
    });
  }

  test('the layout follows the window; the screen is whole in every size on the way', async () => {
    const game = await GamePage.open(site.browser, site.server.url, { viewport: { width: 1280, height: 720 } });
    try {
      for (const viewport of [
        { width: 320, height: 480 },
        { width: 2000, height: 500 },
        { width: 500, height: 2000 },
      ]) {
        await game.page.setViewport(viewport);
        await game.page.waitForFunction(
          (w, h) =>
            document.documentElement.clientWidth === w &&
            window.tipur.layout.room.width <= w &&
            window.tipur.terminal.element.querySelector('.xterm-screen').getBoundingClientRect().right <= w &&
            document.documentElement.clientHeight === h,
          { polling: 'raf' },
          viewport.width,
          viewport.height,
        );
        checkLayout(await measureLayout(game), viewport, `resized to ${viewport.width} x ${viewport.height}`);
      }
      // How to play open: over the page, inside the window, never sideways.
      await game.page.setViewport({ width: 768, height: 1024 });
      await game.click('#help-open');
      await game.page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
      const open = await measureLayout(game);
      assert.ok(open.scrollWidth <= open.width, `no sideways scrolling with How to play open (${open.scrollWidth})`);
      assert.ok(open.screen.x + open.screen.width <= open.width, 'the screen is whole with How to play open');
      const dialog = (await game.boxes('#help'))['#help'];
      assert.ok(
        dialog.x >= 0 &&
          dialog.y >= 0 &&
          dialog.x + dialog.width <= open.width &&
          dialog.y + dialog.height <= open.height,
        `How to play ${JSON.stringify(dialog)} inside the window`,
      );
    } finally {
      await game.close();
    }
  });
});

describe('touch play', () => {
  const phone = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
  const keys = [
    { id: '#key-enter', name: 'Enter', key: ['Enter'], bytes: '\r' },
    { id: '#key-backspace', name: 'Backspace', key: ['Backspace'], bytes: '\x7f' },
    { id: '#key-esc', name: 'Esc', key: ['Escape'], bytes: '\x1b' },
    { id: '#key-ctrl-d', name: 'Ctrl-D', key: ['Control', 'd'], bytes: '\x04' },
    { id: '#key-ctrl-f', name: 'Ctrl-F', key: ['Control', 'f'], bytes: '\x06' },
    { id: '#key-break', name: 'Break (Ctrl-C)', key: ['Control', 'c'], bytes: '\x03' },
  ];

  // Every chunk of input the terminal gives the program, in order.
  function recordInput() {
    window.__input = [];
    const wait = setInterval(() => {
      if (!window.tipur?.terminal) return;
      clearInterval(wait);
      window.tipur.terminal.onData((data) => window.__input.push(data));
    }, 0);
  }

  // Every time xterm.js's input element lost the focus, from now on.
  async function recordBlurs(game) {
    await game.page.evaluate(() => {
      window.__blurs = 0;
      window.tipur.terminal.textarea.addEventListener('blur', () => {
        window.__blurs += 1;
      });
    });
  }
  const blurs = (game) => game.page.evaluate(() => window.__blurs);

  async function typedBytes(game, key) {
    await game.page.evaluate(() => {
      window.__input.length = 0;
    });
    if (key.length === 1) {
      await game.press(key[0]);
    } else {
      await game.page.keyboard.down(key[0]);
      await game.press(key[1]);
      await game.page.keyboard.up(key[0]);
    }
    return game.page.evaluate(() => window.__input.join(''));
  }

  test("a tap gives the terminal the focus; the keys send the keyboard's bytes and keep the focus", async () => {
    const game = await open(phone, { beforeLoad: recordInput });
    try {
      const named = await game.page.evaluate(
        (ids) =>
          ids.map((id) => {
            const button = document.querySelector(id);
            const box = button.getBoundingClientRect();
            return {
              // Named by its label, else by its text but the symbols hidden from screen readers.
              name:
                button.getAttribute('aria-label') ??
                [...button.childNodes]
                  .filter(
                    (node) => !(node.nodeType === Node.ELEMENT_NODE && node.getAttribute('aria-hidden') === 'true'),
                  )
                  .map((node) => node.textContent)
                  .join('')
                  .trim(),
              width: box.width,
              height: box.height,
            };
          }),
        keys.map((k) => k.id),
      );
      keys.forEach((key, i) => {
        assert.equal(named[i].name, key.name, `${key.id}'s accessible name`);
        assert.ok(
          named[i].width >= 44 && named[i].height >= 44,
          `${key.name} is ${named[i].width} x ${named[i].height}`,
        );
      });
      await game.tap('#title');
      await game.until(isSplash, 'splash');
      assert.equal(
        await game.page.evaluate(() => window.tipur.terminal.textarea.readOnly),
        false,
        'a soft keyboard types in the pause too',
      );
      await game.until(isMainMenu, 'main menu', { limitMs: kSplashMs + 2000, stepMs: 5000 });
      await game.tap('#terminal');
      const focused = () => game.page.evaluate(() => document.activeElement === window.tipur.terminal.textarea);
      assert.ok(await focused(), "the tap gave xterm.js's input element the focus");
      await recordBlurs(game);

      await game.type('3');
      await game.tap('#key-enter');
      assert.ok(await focused(), 'Enter kept the focus');
      const credits = await game.until((s) => row(s, 5).startsWith('   Programmed by: '), 'credits');
      assert.equal(row(credits, 11), 'Stlac ENTER pre pokracovanie...');
      await game.tap('#key-enter');
      await game.until(isMainMenu, 'main menu after the credits');

      // Each key against the keyboard's own key, Break last.
      for (const key of keys) {
        const typed = key.bytes === '\x03' ? null : await typedBytes(game, key.key);
        await game.page.evaluate(() => {
          window.__input.length = 0;
        });
        await game.tap(key.id);
        const tapped = await game.page.evaluate(() => window.__input.join(''));
        assert.equal(tapped, key.bytes, `${key.name} sends ${JSON.stringify(key.bytes)}`);
        if (typed !== null) assert.equal(tapped, typed, `${key.name} sends what the keyboard sends`);
        if (key.bytes !== '\x03') {
          assert.ok(await focused(), `${key.name} kept the focus`);
          assert.equal(await blurs(game), 0, `${key.name} never took the focus, not even for a moment`);
        }
        await game.advance(100);
      }
      assert.equal(await untilEnd(game), kEndLines[255], 'Break is the break');
      assert.ok(
        (await game.screen()).text.some((r) => r.trimEnd().endsWith('^C')),
        'the break echoed as ^C',
      );
    } finally {
      await game.close();
    }
  });

  // The break by the touch key and by Ctrl-C typed: one path, one result.
  const breaks = [
    {
      how: 'tapped',
      viewport: phone,
      open: (game) => game.tap('#title'),
      focus: (game) => game.tap('#terminal'),
      send: (game) => game.tap('#key-break'),
    },
    {
      how: 'typed',
      viewport: undefined,
      open: (game) => game.start(),
      focus: async () => {},
      send: (game) => game.ctrlC(),
    },
  ];
  for (const way of breaks) {
    test(`Break at a prompt, ${way.how}: ^C and exit code 255`, async () => {
      const game = await open(way.viewport);
      try {
        await way.open(game);
        await game.until(isMainMenu, 'main menu', { limitMs: kSplashMs + 2000, stepMs: 5000 });
        await way.focus(game);
        await game.type('12');
        await way.send(game);
        assert.equal(await untilEnd(game), kEndLines[255]);
        const last = await game.screen();
        assert.equal(row(last, 11), 'Vasa volba je 12^C');
        assert.deepEqual(last.cursor, [1, 12]);
      } finally {
        await game.close();
      }
    });
  }

  test('at the gate: it says "Tap", and a tap on Enter opens it', async () => {
    const game = await open(phone);
    try {
      assert.equal(
        await game.page.evaluate(() => document.getElementById('gate').textContent),
        'Tap to start, with sound',
      );
      await game.tap('#key-enter');
      await game.until(isSplash, 'splash');
      assert.deepEqual(
        await game.page.evaluate(() => ({
          runs: window.tipur.runs,
          focused: document.activeElement === window.tipur.terminal.textarea,
        })),
        { runs: 1, focused: true },
      );
    } finally {
      await game.close();
    }
  });

  test('Sound and Screen reader tapped mid-game switch and keep the focus; the keyboard works them too', async () => {
    const game = await open(phone);
    try {
      await game.tap('#title');
      await game.until(isSplash, 'splash');
      await game.tap('#terminal');
      await recordBlurs(game);
      const state = () =>
        game.page.evaluate(() => ({
          sound: document.getElementById('sound').getAttribute('aria-pressed'),
          reader: document.getElementById('reader').getAttribute('aria-pressed'),
          focused: document.activeElement === window.tipur.terminal.textarea,
        }));
      await game.tap('#sound');
      assert.deepEqual(await state(), { sound: 'false', reader: 'false', focused: true });
      await game.tap('#reader');
      assert.deepEqual(await state(), { sound: 'false', reader: 'true', focused: true });
      assert.equal(await blurs(game), 0, 'the terminal never lost the focus');
      await game.page.focus('#sound');
      await game.press('Enter');
      await game.page.focus('#reader');
      await game.press(' ');
      assert.deepEqual(await state(), { sound: 'true', reader: 'false', focused: false });
      await game.page.evaluate(() => localStorage.clear());
    } finally {
      await game.close();
    }
  });
});

describe('the page never traps a key', () => {
  const desktop = { width: 1280, height: 800 };
  const focusedOn = (game) =>
    game.page.evaluate(() => {
      const active = document.activeElement;
      if (active === window.tipur.terminal.textarea) return 'terminal';
      return active === document.body || active === null ? 'none' : active.id || active.tagName.toLowerCase();
    });
  test('from the screen, Tab reaches every control and Shift-Tab comes back', async () => {
    const game = await open(desktop);
    try {
      await game.start();
      await game.until(isSplash, 'splash');
      assert.equal(await focusedOn(game), 'terminal');
      const reached = [];
      for (let presses = 0; presses < 4; presses++) {
        await game.press('Tab');
        reached.push(await focusedOn(game));
      }
      assert.deepEqual(reached, ['sound', 'reader', 'pc-font', 'help-open']);
      for (let presses = 0; presses < 4; presses++) {
        await game.page.keyboard.down('Shift');
        await game.press('Tab');
        await game.page.keyboard.up('Shift');
      }
      assert.equal(await focusedOn(game), 'terminal', 'Shift-Tab came back to the screen');
    } finally {
      await game.close();
    }
  });
});

describe('a phone held upright', () => {
  const upright = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
  const sideways = { width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
  // The hint as shown ({ text, top, bottom } beside the screen's bottom and the viewport's height), or null.
  const hint = (game) =>
    game.page.evaluate(() => {
      const element = document.getElementById('turn');
      if (element.getClientRects().length === 0) return null;
      const { top, bottom } = element.getBoundingClientRect();
      // Its text as seen (the button's name for screen readers left out).
      const seen = element.cloneNode(true);
      for (const unseen of seen.querySelectorAll('.unseen')) unseen.remove();
      return {
        text: seen.textContent.replace(/\s+/g, ' ').trim(),
        top,
        bottom,
        screenBottom: document.getElementById('screen').getBoundingClientRect().bottom,
        height: document.documentElement.clientHeight,
      };
    });
  const frame = (game) =>
    game.page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  const focusedOnTerminal = (game) =>
    game.page.evaluate(() => document.activeElement === window.tipur.terminal.textarea);
  const turnTo = (game, viewport) =>
    game.page.setViewport(engine === 'firefox' ? { width: viewport.width, height: viewport.height } : viewport);

  const cases = [
    { what: '390 x 844 touch', viewport: upright, shown: true },
    { what: '844 x 390 touch', viewport: sideways, shown: false },
    { what: '1280 x 800 with a mouse', viewport: { width: 1280, height: 800 }, shown: false },
    { what: '390 x 844 with a mouse (a narrow window)', viewport: { width: 390, height: 844 }, shown: false },
  ];
  for (const { what, viewport, shown } of cases) {
    test(`${what}: ${shown ? 'a hint to turn it, under the screen' : 'no hint to turn it'}`, async () => {
      const game = await open(viewport);
      try {
        await frame(game);
        const seen = await hint(game);
        if (!shown) {
          assert.equal(seen, null);
          return;
        }
        assert.equal(seen.text, 'Turn the phone sideways for a larger screen. \u2715');
        assert.ok(
          seen.top >= seen.screenBottom - 0.5 && seen.bottom <= seen.height + 0.5,
          `under the screen and inside the viewport: ${JSON.stringify(seen)}`,
        );
        checkLayout(await measureLayout(game), viewport, `${what}, with the hint`);
      } finally {
        await game.close();
      }
    });
  }

  test('the hint never takes the focus, goes for good when dismissed, and while the phone is turned', async () => {
    const game = await open(upright);
    try {
      await game.tap('#title');
      await game.until(isSplash, 'splash');
      await game.tap('#terminal');
      assert.ok(await focusedOnTerminal(game), 'the terminal has the focus');
      await game.tap('#turn');
      assert.ok(await focusedOnTerminal(game), 'a tap on the hint left the focus with the terminal');
      await game.tap('#turn-dismiss');
      await frame(game);
      assert.equal(await hint(game), null, 'dismissed');
      assert.ok(await focusedOnTerminal(game), 'dismissing it left the focus with the terminal');
      await game.reload();
      await frame(game);
      assert.equal(await hint(game), null, 'still dismissed on the next visit');
      await game.page.evaluate(() => localStorage.clear());
      await game.reload();
      await frame(game);
      assert.notEqual(await hint(game), null, 'not dismissed: the hint');
      await turnTo(game, sideways);
      await frame(game);
      assert.equal(await hint(game), null, 'turned sideways: no hint');
      await turnTo(game, upright);
      await frame(game);
      assert.notEqual(await hint(game), null, 'upright again: the hint again');
    } finally {
      await game.close();
    }
  });
});

describe("the page's switches and the gate's choices", () => {
  test('Sound, a switch pressed while on: the output muted from the gate on, remembered for the next visit', async () => {
    const game = await GamePage.open(site.browser, site.server.url);
    try {
      // Its name says what it switches; its pressed state whether it is on.
      const sound = async () => {
        const { name, pressed } = await game.page.evaluate(() => ({
          name: document.getElementById('sound').textContent,
          pressed: document.getElementById('sound').getAttribute('aria-pressed'),
        }));
        assert.equal(name, 'Sound');
        return pressed === 'true' ? 'on' : pressed === 'false' ? 'off' : pressed;
      };
      assert.equal(await sound(), 'on');
      await game.click('#sound');
      assert.equal(await sound(), 'off');
      assert.equal(
        await game.page.evaluate(() => document.getElementById('gate').textContent),
        'Click or press a key to start (sound off)',
      );
      await game.reload();
      assert.equal(await sound(), 'off', 'remembered');
      await game.start();
      await game.until(isSplash, 'splash');
      const levels = async () =>
        (await game.audioLog()).filter((e) => e.param === 'gain' && e.method === 'value').map((e) => e.value);
      assert.deepEqual(await levels(), [0], 'the output starts muted');
      await game.click('#sound');
      assert.deepEqual(await levels(), [0, 1], 'and sounds again when switched on');
      assert.equal(await sound(), 'on');
      assert.ok(isSplash(await game.screen()), 'the game goes on');
    } finally {
      await game.close();
    }
  });

  test('Screen reader: the rows in the accessibility tree, remembered', async () => {
    const game = await GamePage.open(site.browser, site.server.url);
    try {
      await game.click('#reader');
      const state = () =>
        game.page.evaluate(() => ({
          pressed: document.getElementById('reader').getAttribute('aria-pressed'),
          mode: window.tipur.terminal.options.screenReaderMode,
          tree: document.querySelector('.xterm-accessibility-tree')?.textContent ?? null,
        }));
      assert.equal((await state()).pressed, 'true');
      await game.reload();
      assert.deepEqual({ ...(await state()), tree: undefined }, { pressed: 'true', mode: true, tree: undefined });
      await game.start();
      await game.until(isSplash, 'splash');
      // (xterm.js fills the tree from a timer: the page's clock has to move.)
      const tree = async () => (await state()).tree ?? '';
      for (let spent = 0; !(await tree()).includes(kSplashText); spent += 50) {
        assert.ok(spent < 5000, `the splash in the accessibility tree: ${JSON.stringify(await tree())}`);
        await game.advance(50);
      }
      await game.click('#reader');
      assert.equal((await state()).mode, false);
    } finally {
      await game.close();
    }
  });

  test('every control has an accessible name; English for the page, Slovak for the game', async () => {
    const game = await GamePage.open(site.browser, site.server.url);
    try {
      const found = await game.page.evaluate(() => ({
        page: document.documentElement.lang,
        terminal: document.getElementById('terminal').lang,
        unnamed: [...document.querySelectorAll('button, select, input, summary')]
          .filter((control) => {
            const label = control.labels?.[0]?.textContent ?? '';
            return !(control.getAttribute('aria-label') || control.textContent.trim() || label.trim());
          })
          .map((control) => control.outerHTML),
        textarea: window.tipur.terminal.textarea.getAttribute('aria-label'),
        textareaLang: window.tipur.terminal.textarea.lang,
      }));
      assert.deepEqual(found.unnamed, []);
      assert.equal(found.page, 'en');
      assert.equal(found.terminal, 'sk');
      assert.ok(found.textarea, 'xterm.js names its input element');
      assert.equal(found.textareaLang, 'en', 'in English, inside the Slovak terminal');
      await game.click('#reader');
      assert.equal(
        await game.page.evaluate(() => document.querySelector('#terminal .live-region')?.lang),
        'en',
        "xterm.js's live region speaks English",
      );
      await game.page.evaluate(() => localStorage.clear());
    } finally {
      await game.close();
    }
  });

  test("the gate's language and quick play: none by default, remembered, and from the address", async () => {
    const game = await GamePage.open(site.browser, site.server.url);
    try {
      assert.deepEqual(
        await game.page.evaluate(() => [...document.querySelectorAll('#language option')].map((o) => o.value)),
        siteFacts.languages,
        'the original, then every catalogue built in',
      );
      await game.start();
      await game.until(isSplash, 'splash');
      assert.deepEqual(await game.page.evaluate(() => window.tipur.arguments), [], 'the original game');
      await game.page.evaluate(() => localStorage.clear());
      await game.reload();
      await game.page.select('#language', 'en');
      await game.click('#quick');
      await game.reload();
      const choices = () =>
        game.page.evaluate(() => ({
          language: document.getElementById('language').value,
          quick: document.getElementById('quick').checked,
        }));
      assert.deepEqual(await choices(), { language: 'en', quick: true }, 'remembered');
      await game.start();
      await game.advance(100);
      assert.deepEqual(await game.page.evaluate(() => window.tipur.arguments), ['--lang=en', '--quick']);
      assert.equal(await game.page.evaluate(() => document.getElementById('terminal').lang), 'en');
      await game.page.evaluate(() => localStorage.clear());
    } finally {
      await game.close();
    }
    const linked = await GamePage.open(site.browser, `${site.server.url}?lang=en&quick=1`);
    try {
      assert.deepEqual(
        await linked.page.evaluate(() => ({
          language: document.getElementById('language').value,
          quick: document.getElementById('quick').checked,
        })),
        { language: 'en', quick: true },
      );
      await linked.press('Enter');
      await linked.until(isSplash, 'splash');
      assert.deepEqual(await linked.page.evaluate(() => window.tipur.arguments), ['--lang=en', '--quick']);
      // The game itself: in English, its three-minute splash 30 times shorter.
      await linked.advance(kSplashMs / 30 - 300);
      assert.ok(isSplash(await linked.screen()), 'the quick splash lasts 6 s');
      const menu = await linked.until(isMainMenu, 'the main menu after 6 s', { limitMs: 1000 });
      assert.equal(row(menu, 5), mainMenuRows('en').get(5));
      assert.deepEqual(
        await linked.page.evaluate(() => [localStorage.getItem('tipur.lang'), localStorage.getItem('tipur.quick')]),
        ['en', '1'],
        "the address's choices are kept for the next visit",
      );
      await linked.page.evaluate(() => localStorage.clear());
    } finally {
      await linked.close();
    }
  });

  test("the address's language in any case; an unknown one is the original", async () => {
    const cases = [
      { lang: 'en', language: 'en' },
      { lang: 'EN', language: 'en' },
      { lang: 'En', language: 'en' },
      { lang: 'SK', language: 'sk' },
      { lang: 'xx', language: 'sk' },
    ];
    for (const { lang, language } of cases) {
      const game = await GamePage.open(site.browser, `${site.server.url}?lang=${lang}`);
      try {
        assert.equal(await game.page.evaluate(() => document.getElementById('language').value), language, lang);
      } finally {
        await game.close();
      }
    }
  });

  test("the gate's choices take keys without starting the game; Enter starts it", async () => {
    const game = await GamePage.open(site.browser, site.server.url);
    try {
      await game.page.focus('#quick');
      await game.press(' ');
      await game.press('Tab');
      assert.equal(await game.page.evaluate(() => document.getElementById('start').hidden), false, 'still at the gate');
      assert.equal(await game.page.evaluate(() => document.getElementById('quick').checked), true);
      await game.page.focus('#quick');
      await game.press('Enter');
      await game.until(isSplash, 'splash');
      assert.deepEqual(await game.page.evaluate(() => window.tipur.arguments), ['--quick']);
      await game.page.evaluate(() => localStorage.clear());
    } finally {
      await game.close();
    }
  });
});

describe('the security policy', () => {
  test("the site's own scripts only: an inline script is refused, and reported; nothing needs eval", async () => {
    const game = await GamePage.open(site.browser, site.server.url);
    try {
      const policy = await game.page.evaluate(
        () => document.querySelector('meta[http-equiv="Content-Security-Policy"]').content,
      );
      const directives = Object.fromEntries(
        policy
          .split(';')
          .map((d) => d.trim().split(/\s+/))
          .map(([n, ...v]) => [n, v]),
      );
      assert.deepEqual(directives['default-src'], ["'self'"]);
      assert.deepEqual(directives['script-src'], ["'self'", "'wasm-unsafe-eval'"]);
      assert.ok(!/'unsafe-eval'/.test(policy));
      // Inline styles only in <style> elements, which xterm.js writes.
      assert.deepEqual(
        [directives['style-src'], directives['style-src-elem'], directives['style-src-attr']],
        [["'self'"], ["'self'", "'unsafe-inline'"], ["'none'"]],
      );
      game.allowErrors(/violat|Content.Security.Policy|unsafe-eval|inline script/i);
      // Each refusal, as the page's own violation event reports it.
      const refused = (what) =>
        game.page.evaluate(
          (kind) =>
            new Promise((done) => {
              document.addEventListener(
                'securitypolicyviolation',
                (event) => done(event.effectiveDirective || event.violatedDirective),
                { once: true },
              );
              if (kind === 'script') {
                window.__ran = false;
                const element = document.createElement('script');
                element.textContent = 'window.__ran = true;';
                document.head.appendChild(element);
              } else {
                document.getElementById('gate').setAttribute('style', 'color: red');
              }
            }),
          what,
        );
      assert.match(await refused('script'), /^script-src/);
      assert.equal(await game.page.evaluate(() => window.__ran), false, 'the inline script did not run');
      const attribute = await refused('style attribute');
      assert.match(attribute, /^style-src/);
      assert.notEqual(
        await game.page.evaluate(() => getComputedStyle(document.getElementById('gate')).color),
        'rgb(255, 0, 0)',
        'the style attribute did not apply',
      );
      // (Scripts the test itself runs may eval: the check is that the site's never do.)
      for (const file of ['page.js', 'tipur.js', 'facts.js', 'sw.js', 'xterm.mjs']) {
        const source = readFileSync(join(siteDir, file), 'utf8');
        assert.doesNotMatch(source, /\beval\(|new Function\(/, `${file} evaluates no text`);
      }
      // The harness's listener reports each one too (its console message
      // reaches the test a moment later).
      const reported = () => game.problems.filter((p) => /Content Security Policy violation/.test(p)).length;
      for (let waited = 0; reported() < 2 && waited < 5000; waited += 50) await new Promise((r) => setTimeout(r, 50));
      assert.equal(reported(), 2, `the harness's listener saw both: ${JSON.stringify(game.problems)}`);
    } finally {
      await game.close();
    }
  });
});

describe('offline and installable', () => {
  test('the manifest names the game, its icon, standalone on black', async () => {
    const manifest = JSON.parse(readFileSync(join(siteDir, 'manifest.webmanifest'), 'utf8'));
    assert.equal(manifest.name, 'VKL TIPUR v1.0');
    assert.equal(typeof manifest.id, 'string', 'an id that stays when the start address changes');
    assert.ok(manifest.short_name.length <= 12);
    assert.equal(manifest.display, 'standalone');
    assert.equal(manifest.theme_color, '#000000');
    assert.equal(manifest.background_color, '#000000');
    assert.deepEqual(
      manifest.icons.map((i) => i.src),
      ['icon.svg'],
    );
    assert.equal(
      readFileSync(join(siteDir, 'icon.svg'), 'utf8'),
      readFileSync(join(repoRoot, 'data/io.github.tipur.tipur.svg'), 'utf8'),
    );
  });

  test('after one visit the game loads offline; a changed site is taken on the next load', async () => {
    // A copy of the site that the test can change as a new build would.
    const copy = await siteCopy();
    const worker = (game) =>
      game.page.waitForFunction(() => navigator.serviceWorker.controller !== null, { polling: 'raf', timeout: 30000 });
    const version = (game) => game.page.evaluate(() => caches.keys());
    try {
      const game = await GamePage.open(site.browser, copy.url);
      try {
        await worker(game);
        const first = await version(game);
        assert.equal(first.length, 1, `one cache: ${first}`);
        // How to play's text is no part of the first load: the worker keeps it
        // once a game has started.
        const rulesKept = () =>
          caches
            .keys()
            .then((names) => caches.open(names[0]))
            .then((cache) => cache.keys())
            .then((requests) => requests.some((r) => /\/help-[0-9a-f]{16}\.html$/.test(r.url)));
        assert.equal(await game.page.evaluate(rulesKept), false, 'the rules kept before a game started');
        await game.start();
        await game.until(isSplash, 'the splash, online');
        await game.page.waitForFunction(rulesKept, { polling: 'raf', timeout: 30000 });
        await game.setOffline(true);
        game.allowErrors(/ERR_INTERNET_DISCONNECTED|NetworkError|Failed to fetch|net::/);
        await game.reload();
        // How to play's text, never fetched online, is kept too: it opens offline at once.
        await game.click('#help-open');
        await game.page.waitForFunction(() => 'loaded' in document.getElementById('help-text').dataset, {
          polling: 'raf',
          timeout: 5000,
        });
        assert.ok(
          await game.page.evaluate(() => document.querySelectorAll('#help-text #rules p').length > 3),
          'the rules, offline',
        );
        await game.press('Escape');
        await game.start();
        await game.until(isSplash, 'the splash, offline');
        await game.setOffline(false);

        // A new build: a changed page, and the worker stamped with the new version.
        game.allowErrors(kCutShortByANewVersion);
        copy.rebuild((text) => text.replace('>How to play</button>', '>How to play (new)</button>'));
        await game.page.reload({ waitUntil: 'load' });
        // The page at its gate takes the new version as soon as it is in.
        await game.page.waitForFunction(
          () => document.getElementById('help-open')?.textContent === 'How to play (new)',
          { polling: 'raf', timeout: 30000 },
        );
        await game.page.waitForFunction(
          (old) => caches.keys().then((k) => k.length === 1 && k[0] !== old),
          { polling: 'raf', timeout: 30000 },
          first[0],
        );
        await game.page.waitForFunction(() => document.getElementById('gate').textContent.startsWith('Click'), {
          polling: 'raf',
        });
        await game.start();
        await game.until(isSplash, 'the splash of the new version');
      } finally {
        await game.close();
      }
    } finally {
      await copy.close();
    }
  });
});
