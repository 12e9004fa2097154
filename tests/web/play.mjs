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

// Advances until the page shows the exit code; returns it as text.
export async function untilEnd(game, limitMs = 5000) {
  await game.advanceUntil(() => !document.getElementById('end').hidden, 'exit code shown', { limitMs });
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
