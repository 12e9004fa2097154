// The page's own announcements: with "Screen reader" on, the console's
// transcript of the screen as lines of the page's log (role="log"), each
// wait's new lines once, each in its own language (English for a row of the
// texts the game keeps in English, the game's language for the others);
// nothing with the switch off; the current screen once when it is switched on
// mid-game, and again with "Read the screen"; a bounded history; xterm.js's
// own live region quiet, its rows still in the accessibility tree; the focus
// in the terminal all the while.
//
// What the log must hold is read off the screen the player sees (xterm.js's
// buffer), by the transcript's rules: after a clear every row that is not
// blank, else the rows that changed, top to bottom, the cursor's row last, up
// to the cursor; the answer typed completes the prompt's line. So no game
// text is restated here: the splash's comes from play.mjs, the main menu's
// from the terminal edition's own tables (testFacts).
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { kHistoryLines } from '../../src/platform/web/page/announce.mjs';
import { testFacts } from './facts.mjs';
import { GamePage, row } from './harness.mjs';
import {
  focusedOn,
  isMainMenu,
  isSplash,
  kSignalMs,
  kSplashMs,
  kSplashText,
  mainMenuRows,
  siteAndBrowser,
} from './play.mjs';

const site = siteAndBrowser();

// The log's lines: { text, lang, answer } each; `answer` is the text of the
// line's part that is no live region (the answer typed at its prompt), or null.
const logLines = (game) =>
  game.page.evaluate(() =>
    [...document.getElementById('transcript').children].map((line) => ({
      text: line.textContent,
      lang: line.lang,
      answer: [...line.querySelectorAll('[aria-live="off"]')].map((part) => part.textContent).join('') || null,
    })),
  );
const texts = async (game) => (await logLines(game)).map((line) => line.text);

// The lines a look at `screen` gives: every row that is not blank (after a
// clear: `before` null), or those that differ from `before` but the row of its
// prompt (which the answer completed), top to bottom; the cursor's row comes
// last, up to the cursor (when it changed).
function newLines(screen, before) {
  const [column, cursorRow] = screen.cursor;
  const lines = [];
  for (let r = 1; r <= screen.text.length; r++) {
    if (r === cursorRow || r === before?.cursor[1]) continue;
    const text = row(screen, r);
    if (text !== '' && (before === null || row(before, r) !== text)) lines.push(text);
  }
  const prompt = screen.text[cursorRow - 1].slice(0, column - 1);
  if (prompt !== '' && (before === null || before.text[cursorRow - 1].slice(0, column - 1) !== prompt)) {
    lines.push(prompt);
  }
  return lines;
}

// The language a log line must carry in the game's `language`: English for a
// row made wholly of the texts the screens keep the same in every language
// (testFacts.keptTexts, from the terminal edition's tables), the game's
// language otherwise.
function languageOf(line, language) {
  const kept = testFacts.keptTexts.map((text) => text.trim());
  const madeOfKept = (rest) =>
    rest === '' || kept.some((text) => rest.startsWith(text) && madeOfKept(rest.slice(text.length).trimStart()));
  const text = line.trim();
  return text !== '' && madeOfKept(text) ? 'en' : language;
}

// Every line of the log in its language, and in Slovak the main menu's items
// English, its question Slovak.
function assertLanguages(log, language) {
  assert.deepEqual(
    log.map((line) => `${line.lang} ${line.text}`),
    log.map((line) => `${languageOf(line.text, language)} ${line.text}`),
    'each line in its language',
  );
  const langOf = (text) => log.find((line) => line.text.trim() === text)?.lang;
  assert.equal(langOf('1 - New Game'), 'en', 'a menu item');
  assert.equal(langOf('Main Menu'), 'en', 'a title');
  const question = mainMenuRows(language).get(5).trim();
  assert.equal(langOf(question), language, "the menu's question");
}

const isStyleMenu = (s) => row(s, 3).trim() === 'New Game Style';
const isTrainingPrompt = (s) => s.cursor[1] === 6 && row(s, 2).trim() === 'VKL TIPUR v1.0';
const isVerdict = (s) => s.cursor[1] >= 11;

