// The page for every player: axe-core finds nothing at each state a player
// meets; Chromium's accessibility tree has the end's status region all along
// and the log as a plain live region; Tab goes through the gate's choices and
// the page's controls, never to the terminal behind the gate, and every
// control shows its focus in every state, forced colours included; zoom never
// makes the game smaller; High contrast draws every colour of the game's
// screens at 4.5:1 or more on black.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { axeFindings } from './axe.mjs';
import { testFacts } from './facts.mjs';
import { engine } from './harness.mjs';
import {
  focusedOn,
  frames,
  isMainMenu,
  isSplash,
  kEndLines,
  kSplashMs,
  siteAndBrowser,
  untilEnd,
  zoomed,
} from './play.mjs';

const site = siteAndBrowser();

const desktop = { width: 1280, height: 720 };
const phone = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
// Forced colours: a preference of Firefox's (a browser of its own), emulated
// per page in Chromium.
async function open(viewport, query = '', { forced = false } = {}) {
  const firefoxPrefs = forced ? { 'browser.display.document_color_use': 2 } : {};
  const game = await site.open(viewport, query, { firefoxPrefs });
  if (forced && engine === 'chromium') await emulateMedia(game, 'forced-colors', 'active');
  return game;
}

// A media feature emulated in Chromium, through its DevTools protocol (for
// as long as the page is open: the session that asked keeps it).
async function emulateMedia(game, name, value) {
  game.mediaSession ??= await game.page.createCDPSession();
  await game.mediaSession.send('Emulation.setEmulatedMedia', { features: [{ name, value }] });
  await frames(game); // the page hears of the change at its next frame
}

// ---------------------------------------------------------------- contrast, computed

