// What the page's test files share: the game's two long waits, the screens
// they wait for, the end bar's lines under the screen, one server and browser
// per file, and a copy of the site to change.
import { execFileSync } from 'node:child_process';
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before } from 'node:test';
import { siteFacts, testFacts } from './facts.mjs';
import { engine, GamePage, launchBrowser, repoRoot, row, siteDir, startServer } from './harness.mjs';

export const kSplashMs = 180000;
export const kSignalMs = 210000;

// The end bar's line for each of the game's exit codes: why (the page's words
// for it, kept with the facts), and the code.
export const kEndLines = Object.fromEntries(
  Object.entries(siteFacts.endReasons).map(([code, reason]) => [code, `${reason} Exit code: ${code}`]),
);

// The splash's one line, the same in every language.
export const kSplashText = 'Vorkell Presents';
export const isSplash = (s) => row(s, 1) === kSplashText;
export const isMainMenu = (s) => row(s, 3) === ' '.repeat(31) + 'Main Menu';

// The main menu's rows in `language` ('sk' or 'en') as the terminal edition's
// table has them (testFacts): row number -> its text, the rows in order.
export function mainMenuRows(language) {
  const rows = new Map();
  const spans = [...testFacts.mainMenu[language]].sort((a, b) => a.row - b.row || a.column - b.column);
  for (const span of spans) rows.set(span.row, (rows.get(span.row) ?? '').padEnd(span.column - 1) + span.text);
  return rows;
}

// Advances until the page shows the exit code (the end bar shown, then, a
// frame later, its status written); returns it as text.
export async function untilEnd(game, limitMs = 5000) {
  await game.advanceUntil(() => !document.getElementById('end').hidden, 'exit code shown', { limitMs });
  await game.page.waitForFunction(() => document.getElementById('exit-code').textContent !== '', {
    polling: 'raf',
    timeout: 10000,
  });
  return game.endText();
}

// The built site served and a browser started for the file's tests, closed
// after them: { server, browser, browserFor, open } once `before` has run.
//   browserFor({ touch, firefoxPrefs })
//                 the browser for pages that emulate touch, or (Firefox)
//                 have more of its preferences: the file's browser, but in
//                 Firefox, which emulates touch only for a whole browser
//                 and has no per-page emulation of what those preferences
//                 set, one of their own (one for each such set).
//   open(viewport, query, options)
//                 a page of the site (`query` after its address) in
//                 `viewport`, in the browser that emulates it (without
//                 isMobile in Firefox, which does not emulate it); options
//                 are GamePage.open's, and firefoxPrefs.
export function siteAndBrowser() {
  const own = new Map();
  const shared = {
    server: null,
    browser: null,
    async browserFor({ touch = false, firefoxPrefs = {} } = {}) {
      if (engine !== 'firefox' || (!touch && Object.keys(firefoxPrefs).length === 0)) return shared.browser;
      const key = JSON.stringify([touch, firefoxPrefs]);
      if (!own.has(key)) own.set(key, await launchBrowser({ touch, firefoxPrefs }));
      return own.get(key);
    },
    async open(viewport, query = '', { firefoxPrefs, ...options } = {}) {
      const browser = await shared.browserFor({ touch: Boolean(viewport?.hasTouch), firefoxPrefs });
      const { isMobile, ...rest } = viewport ?? {};
      const emulated = viewport === undefined ? undefined : engine === 'firefox' ? rest : viewport;
      return GamePage.open(browser, shared.server.url + query, { viewport: emulated, ...options });
    },
  };
  before(async () => {
    shared.server = await startServer();
    shared.browser = await launchBrowser();
  });
  after(async () => {
    for (const browser of own.values()) await browser.close();
    await shared.browser?.close();
    await shared.server?.close();
  });
  return shared;
}

// What Firefox reports, now and then, for requests of a page that is loading
// while a new version of the site takes over: the new worker skips waiting
// while the old one still answers, and the page at its gate reloads itself
// on the change of controller (a test's own reload may come then too). Seen
// in the full suite only (one request, or every request of one page), never
// in a run of one file; the page that follows plays. A test that changes the
// site under an open page allows it, and checks by what the page then does
// (the new version taken, the kept files there, offline play).
export const kCutShortByANewVersion =
  /Failed to load ‘[^’]+’\. A ServiceWorker intercepted the request and encountered an unexpected error\./;

// A copy of the built site in a folder of its own, with `change(root)` made
// to it, served on a port of its own: { root, server, url, rebuild(change),
// close() }. rebuild is a new build of the copy: its index.html changed by
// `change(text)`, and the worker stamped with the new version as the build
// stamps it (site.cmake).
export async function siteCopy(change = () => {}) {
  const root = mkdtempSync(join(tmpdir(), 'tipur-site-'));
  cpSync(siteDir, root, { recursive: true });
  change(root);
  const server = await startServer(root);
  return {
    root,
    server,
    url: server.url,
    rebuild(changePage = (text) => text) {
      const page = join(root, 'index.html');
      writeFileSync(page, changePage(readFileSync(page, 'utf8')));
      execFileSync('cmake', [
        `-DSITE=${root}`,
        `-DWORKER=${join(repoRoot, 'src/platform/web/sw.js')}`,
        '-P',
        join(repoRoot, 'src/platform/web/site.cmake'),
      ]);
    },
    async close() {
      await server.close();
      rmSync(root, { recursive: true, force: true });
    },
  };
}

// Browser zoom of a window `size` ({ width, height } in device pixels at
// 100 %) to `percent`, as the page sees it: the window's device pixels stay,
// each CSS pixel is percent / 100 of them (the viewport in CSS pixels
// shrinks, the device pixel ratio grows). Chromium's own zoom works so.
export function zoomed(size, percent) {
  const ratio = percent / 100;
  return {
    width: Math.round(size.width / ratio),
    height: Math.round(size.height / ratio),
    deviceScaleFactor: ratio,
  };
}

// Resolves after the page has drawn two frames (a layout and a toggle's
// consequences are in).
export const frames = (game) =>
  game.page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));

// What has the focus: 'terminal' (xterm.js's input element), an element's id
// (or tag name), or 'none'.
export const focusedOn = (game) =>
  game.page.evaluate(() => {
    const active = document.activeElement;
    if (window.tipur.terminal !== null && active === window.tipur.terminal.textarea) return 'terminal';
    return active === document.body || active === null ? 'none' : active.id || active.tagName.toLowerCase();
  });