// A training game from the main menu to its verdict and back: the answer
// typed at the prompt before, the screen it leads to, and whether that
// screen starts with a clear.
const kTraining = [
  { answer: '1', until: isStyleMenu, what: 'the game style menu', fresh: true },
  { answer: '3', until: isTrainingPrompt, what: 'the training prompt', fresh: true },
  { answer: '5', until: isVerdict, what: 'the verdict', fresh: false, limitMs: kSignalMs + 2000 },
  { answer: 'n', until: isMainMenu, what: 'the main menu again', fresh: true },
];

// The state of the page's accessibility parts.
const readerState = (game) =>
  game.page.evaluate(() => {
    const live = document.querySelector('#terminal .live-region');
    const tree = document.querySelector('#terminal .xterm-accessibility-tree');
    return {
      focused: document.activeElement === window.tipur.terminal.textarea,
      xtermLive: live && { live: live.getAttribute('aria-live'), hidden: live.getAttribute('aria-hidden') },
      treeRows: tree?.children.length ?? 0,
      treeHidden: tree?.closest('[aria-hidden="true"]') !== null,
      tree: tree?.textContent ?? '',
      log: (({ role, ariaRelevant, tabIndex }) => ({ role, relevant: ariaRelevant, tabIndex }))({
        role: document.getElementById('transcript').getAttribute('role'),
        ariaRelevant: document.getElementById('transcript').getAttribute('aria-relevant'),
        tabIndex: document.getElementById('transcript').tabIndex,
      }),
    };
  });

async function openWithReader(query = '') {
  const game = await GamePage.open(site.browser, site.server.url + query);
  await game.click('#reader');
  await game.start();
  return game;
}