// The relative luminance of an sRGB colour [r, g, b] (0-255) and the
// contrast of two, as WCAG defines them.
function luminance([r, g, b]) {
  const channel = (value) => {
    const c = value / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
}
const contrast = (a, b) => {
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (light + 0.05) / (dark + 0.05);
};
const hex = (text) => [1, 3, 5].map((i) => parseInt(text.slice(i, i + 2), 16));
const kBlack = [0, 0, 0];

// An element's text colour and the colour behind it (its nearest ancestor,
// or itself, with an opaque background), as the page computes them.
const computedColours = (game, selector) =>
  game.page.evaluate((target) => {
    const element = document.querySelector(target);
    if (element === null) return null;
    const rgba = (text) => {
      const [r, g, b, a = 1] = text.match(/[\d.]+/g).map(Number);
      return { rgb: [r, g, b], alpha: a };
    };
    const style = getComputedStyle(element);
    let behind = null;
    for (let at = element; at !== null && behind === null; at = at.parentElement) {
      const background = rgba(getComputedStyle(at).backgroundColor);
      if (background.alpha === 1) behind = background.rgb;
    }
    const size = parseFloat(style.fontSize);
    return {
      colour: rgba(style.color),
      behind: behind ?? [255, 255, 255],
      large: size >= 24 || (size >= 18.66 && Number(style.fontWeight) >= 700),
      screenReaderRow: element.closest('.xterm-accessibility-tree') !== null,
    };
  }, selector);

// ---------------------------------------------------------------- axe-core

// What axe leaves for a person to check ("incomplete"), checked here: the
// reason it was reviewed, or null (not reviewed: the test fails).
async function review(game, item) {
  if (item.rule !== 'color-contrast') return null;
  const found = await computedColours(game, item.target);
  if (found === null) return null;
  if (found.colour.alpha === 0 && found.screenReaderRow) {
    return "xterm.js's rows for screen readers: transparent text over the drawn screen, read, never seen";
  }
  if (found.colour.alpha !== 1) return null;
  const ratio = contrast(found.colour.rgb, found.behind);
  const needed = found.large ? 3 : 4.5;
  if (ratio < needed) return null;
  return `axe could not tell the background (${item.why}); computed: ${ratio.toFixed(2)}:1 on its background`;
}

// Runs axe: no violation, and every incomplete item reviewed (each listed in
// the test's diagnostics with why).
async function expectClean(t, game, what, options) {
  const found = await axeFindings(game, options);
  assert.deepEqual(
    found.violations.map(({ rule, target, summary }) => ({ rule, target, summary })),
    [],
    `${what}: violations`,
  );
  const unreviewed = [];
  const reviewed = new Map();
  for (const item of found.incomplete) {
    const why = await review(game, item);
    if (why === null) {
      unreviewed.push(item);
    } else {
      const key = `${item.rule}: ${why.replace(/[\d.]+:1/, 'N:1')}`;
      reviewed.set(key, (reviewed.get(key) ?? 0) + 1);
    }
  }
  assert.deepEqual(unreviewed, [], `${what}: incomplete items no review covers`);
  for (const [why, count] of reviewed) t.diagnostic(`${what}: reviewed ${count} x ${why}`);
}

// The states axe checks: each reached from the one before.
async function untilMainMenu(game) {
  await game.start();
  await game.until(isSplash, 'splash');
  await game.advance(kSplashMs);
  await game.until(isMainMenu, 'main menu');
  await game.page.evaluate(() => window.tipur.terminal.focus());
}
const untilHelpText = (game) =>
  game.page.waitForFunction(() => 'loaded' in document.getElementById('help-text').dataset, {
    polling: 'raf',
    timeout: 10000,
  });

describe('axe-core finds nothing', () => {
  for (const [name, viewport] of [
    ['1280 x 720', desktop],
    ['390 x 844 touch', phone],
  ]) {
    test(`${name}, in English: the gate, the main menu, How to play, the Screen reader on, the end bar`, async (t) => {
      const game = await open(viewport, '?lang=en');
      try {
        await expectClean(t, game, 'the gate', { terminalContrast: false });
        await untilMainMenu(game);
        await expectClean(t, game, 'the main menu', { terminalContrast: false });
        await game.click('#help-open');
        await untilHelpText(game);
        await expectClean(t, game, 'How to play', { terminalContrast: false });
        await game.press('Escape');
        await game.click('#reader');
        await game.page.evaluate(() => window.tipur.terminal.focus());
        await game.advance(500);
        await expectClean(t, game, 'the Screen reader on', { terminalContrast: false });
        await game.type('x\r');
        await untilEnd(game);
        await frames(game);
        await expectClean(t, game, 'the end bar', { terminalContrast: false });
        await game.page.evaluate(() => localStorage.clear());
      } finally {
        await game.close();
      }
    });
  }

  const menus = [
    { what: 'in Slovak', query: '', terminalContrast: false },
    { what: 'in High contrast, nothing left out', query: '?lang=en&contrast=more', terminalContrast: true },
  ];
  for (const { what, query, terminalContrast } of menus) {
    test(`the main menu ${what}`, async (t) => {
      const game = await open(desktop, query);
      try {
        await untilMainMenu(game);
        await expectClean(t, game, `the main menu ${what}`, { terminalContrast });
        await game.page.evaluate(() => localStorage.clear());
      } finally {
        await game.close();
      }
    });
  }
});

// ---------------------------------------------------------------- the accessibility tree

describe("Chromium's accessibility tree", () => {
  // A node of the tree for the element `selector` finds: { role, name,
  // ignored, description, properties }, through the DevTools protocol.
  async function treeNode(game, session, selector) {
    const { result } = await session.send('Runtime.evaluate', {
      expression: `document.querySelector(${JSON.stringify(selector)})`,
    });
    const { nodes } = await session.send('Accessibility.getPartialAXTree', {
      objectId: result.objectId,
      fetchRelatives: false,
    });
    const [node] = nodes;
    return {
      role: node.role?.value,
      name: node.name?.value ?? '',
      ignored: node.ignored,
      description: node.description?.value ?? '',
      properties: Object.fromEntries((node.properties ?? []).map((p) => [p.name, p.value.value])),
    };
  }
  // The text of the status region, as the tree has it.
  const statusText = async (game) => {
    const snapshot = await game.page.accessibility.snapshot({
      root: await game.page.$('#exit-code'),
      interestingOnly: false,
    });
    const texts = [];
    const walk = (node) => {
      if (node.role === 'StaticText') texts.push(node.name);
      for (const child of node.children ?? []) walk(child);
    };
    walk(snapshot);
    return { role: snapshot.role, live: snapshot.live, text: texts.join(' ').replace(/\s+/g, ' ').trim() };
  };

  // A test of the tree (Chromium's only): `body(game, session)` on a page at
  // the gate, with a DevTools session of its own.
  function treeTest(name, body) {
    test(name, async (t) => {
      if (engine !== 'chromium') {
        t.skip("Chromium's tree, through its DevTools protocol");
        return;
      }
      const game = await open(desktop, '?quick=1');
      const session = await game.page.createCDPSession();
      try {
        await body(game, session);
      } finally {
        await session.detach();
        await game.close();
      }
    });
  }

  treeTest(
    'the end: a status region there all along, empty in a game, its text changing at each end',
    async (game, session) => {
      // The order the page changes things in: the bar shown, then its status written.
      await game.page.evaluate(() => {
        window.__endChanges = [];
        new MutationObserver((records) => {
          window.__endChanges.push(records.map((record) => (record.target.id === 'end' ? 'bar' : 'status')));
        }).observe(document.getElementById('bar'), { attributes: true, childList: true, subtree: true });
      });
      const empty = { role: 'status', live: 'polite', text: '' };
      assert.deepEqual(await statusText(game), empty, 'at the gate');
      for (const round of [1, 2]) {
        if (round === 1) await game.start();
        else await game.click('#again');
        await game.until(isSplash, 'splash');
        assert.deepEqual(await statusText(game), empty, `game ${round}: in the tree, empty, while the game runs`);
        assert.equal((await treeNode(game, session, '#exit-code')).ignored, false);
        await game.advance(kSplashMs / 30);
        await game.until(isMainMenu, 'main menu');
        await game.page.evaluate(() => {
          window.__endChanges.length = 0;
        });
        await game.type('x\r');
        assert.equal(await untilEnd(game), kEndLines[106]);
        assert.deepEqual(
          await statusText(game),
          { ...empty, text: kEndLines[106] },
          `game ${round}: the same ending, said again`,
        );
        const batches = await game.page.evaluate(() => window.__endChanges.map((batch) => [...new Set(batch)]));
        assert.deepEqual(batches.slice(0, 2), [['bar'], ['status']], 'the bar shown, and then, apart, its status');
        const again = await treeNode(game, session, '#again');
        assert.deepEqual(
          { name: again.name, description: again.description, focused: again.properties.focused },
          { name: 'Play again', description: kEndLines[106], focused: true },
          '"Play again", described by the status, has the focus',
        );
      }
    },
  );

  treeTest(
    'the gate: nothing of the terminal; the log: a live region unnarrowed, the answer in a part of its own',
    async (game, session) => {
      const input = await treeNode(game, session, '#terminal textarea');
      assert.equal(input.ignored, true, "xterm.js's input element is out of the tree while the gate shows");
      // The gate's controls in the tree's order: the heading and the message first.
      const { nodes } = await session.send('Accessibility.getFullAXTree');
      // In the page's order: depth first from the root.
      const byId = new Map(nodes.map((node) => [node.nodeId, node]));
      const ordered = [];
      const visit = (node) => {
        ordered.push(node);
        for (const id of node.childIds ?? []) if (byId.has(id)) visit(byId.get(id));
      };
      visit(nodes[0]);
      const shown = ordered
        .filter(
          (node) => !node.ignored && ['heading', 'status', 'combobox', 'checkbox', 'button'].includes(node.role?.value),
        )
        .map((node) => `${node.role.value}: ${node.name?.value ?? ''}`);
      assert.deepEqual(shown.slice(0, 7), [
        'heading: VKL TIPUR v1.0',
        'status: ',
        'combobox: Language',
        'checkbox: Quick play (every wait 30 times shorter)',
        'checkbox: High contrast (the dark colours lighter)',
        "checkbox: PC font (the VGA text screen's own)",
        'status: ',
      ]);
      assert.ok(!nodes.some((node) => !node.ignored && node.name?.value === 'Terminal input'), 'no terminal input');
      await game.click('#reader');
      await game.start();
      await game.advance(kSplashMs / 30);
      await game.until(isMainMenu, 'main menu');
      await game.type('1\r');
      await game.advance(200);
      const log = await treeNode(game, session, '#transcript');
      assert.deepEqual(
        { role: log.role, live: log.properties.live, relevant: log.properties.relevant },
        { role: 'log', live: 'polite', relevant: 'additions text' },
      );
      const answer = await treeNode(game, session, '#transcript [aria-live="off"]');
      assert.equal(answer.ignored, false, 'the answer is in the tree, read with its line');
      assert.equal(
        await game.page.evaluate(() => document.querySelector('#transcript [aria-live="off"]').textContent),
        '1',
      );
      await game.page.evaluate(() => localStorage.clear());
    },
  );
});

// ---------------------------------------------------------------- focus

describe('focus', () => {
  // Tab (or Shift-Tab) `count` times, each stop as focusedOn names it.
  async function stops(game, count, back = false) {
    const reached = [];
    for (let presses = 0; presses < count; presses++) {
      if (back) await game.page.keyboard.down('Shift');
      await game.press('Tab');
      if (back) await game.page.keyboard.up('Shift');
      reached.push(await focusedOn(game));
    }
    return reached;
  }

  test('Tab at the gate: its choices, then the controls, never the terminal behind it; in the game: the screen, then the controls', async () => {
    const game = await open(desktop);
    try {
      const order = ['language', 'quick', 'contrast', 'font', 'sound', 'reader', 'pc-font', 'help-open'];
      const forth = await stops(game, 10);
      assert.deepEqual(forth.slice(0, 8), order);
      assert.ok(!forth.includes('terminal'), `Tab at the gate reached ${forth}`);
      const back = await stops(game, 10, true);
      assert.ok(!back.includes('terminal'), `Shift-Tab at the gate reached ${back}`);
      await game.start();
      await game.until(isSplash, 'splash');
      assert.equal(await focusedOn(game), 'terminal');
      assert.deepEqual(await stops(game, 4), ['sound', 'reader', 'pc-font', 'help-open']);
      // With the screen reader switch on, Read the screen comes after it.
      await game.click('#reader');
      await game.page.evaluate(() => window.tipur.terminal.focus());
      assert.deepEqual(await stops(game, 5), ['sound', 'reader', 'read-screen', 'pc-font', 'help-open']);
      await game.page.evaluate(() => localStorage.clear());
    } finally {
      await game.close();
    }
  });

  // Every control, focused by the keyboard, shows a ring of its own that
  // stands out from what is around it: in each state (a switch on and off),
  // and in forced colours.
  for (const forced of [false, true]) {
    test(`every control shows its focus, pressed or not${forced ? ', in forced colours' : ''}`, async () => {
      const game = await open(desktop, '', { forced });
      try {
        assert.equal(await game.page.evaluate(() => matchMedia('(forced-colors: active)').matches), forced);
        const ring = (id) =>
          game.page.evaluate((target) => {
            const element = document.getElementById(target);
            const style = getComputedStyle(element);
            return {
              visible: element.matches(':focus-visible'),
              style: style.outlineStyle,
              width: parseFloat(style.outlineWidth),
              colour: style.outlineColor,
              page: getComputedStyle(document.body).backgroundColor,
            };
          }, id);
        const check = async (id, what) => {
          const seen = await ring(id);
          assert.ok(seen.visible, `${what}: focused by the keyboard`);
          assert.ok(seen.style !== 'none' && seen.width >= 2, `${what}: a ring ${JSON.stringify(seen)}`);
          const rgb = (text) =>
            text
              .match(/[\d.]+/g)
              .slice(0, 3)
              .map(Number);
          const ratio = contrast(rgb(seen.colour), rgb(seen.page));
          assert.ok(ratio >= 3, `${what}: the ring at ${ratio.toFixed(2)}:1 on the page`);
        };
        // At the gate: its choices and the controls, each switch both ways.
        for (const id of ['language', 'quick', 'contrast', 'font']) {
          await focusByTab(game, id);
          await check(id, id);
        }
        for (const id of ['sound', 'reader', 'pc-font']) {
          await focusByTab(game, id);
          await check(id, `${id}, as it starts`);
          await game.press(' ');
          await check(id, `${id}, pressed once`);
          await game.press(' ');
          await check(id, `${id}, pressed twice`);
        }
        // Read the screen, there while the screen reader switch is on. (The
        // switch reached back from the PC font's: in Firefox, a Space on a
        // button that Tab reached by wrapping round the page from the
        // browser's own controls clicks nothing.)
        await focusByTab(game, 'reader', { back: true });
        await game.press(' ');
        await focusByTab(game, 'read-screen');
        await check('read-screen', 'Read the screen');
        await focusByTab(game, 'reader', { back: true });
        await game.press(' ');
        await focusByTab(game, 'help-open');
        await check('help-open', 'How to play');
        await game.press('Enter');
        await untilHelpText(game);
        await check('help-text', "How to play's text");
        await focusByTab(game, 'help-close', { back: true });
        await check('help-close', 'Close');
        await game.press('Enter');
        // The end bar's Play again, focused by the page after the end.
        await game.start();
        await game.until(isSplash, 'splash');
        await game.ctrlC();
        await game.advance(kSplashMs);
        await untilEnd(game);
        await frames(game);
        assert.equal(await focusedOn(game), 'again');
        await game.press('Tab');
        await game.page.keyboard.down('Shift');
        await game.press('Tab');
        await game.page.keyboard.up('Shift');
        await check('again', 'Play again');
        await game.page.evaluate(() => localStorage.clear());
      } finally {
        await game.close();
      }
    });
  }

  // Tab until `id` has the focus, else Shift-Tab (or the other way round):
  // Firefox's Tab, wrapping round a dialog, starts again after what last had
  // the focus, and reaches what comes before it by Shift-Tab only.
  async function focusByTab(game, id, { back: backFirst = false } = {}) {
    for (const back of backFirst ? [true, false] : [false, true]) {
      for (let presses = 0; presses < 12; presses++) {
        if ((await focusedOn(game)) === id) return;
        await stops(game, 1, back);
      }
    }
    assert.fail(`neither Tab nor Shift-Tab reached #${id}`);
  }

  test("forced colours: the focused terminal's cursor a block, at least as plain as the unfocused one", async () => {
    const game = await open(desktop, '', { forced: true });
    try {
      await game.start();
      await game.advance(kSplashMs);
      await game.until(isMainMenu, 'main menu');
      const cursor = () =>
        game.page.evaluate(() => {
          const element = document.querySelector('#terminal .xterm-rows .xterm-cursor');
          const style = getComputedStyle(element);
          const { width, height } = element.getBoundingClientRect();
          return {
            background: style.backgroundColor,
            outline: style.outlineStyle === 'none' ? 0 : parseFloat(style.outlineWidth),
            screen: getComputedStyle(document.body).backgroundColor,
            width,
            height,
          };
        });
      await game.page.evaluate(() => window.tipur.terminal.focus());
      await frames(game);
      const focused = await cursor();
      await game.page.evaluate(() => window.tipur.terminal.blur());
      await frames(game);
      const unfocused = await cursor();
      assert.ok(unfocused.outline >= 1, `unfocused: an outline ${JSON.stringify(unfocused)}`);
      assert.notEqual(focused.background, focused.screen, `focused: a filled block ${JSON.stringify(focused)}`);
      assert.ok(focused.width >= 4 && focused.height >= 8, `focused: the cell's size ${JSON.stringify(focused)}`);
    } finally {
      await game.close();
    }
  });
});

// ---------------------------------------------------------------- zoom

describe('zoom', () => {
  const window1280 = { width: 1280, height: 900 };
  // The drawn screen in device pixels, and the font it is drawn at (CSS
  // pixels, the transform's scale, the device pixel ratio).
  const drawn = (game) =>
    game.page.evaluate(() => {
      const screen = window.tipur.terminal.element.querySelector('.xterm-screen').getBoundingClientRect();
      const dpr = window.devicePixelRatio;
      return {
        width: screen.width * dpr,
        height: screen.height * dpr,
        font: window.tipur.layout.fontSize * window.tipur.layout.scale * dpr,
        dpr,
      };
    });
  const untilLaidOut = (game, viewport) =>
    game.page.waitForFunction(
      (w, ratio) =>
        document.documentElement.clientWidth <= w &&
        window.devicePixelRatio === ratio &&
        window.tipur.layout.room.width <= w,
      { polling: 'raf' },
      viewport.width,
      viewport.deviceScaleFactor,
    );

  // In today's font and in the PC font (its cell the font's height times the scale).
  for (const [font, query] of [
    ['', ''],
    [', in the PC font', '?font=pc'],
  ]) {
    test(`the game never smaller in device pixels at 200 % and 400 % than at 100 %, on a 1280 x 900 window${font}`, async (t) => {
      const game = await open(zoomed(window1280, 100), query);
      try {
        if (query !== '') {
          await game.page.waitForFunction(() => window.tipur.layout.font === 'pc', { polling: 'raf', timeout: 20000 });
        }
        await game.start();
        await game.advance(kSplashMs);
        await game.until(isMainMenu, 'main menu');
        const sizes = {};
        for (const percent of [100, 200, 400]) {
          const viewport = zoomed(window1280, percent);
          await game.page.setViewport(viewport);
          await untilLaidOut(game, viewport);
          await frames(game);
          sizes[percent] = await drawn(game);
          t.diagnostic(
            `${percent} %: the screen ${sizes[percent].width.toFixed(0)} x ${sizes[percent].height.toFixed(0)} ` +
              `device px, its font ${sizes[percent].font.toFixed(1)} device px`,
          );
        }
        for (const percent of [200, 400]) {
          assert.ok(
            sizes[percent].width >= sizes[100].width - 0.5 && sizes[percent].font >= sizes[100].font - 0.05,
            `${percent} %: ${JSON.stringify(sizes[percent])}, at 100 %: ${JSON.stringify(sizes[100])}`,
          );
        }
        if (query !== '') assert.equal(await game.page.evaluate(() => window.tipur.layout.font), 'pc');
        await game.page.evaluate(() => localStorage.clear());
      } finally {
        await game.close();
      }
    });
  }

  test('at 400 % (320 CSS px wide): every control of the gate and the page reachable, nothing cut off', async () => {
    const viewport = zoomed(window1280, 400);
    const game = await open(viewport);
    try {
      // The screen reader switch on, so that Read the screen is there too.
      await game.page.evaluate(() => document.getElementById('reader').click());
      const controls = [
        '#language',
        '#quick',
        '#contrast',
        '#font',
        '#sound',
        '#reader',
        '#read-screen',
        '#pc-font',
        '#help-open',
      ];
      for (const selector of [...controls, '#title', '#about', '#gate']) {
        const seen = await game.page.evaluate((target) => {
          const element = document.querySelector(target);
          element.scrollIntoView({ block: 'center' });
          const box = element.getBoundingClientRect();
          const hit = document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2);
          return {
            box: { x: box.x, right: box.right, top: box.top, bottom: box.bottom },
            width: document.documentElement.clientWidth,
            height: document.documentElement.clientHeight,
            scrollWidth: document.documentElement.scrollWidth,
            reached: hit === element || element.contains(hit) || (element.labels?.[0]?.contains(hit) ?? false),
          };
        }, selector);
        assert.ok(seen.scrollWidth <= seen.width, `no sideways scrolling: ${JSON.stringify(seen)}`);
        assert.ok(
          seen.box.x >= 0 && seen.box.right <= seen.width && seen.box.top >= 0 && seen.box.bottom <= seen.height,
          `${selector} whole in the window once scrolled to: ${JSON.stringify(seen)}`,
        );
        if (controls.includes(selector)) assert.ok(seen.reached, `${selector} is under the pointer at its middle`);
      }
      // How to play open: inside the window, its Close button too.
      await game.page.evaluate(() => document.getElementById('help-open').scrollIntoView({ block: 'center' }));
      await game.click('#help-open');
      await untilHelpText(game);
      const dialog = await game.boxes(['#help', '#help-close']);
      for (const [selector, box] of Object.entries(dialog)) {
        assert.ok(
          box.x >= 0 && box.x + box.width <= viewport.width && box.y >= 0 && box.y + box.height <= viewport.height,
          `${selector} ${JSON.stringify(box)} inside the ${viewport.width} x ${viewport.height} window`,
        );
      }
      await game.press('Escape');
      await game.page.evaluate(() => document.getElementById('gate').scrollIntoView({ block: 'center' }));
      await game.start();
      await game.until(isSplash, 'splash');
    } finally {
      await game.page.evaluate(() => localStorage.clear());
      await game.close();
    }
  });
});

