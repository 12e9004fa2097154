// How to play: a dialog over the page, the game running behind it. It opens
// by its button (a click, a tap, the keyboard), takes the focus and every
// key (none reaches the game or the gate), scrolls by keyboard and by touch,
// closes by Esc, by its Close button and by a click or tap outside it, and
// gives the focus back: to the game while it runs (the game then in view),
// else to what had it. Its text, the rules of docs/rules.md and the glossary,
// is a file of its own, fetched when it first opens.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { engine, repoRoot, row, siteDir } from './harness.mjs';
import { focusedOn, frames, isMainMenu, isSplash, kSplashMs, siteAndBrowser, zoomed } from './play.mjs';

const site = siteAndBrowser();

const phone = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const open = (viewport) => site.open(viewport);

const dialogState = (game) =>
  game.page.evaluate(() => {
    const text = document.getElementById('help-text');
    return {
      open: document.getElementById('help').open,
      loaded: 'loaded' in text.dataset,
      inDialog: document.getElementById('help').contains(document.activeElement),
      top: text.scrollTop,
      bottom: text.scrollHeight - text.clientHeight - text.scrollTop,
    };
  });
// Resolves once the text has stopped scrolling (keyboard scrolls are smooth
// in Chromium): the same position for three frames in a row.
const settledScroll = (game) =>
  game.page.evaluate(
    () =>
      new Promise((done) => {
        const text = document.getElementById('help-text');
        let last = -1;
        let same = 0;
        const started = performance.now();
        const look = () => {
          same = text.scrollTop === last ? same + 1 : 0;
          last = text.scrollTop;
          if (same >= 3 || performance.now() - started > 3000) done();
          else requestAnimationFrame(look);
        };
        requestAnimationFrame(look);
      }),
  );
// A key, then the scroll it starts, to its end.
async function scrollKey(game, key) {
  await game.press(key);
  await settledScroll(game);
  return dialogState(game);
}
const untilLoaded = (game) =>
  game.page.waitForFunction(() => 'loaded' in document.getElementById('help-text').dataset, {
    polling: 'raf',
    timeout: 10000,
  });

// Whether the screen's box is wholly in the window.
const screenInView = (game) =>
  game.page.evaluate(() => {
    const { top, bottom } = document.getElementById('screen').getBoundingClientRect();
    return top >= -0.5 && bottom <= document.documentElement.clientHeight + 0.5;
  });

// Tab until `id` has the focus.
async function tabTo(game, id) {
  for (let presses = 0; presses < 12; presses++) {
    if ((await focusedOn(game)) === id) return;
    await game.press('Tab');
  }
  assert.fail(`Tab never reached #${id}`);
}

// Keys typed into the open dialog; none may reach the game or the gate.
async function typeIntoDialog(game) {
  await game.type('3x');
  await game.press('Enter');
  await game.page.keyboard.down('Control');
  await game.press('c');
  await game.page.keyboard.up('Control');
  await game.advance(100);
}

// Scrolls the dialog's text by the keyboard: down to its end and back, by
// each key; every key moves it.
async function scrollByKeyboard(game) {
  const start = await dialogState(game);
  assert.ok(start.bottom > 100, `the rules are longer than the dialog (${start.bottom} px more)`);
  const down = await scrollKey(game, 'ArrowDown');
  assert.ok(down.top > start.top, 'ArrowDown scrolls');
  const page = await scrollKey(game, 'PageDown');
  assert.ok(page.top > down.top + 50, 'PageDown scrolls a page');
  const space = await scrollKey(game, ' ');
  assert.ok(space.top > page.top + 50, 'Space scrolls a page');
  assert.ok((await scrollKey(game, 'ArrowUp')).top < space.top, 'ArrowUp scrolls back');
  assert.ok((await scrollKey(game, 'PageUp')).top < space.top - 50, 'PageUp scrolls a page back');
  assert.ok((await scrollKey(game, 'End')).bottom < 1, 'End goes to the end');
  assert.equal((await scrollKey(game, 'Home')).top, 0, 'Home goes to the top');
  // And to the end by pages alone.
  for (let presses = 0; presses < 60 && (await dialogState(game)).bottom >= 1; presses++) {
    await scrollKey(game, 'PageDown');
  }
  assert.ok((await dialogState(game)).bottom < 1, 'PageDown reaches the end');
}