describe("the page's announcements", () => {
  for (const language of ['sk', 'en']) {
    test(`${language}: at each prompt of a training game the log holds exactly the new lines, in order, in ${language}`, async () => {
      const game = await openWithReader(language === 'en' ? '?lang=en' : '');
      try {
        const splash = await game.until(isSplash, 'splash');
        assert.deepEqual(await texts(game), [kSplashText], "the splash's text before its pause");
        let screen = await game.until(isMainMenu, 'main menu', { limitMs: kSplashMs + 2000, stepMs: 5000 });
        const expected = [kSplashText, ...newLines(screen, null)];
        assert.deepEqual(await texts(game), expected, 'the main menu');
        assert.notDeepEqual(newLines(screen, splash), [], 'a screen to read');
        assert.deepEqual(newLines(screen, null), [...mainMenuRows(language).values()], "the terminal edition's menu");

        // A key typed and erased at the prompt: nothing until the answer is entered.
        await game.type('2');
        await game.press('Backspace');
        await game.advance(100);
        assert.deepEqual(await texts(game), expected, 'keys are not announced as they are typed');

        for (const step of kTraining) {
          const promptLine = expected.at(-1);
          await game.type(`${step.answer}\r`);
          const before = screen;
          screen = await game.until(step.until, step.what, { limitMs: step.limitMs ?? 10000, stepMs: 100 });
          // The answer completes the prompt's line; the screen's new lines follow.
          expected[expected.length - 1] = promptLine + step.answer;
          const added = newLines(screen, step.fresh ? null : before);
          expected.push(...added);
          const log = await logLines(game);
          assert.deepEqual(
            log.map((line) => line.text),
            expected,
            `${step.what}:\n${screen.text.join('\n')}`,
          );
          // The answer, in a part of its own that is not announced again; the
          // lines after it announced whole.
          const answered = expected.length - added.length - 1;
          assert.equal(log[answered].answer, step.answer, 'the answer in a part that is no live region');
          assert.deepEqual(
            log.slice(answered + 1).map((line) => line.answer),
            added.map(() => null),
            'the new lines live whole',
          );
          assertLanguages(log, language);
          if (language === 'en') assert.deepEqual([...new Set(log.map((line) => line.lang))], ['en'], 'all English');
          assert.equal(new Set(added).size, added.length, 'no row twice in one look');
          const state = await readerState(game);
          assert.equal(state.focused, true, 'the focus stays in the terminal');
        }

        const state = await readerState(game);
        // No narrowing of what the log announces (some screen readers say nothing under "additions").
        assert.deepEqual(state.log, { role: 'log', relevant: null, tabIndex: -1 });
        assert.deepEqual(state.xtermLive, { live: 'off', hidden: 'true' }, "xterm.js's live region is quiet");
        // xterm.js fills its rows from a timer and frames.
        for (let spent = 0; !/Main Menu/.test((await readerState(game)).tree); spent += 50) {
          assert.ok(spent < 5000, "the main menu in xterm.js's rows");
          await game.advance(50);
        }
        const tree = await readerState(game);
        assert.equal(tree.treeRows, 25, "xterm.js's rows are in the accessibility tree");
        assert.equal(tree.treeHidden, false);
      } finally {
        await game.page.evaluate(() => localStorage.clear());
        await game.close();
      }
    });
  }

  test("a malformed number: the run-time error is the log's last line", async () => {
    const game = await openWithReader();
    try {
      await game.until(isMainMenu, 'main menu', { limitMs: kSplashMs + 2000, stepMs: 5000 });
      await game.type('x\r');
      await game.advance(100);
      await game.page.waitForFunction(() => !document.getElementById('end').hidden, { timeout: 5000 });
      const log = await logLines(game);
      assert.equal(log.at(-2).text, 'Vasa volba je x', 'the answer');
      assert.match(log.at(-1).text, /^Runtime error 106 at 0000:[0-9A-F]{4}\.$/, 'the failure after it');
      assert.deepEqual([log.at(-2).lang, log.at(-1).lang], ['sk', 'en'], "the failure is the run-time's own, English");
    } finally {
      await game.page.evaluate(() => localStorage.clear());
      await game.close();
    }
  });

  test('with the switch off nothing is announced', async () => {
    const game = await GamePage.open(site.browser, site.server.url);
    try {
      await game.start();
      await game.until(isSplash, 'splash');
      await game.until(isMainMenu, 'main menu', { limitMs: kSplashMs + 2000, stepMs: 5000 });
      await game.type('1\r3\r');
      await game.until(isTrainingPrompt, 'the training prompt');
      assert.deepEqual(await texts(game), []);
      assert.equal((await readerState(game)).focused, true);
    } finally {
      await game.close();
    }
  });

  // Switched on during the splash's pause or at the main menu's prompt, the
  // log gives the screen of now at once, once; the game then goes on as it
  // would have. Off and on again, the screen is given again.
  const kMidGame = [
    { where: 'in the splash pause', at: isSplash, limitMs: 10000, then: kSplashText },
    { where: "at the main menu's prompt", at: isMainMenu, limitMs: kSplashMs + 2000, then: null },
  ];
  for (const { where, at, limitMs, then } of kMidGame) {
    test(`switched on ${where}, the log gives the screen once`, async () => {
      const game = await GamePage.open(site.browser, site.server.url);
      try {
        await game.start();
        const screen = await game.until(at, where, { limitMs, stepMs: 5000 });
        const toggle = async () => {
          await game.click('#reader');
          await game.page.evaluate(() => window.tipur.terminal.focus());
          await game.advance(10);
        };
        await toggle();
        const once = newLines(screen, null);
        if (then !== null) assert.deepEqual(once, [then]);
        assert.deepEqual(await texts(game), once, 'the screen of now, at once');
        await game.advance(1000);
        assert.deepEqual(await texts(game), once, 'and only once');
        await toggle();
        await toggle();
        assert.deepEqual(await texts(game), [...once, ...once], 'switched off and on again: once more');
        const menu = await game.until(isMainMenu, 'main menu', { limitMs: kSplashMs + 2000, stepMs: 5000 });
        await game.type('1\r');
        const style = await game.until(isStyleMenu, 'the game style menu');
        const log = await texts(game);
        assert.deepEqual(log.slice(-newLines(style, null).length), newLines(style, null), 'the game goes on');
        assert.equal(log.at(-newLines(style, null).length - 1), newLines(menu, null).at(-1) + '1');
      } finally {
        await game.page.evaluate(() => localStorage.clear());
        await game.close();
      }
    });
  }

  test(`the log keeps the last ${kHistoryLines} lines`, async () => {
    const game = await openWithReader();
    try {
      await game.until(isMainMenu, 'main menu', { limitMs: kSplashMs + 2000, stepMs: 5000 });
      // The credits and back, typed ahead: some fifteen lines a round.
      await game.type('3\r\r'.repeat(30));
      const pending = () => game.page.evaluate(() => window.tipur.module.pendingInput());
      for (let spent = 0; (await pending()) > 0; spent += 100) {
        assert.ok(spent < 10000, 'every key read');
        await game.advance(100);
      }
      const menu = await game.until(isMainMenu, 'the main menu at the end');
      const log = await texts(game);
      assert.equal(log.length, kHistoryLines);
      assert.notEqual(log[0], kSplashText, 'the oldest lines went');
      assert.deepEqual(log.slice(-newLines(menu, null).length), newLines(menu, null), 'the newest stay');
    } finally {
      await game.page.evaluate(() => localStorage.clear());
      await game.close();
    }
  });
});