// ---------------------------------------------------------------- contrast

describe('High contrast', () => {
  // SGR of a PC colour (the renderer's ANSI order).
  const kAnsiOfPc = [0, 4, 2, 6, 1, 5, 3, 7];
  const sgr = (pc) => (pc < 8 ? 30 + kAnsiOfPc[pc] : 90 + kAnsiOfPc[pc - 8]);
  // The colour the terminal draws each PC colour in, as the page computes
  // it: a cell written in it at the gate, before any game.
  const drawnColours = (game, codes) =>
    game.page.evaluate(
      (list, sequences) =>
        new Promise((done) => {
          const term = window.tipur.terminal;
          term.write('\x1b[H' + list.map((pc, i) => `\x1b[${sequences[i]}mX`).join('') + '\x1b[0m', () => {
            requestAnimationFrame(() =>
              requestAnimationFrame(() => {
                const row = term.element.querySelector('.xterm-rows > div');
                const cells = [...row.querySelectorAll('span')].filter((span) => span.textContent.includes('X'));
                const colours = [];
                for (const span of cells) {
                  for (let i = 0; i < span.textContent.length; i++) colours.push(getComputedStyle(span).color);
                }
                term.reset();
                done(colours.map((text) => text.match(/\d+/g).slice(0, 3).map(Number)));
              }),
            );
          });
        }),
      codes,
      codes.map(sgr),
    );

  const everyColour = [...Array(15).keys()].map((i) => i + 1); // black text is none the game writes
  const ways = [
    { how: 'the default: the PC palette, unchanged', query: '', forced: false, high: false },
    { how: 'chosen at the gate', query: '', choose: true, high: true },
    { how: '?contrast=more', query: '?contrast=more', high: true },
    { how: 'the system asks for more contrast', query: '', prefers: true, high: true },
  ];
  for (const way of ways) {
    test(`each colour of the game's screens on black: ${way.how}`, async (t) => {
      if (way.prefers && engine !== 'chromium') {
        t.skip('emulated in Chromium; Firefox has it only with forced colours (below)');
        return;
      }
      const game = await open(desktop, way.query);
      try {
        if (way.prefers) await emulateMedia(game, 'prefers-contrast', 'more');
        if (way.choose) await game.click('#contrast');
        const colours = await drawnColours(game, everyColour);
        const pc = await game.page.evaluate(() => window.tipur.terminal.options.theme);
        const names = ['black', 'blue', 'green', 'cyan', 'red', 'magenta', 'yellow', 'white'];
        const brights = names.map((n) => 'bright' + n[0].toUpperCase() + n.slice(1));
        const ansiName = (code) =>
          code < 8 ? ['black', 'red', 'green', 'yellow', 'blue', 'magenta', 'cyan', 'white'][kAnsiOfPc[code]] : null;
        everyColour.forEach((code, i) => {
          const ratio = contrast(colours[i], kBlack);
          const shown = testFacts.screenColours.includes(code);
          if (shown) t.diagnostic(`PC colour ${code}: ${ratio.toFixed(2)}:1 on black`);
          if (way.high) {
            assert.ok(ratio >= 4.5, `PC colour ${code} at ${ratio.toFixed(2)}:1`);
          } else {
            // The game's own: the PC's colour exactly.
            const name = code < 8 ? ansiName(code) : brights[names.indexOf(ansiName(code - 8))];
            assert.deepEqual(colours[i], hex(pc[name]), `PC colour ${code}`);
          }
        });
        if (!way.high) {
          const kPc = ['#aa0000', '#5555ff'];
          assert.deepEqual([colours[3], colours[8]], kPc.map(hex), "the splash's dark red and the titles' light blue");
        }
        assert.ok(testFacts.screenColours.length >= 5, `the screens draw in ${testFacts.screenColours}`);
        await game.page.evaluate(() => localStorage.clear());
      } finally {
        await game.close();
      }
    });
  }

  test('chosen at the gate: remembered, and the splash drawn in it', async () => {
    const game = await open(desktop);
    try {
      await game.click('#contrast');
      await game.reload();
      assert.equal(await game.page.evaluate(() => document.getElementById('contrast').checked), true, 'remembered');
      await game.start();
      await game.until(isSplash, 'splash');
      await frames(game);
      const splash = await computedColours(game, '#terminal .xterm-rows > div span');
      const ratio = contrast(splash.colour.rgb, splash.behind);
      assert.ok(ratio >= 4.5, `"Vorkell Presents" at ${ratio.toFixed(2)}:1`);
      await game.page.evaluate(() => localStorage.clear());
    } finally {
      await game.close();
    }
  });

  test('forced colours: the high contrast palette, the page in the system colours', async () => {
    const game = await open(desktop, '', { forced: true });
    try {
      const theme = await game.page.evaluate(() => window.tipur.terminal.options.theme.red);
      assert.notEqual(theme, '#aa0000', 'the dark red drawn lighter');
      assert.ok(contrast(hex(theme), kBlack) >= 4.5);
    } finally {
      await game.close();
    }
  });
});
