// What the page's test files share: the game's two long waits, the screens
// they wait for, the end bar's lines under the screen, and one server and browser
// per file.
import { after, before } from 'node:test';
import { launchBrowser, row, startServer } from './harness.mjs';

export const kSplashMs = 180000;
export const kSignalMs = 210000;

// The end bar's line for each of the game's exit codes: why, and the code.
export const kEndLines = {
  0: 'You quit the game. Exit code: 0',
  106: 'A malformed number. Exit code: 106',
  255: 'Break, or input lost. Exit code: 255',
};

export const isSplash = (s) => row(s, 1) === 'Vorkell Presents';
export const isMainMenu = (s) => row(s, 3) === ' '.repeat(31) + 'Main Menu';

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
// after them: { server, browser } once `before` has run.
export function siteAndBrowser() {
  const shared = { server: null, browser: null };
  before(async () => {
    shared.server = await startServer();
    shared.browser = await launchBrowser();
  });
  after(async () => {
    await shared.browser?.close();
    await shared.server?.close();
  });
  return shared;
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