// "Read the screen", beside the switch while it is on: the screen of now
// given again, by keyboard as by a click, the keys typed so far left for the
// answer, which then completes the prompt's new line.
describe('Read the screen', () => {
  const control = (game) =>
    game.page.evaluate(() => {
      const button = document.getElementById('read-screen');
      const box = button.getBoundingClientRect();
      return {
        hidden: button.hidden,
        shown: box.width > 0 && box.height > 0,
        afterSwitch: document.getElementById('reader').nextElementSibling === button,
      };
    });

  test('shown only with the switch on; by keyboard it reads the screen again without the keys typed so far', async () => {
    const game = await GamePage.open(site.browser, site.server.url);
    try {
      assert.deepEqual(await control(game), { hidden: true, shown: false, afterSwitch: true }, 'off: not there');
      await game.click('#reader');
      assert.deepEqual(await control(game), { hidden: false, shown: true, afterSwitch: true }, 'on: beside it');
      await game.start();
      const menu = await game.until(isMainMenu, 'main menu', { limitMs: kSplashMs + 2000, stepMs: 5000 });
      const once = [kSplashText, ...newLines(menu, null)];
      assert.deepEqual(await texts(game), once);

      // A key typed at the prompt, then Tab to the control and Enter on it.
      await game.type('1');
      await game.advance(100);
      for (let presses = 0; (await focusedOn(game)) !== 'read-screen'; presses++) {
        assert.ok(presses < 4, 'Tab reaches Read the screen from the game');
        await game.press('Tab');
      }
      await game.press('Enter');
      await game.advance(100);
      const log = await logLines(game);
      assert.deepEqual(
        log.map((line) => line.text),
        [...once, ...newLines(menu, null)],
        'the screen again, its prompt without the key typed',
      );
      assert.ok(
        log.every((line) => line.answer === null),
        'no answer written',
      );
      assertLanguages(log.slice(once.length), 'sk');
      assert.equal(await focusedOn(game), 'read-screen', 'the focus stays on the control');

      // Back in the game, Enter: the key typed before is the answer, once, after the prompt given again.
      await game.page.evaluate(() => window.tipur.terminal.focus());
      await game.press('Enter');
      const style = await game.until(isStyleMenu, 'the game style menu');
      const after = await logLines(game);
      const answered = log.length - 1;
      assert.equal(after[answered].text, newLines(menu, null).at(-1) + '1');
      assert.equal(after[answered].answer, '1');
      assert.deepEqual(
        after.slice(answered + 1).map((line) => line.text),
        newLines(style, null),
        'then the next screen',
      );
      assert.equal(after.filter((line) => line.answer !== null).length, 1, 'the answer once');

      await game.click('#reader');
      assert.equal((await control(game)).hidden, true, 'switched off, gone again');
    } finally {
      await game.page.evaluate(() => localStorage.clear());
      await game.close();
    }
  });

  test('clicked in a pause, the screen of now again, once', async () => {
    const game = await openWithReader();
    try {
      await game.until(isSplash, 'splash');
      await game.click('#read-screen');
      await game.advance(100);
      assert.deepEqual(await texts(game), [kSplashText, kSplashText]);
      assert.deepEqual(
        (await logLines(game)).map((line) => line.lang),
        ['en', 'en'],
      );
      await game.advance(1000);
      assert.equal((await texts(game)).length, 2, 'and once');
    } finally {
      await game.page.evaluate(() => localStorage.clear());
      await game.close();
    }
  });
});