describe('How to play, a dialog', () => {
  test('by keyboard alone, from the game: opened, scrolled to its end, closed by Esc; the keys meanwhile its own', async () => {
    // Zoomed, so that the page scrolls and the game can go out of view.
    const game = await open(zoomed({ width: 1280, height: 900 }, 200));
    try {
      await game.press('Enter');
      await game.until(isSplash, 'splash');
      await game.advance(kSplashMs);
      const menu = await game.until(isMainMenu, 'main menu');
      assert.equal(await focusedOn(game), 'terminal');
      await tabTo(game, 'help-open');
      await game.press('Enter');
      await untilLoaded(game);
      const opened = await dialogState(game);
      assert.ok(opened.open && opened.inDialog, `open, with the focus: ${JSON.stringify(opened)}`);
      assert.equal(await focusedOn(game), 'help-text', 'the focus on the text');
      await typeIntoDialog(game);
      await scrollByKeyboard(game);
      // Tab stays inside the dialog.
      for (let presses = 0; presses < 4; presses++) {
        await game.press('Tab');
        const state = await dialogState(game);
        const on = await focusedOn(game);
        assert.ok(state.inDialog || on === 'none', `Tab ${presses + 1} left the dialog for ${on}`);
      }
      assert.ok(await game.page.evaluate(() => window.tipur.module.pendingInput() === 0), 'no key reached the game');
      assert.deepEqual((await game.screen()).text, menu.text, 'the game as it was');
      await game.press('Escape');
      await frames(game);
      assert.equal((await dialogState(game)).open, false, 'Esc closed it');
      assert.equal(await focusedOn(game), 'terminal', 'the focus back in the game');
      assert.ok(await screenInView(game), 'the game in view');
      await game.type('3');
      await game.press('Enter');
      const credits = await game.until((s) => row(s, 5).startsWith('   Programmed by: '), 'credits');
      assert.equal(row(credits, 11), 'Stlac ENTER pre pokracovanie...');
    } finally {
      await game.close();
    }
  });

  test('by keyboard alone, at the gate: no key opens the gate; closed by Esc, the focus back on its button', async () => {
    const game = await open({ width: 1280, height: 720 });
    try {
      await tabTo(game, 'help-open');
      await game.press('Enter');
      await untilLoaded(game);
      assert.equal(await focusedOn(game), 'help-text');
      await typeIntoDialog(game);
      await game.press(' ');
      await game.press('PageDown');
      const gate = () =>
        game.page.evaluate(() => ({ shown: !document.getElementById('start').hidden, runs: window.tipur.runs }));
      assert.deepEqual(await gate(), { shown: true, runs: 0 }, 'still at the gate');
      await game.press('Escape');
      await frames(game);
      assert.equal((await dialogState(game)).open, false);
      assert.equal(await focusedOn(game), 'help-open');
      assert.deepEqual(await gate(), { shown: true, runs: 0 });
      // The gate's own key still opens it.
      await game.page.focus('#quick');
      await game.press('Enter');
      await game.until(isSplash, 'splash');
    } finally {
      await game.close();
    }
  });

  const closings = [
    {
      how: 'its Close button, clicked',
      viewport: { width: 1280, height: 720 },
      close: (game) => game.click('#help-close'),
    },
    {
      how: 'a click outside it',
      viewport: { width: 1280, height: 720 },
      close: (game) => game.page.mouse.click(20, 360),
    },
    { how: 'its Close button, tapped', viewport: phone, close: (game) => game.tap('#help-close') },
    { how: 'a tap outside it', viewport: phone, close: (game) => game.page.touchscreen.tap(195, 12) },
  ];
  for (const way of closings) {
    test(`opened mid-game, closed by ${way.how}: the focus back in the game`, async () => {
      const game = await open(way.viewport);
      try {
        const touch = Boolean(way.viewport.hasTouch);
        if (touch) await game.tap('#title');
        else await game.start();
        await game.until(isSplash, 'splash');
        if (touch) await game.tap('#terminal');
        if (touch) await game.tap('#help-open');
        else await game.click('#help-open');
        await untilLoaded(game);
        assert.equal(await focusedOn(game), 'help-text');
        // A click or tap inside it keeps it open.
        if (touch) await game.tap('#help-title');
        else await game.click('#help-title');
        assert.equal((await dialogState(game)).open, true, 'a click inside keeps it open');
        await way.close(game);
        await frames(game);
        assert.equal((await dialogState(game)).open, false, 'closed');
        assert.equal(await focusedOn(game), 'terminal');
        assert.ok(isSplash(await game.screen()), 'the game went on behind it');
      } finally {
        await game.close();
      }
    });
  }

  test('scrolls by touch, the page behind it still', async (t) => {
    if (engine === 'firefox') {
      // Its driver's touch actions give the page touch events, but headless
      // Firefox pans nothing by touch (no element, not the page either).
      t.skip('headless Firefox scrolls nothing by touch');
      return;
    }
    const game = await open(phone);
    try {
      await game.tap('#help-open');
      await untilLoaded(game);
      const box = (await game.boxes('#help-text'))['#help-text'];
      const x = Math.round(box.x + box.width / 2);
      let y = Math.round(box.y + box.height * 0.8);
      await game.page.touchscreen.touchStart(x, y);
      for (let step = 0; step < 20; step++) {
        y -= 20;
        await game.page.touchscreen.touchMove(x, y);
      }
      await game.page.touchscreen.touchEnd();
      await settledScroll(game);
      const state = await dialogState(game);
      assert.ok(state.top > 100, `the text scrolled by ${state.top} px`);
      assert.equal(state.open, true);
      assert.equal(
        await game.page.evaluate(() => document.scrollingElement.scrollTop),
        0,
        'the page behind it did not scroll',
      );
    } finally {
      await game.close();
    }
  });

  test('its text comes when it first opens, once, and not before', async () => {
    const game = await open({ width: 1280, height: 720 });
    try {
      const asked = () => game.requests.filter((url) => /\/help-[0-9a-f]{16}\.html$/.test(url));
      assert.deepEqual(asked(), [], 'not in the first load');
      const page = readFileSync(join(siteDir, 'index.html'), 'utf8');
      assert.doesNotMatch(page, /Singleplayer Game|<dt/, "the page itself holds none of the rules' text");
      await game.click('#help-open');
      await untilLoaded(game);
      assert.equal(asked().length, 1, 'asked for once it opened');
      await game.press('Escape');
      await game.click('#help-open');
      await untilLoaded(game);
      await game.press('Escape');
      assert.equal(asked().length, 1, 'and only once');
    } finally {
      await game.close();
    }
  });

  test('the rules of docs/rules.md word for word, but its parts for the terminal alone, then the glossary, folded, its summary marked', async () => {
    // The rules' texts in order, read here from their one source: every
    // heading, paragraph and list item, without its marks and comments, and
    // without what its marks say speaks of the terminal edition alone.
    const whole = readFileSync(join(repoRoot, 'docs/rules.md'), 'utf8');
    const terminalOnly = /^<!-- terminal only -->\n[\s\S]*?^<!-- end terminal only -->\n/gm;
    assert.ok((whole.match(terminalOnly) ?? []).length >= 4, "the rules mark the terminal's parts");
    const source = whole.replace(terminalOnly, '\n').replace(/<!--[\s\S]*?-->/g, '');
    const expected = [];
    for (const block of source.split(/\n\s*\n/)) {
      const lines = block.split('\n').filter((line) => line.trim() !== '');
      const items = [];
      for (const line of lines) {
        if (line.startsWith('## ') || line.startsWith('- ') || items.length === 0) items.push(line);
        else items[items.length - 1] += ' ' + line;
        if (line.startsWith('## ')) items.push('');
      }
      for (const item of items.filter((text) => text !== '')) {
        expected.push(
          item
            .replace(/^(## |- )/, '')
            .replace(/`|\*\*/g, '')
            .replace(/\s+/g, ' ')
            .trim(),
        );
      }
    }
    assert.ok(expected.length > 10, `${expected.length} texts in the rules`);
    const game = await open({ width: 1280, height: 720 });
    try {
      await game.click('#help-open');
      await untilLoaded(game);
      const panel = await game.page.evaluate(() => {
        const texts = [...document.querySelectorAll('#help-text #rules :is(h3, p, li)')].map((element) =>
          element.textContent.replace(/\s+/g, ' ').trim(),
        );
        const glossary = document.getElementById('glossary-panel');
        return {
          texts,
          glossaryAfterRules:
            document.getElementById('help').contains(glossary) &&
            (document.getElementById('rules').compareDocumentPosition(glossary) & Node.DOCUMENT_POSITION_FOLLOWING) !==
              0,
          glossaryOpen: glossary.open,
          entries: glossary.querySelectorAll('dt[lang="sk"] + dd').length,
        };
      });
      assert.deepEqual(panel.texts, expected);
      assert.ok(panel.glossaryAfterRules, 'the glossary follows the rules');
      assert.equal(panel.glossaryOpen, false, 'the glossary starts folded');
      assert.ok(panel.entries >= 30, `${panel.entries} glossary entries`);
      const summary = () =>
        game.page.evaluate(() => {
          const element = document.querySelector('#glossary-panel summary');
          return {
            marker: getComputedStyle(element, '::before').content,
            height: element.getBoundingClientRect().height,
          };
        });
      const closed = await summary();
      assert.equal(closed.marker, '"\u25b8"');
      assert.ok(closed.height >= 44, `${closed.height} px tall`);
      await game.page.evaluate(() => document.querySelector('#glossary-panel summary').scrollIntoView());
      await game.click('#glossary-panel summary');
      assert.equal((await summary()).marker, '"\u25be"');
      assert.equal((await dialogState(game)).open, true, 'the click folded it out, inside the dialog');
    } finally {
      await game.close();
    }
  });
});
