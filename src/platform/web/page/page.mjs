// The page around the game: the start gate and its choices, the screen sized
// to the window, the touch keys, the sound and screen reader switches, the end
// bar, and the service worker that keeps the site for offline play. The build
// joins this file and the ones it imports into the site's page.js.
import { startGate } from './gate.mjs';
import { keepFitted, turnHint } from './layout.mjs';
import { compileProgram, programRunner, touchKeys } from './run.mjs';
import { howToPlay, keepFocusOnTap, readerOn, readerSwitch, soundSwitch } from './switches.mjs';

const element = (id) => document.getElementById(id);

// The PC's sixteen text colours in the ANSI order the renderer sends them:
// PC 4 red is ANSI 1, PC 6 brown is ANSI 3, PC 1 blue is ANSI 4, ...
const kTheme = {
  background: '#000000',
  foreground: '#aaaaaa',
  cursor: '#aaaaaa',
  cursorAccent: '#000000',
  black: '#000000',
  red: '#aa0000',
  green: '#00aa00',
  yellow: '#aa5500',
  blue: '#0000aa',
  magenta: '#aa00aa',
  cyan: '#00aaaa',
  white: '#aaaaaa',
  brightBlack: '#555555',
  brightRed: '#ff5555',
  brightGreen: '#55ff55',
  brightYellow: '#ffff55',
  brightBlue: '#5555ff',
  brightMagenta: '#ff55ff',
  brightCyan: '#55ffff',
  brightWhite: '#ffffff',
};
const kFontFamily = '"DejaVu Sans Mono", "Liberation Mono", Menlo, Consolas, monospace';

// The game on the page, once every file of the site has arrived; `compiled`
// the program on its way.
function play(Terminal, facts, compiled) {
  // A steady cursor: xterm.js blinks it with an animation that keeps the page
  // drawing frames (about 4% of a core in headless Chromium) all game long.
  const term = new Terminal({
    cols: facts.columns,
    rows: facts.rows,
    scrollback: 0,
    theme: kTheme,
    fontFamily: kFontFamily,
    fontSize: 16,
    cursorStyle: 'underline',
    cursorBlink: false,
    drawBoldTextInBrightColors: false,
    screenReaderMode: readerOn(),
  });
  const terminalBox = element('terminal');
  term.open(terminalBox);
  term.textarea.setAttribute('lang', 'en'); // xterm.js's label for it is English
  // Tab leaves the screen for the page's controls, as anywhere in a page (the
  // game ignores it); Shift-Tab comes back.
  term.attachCustomKeyEventHandler((event) => event.key !== 'Tab');

  // The page's parts, for anyone who wants to look at a run (the tests do).
  // `module` is the running program's instance, `runs` how many have started.
  window.tipur = { terminal: term, arguments: null, layout: null, module: null, runs: 0 };

  const help = element('help');
  const refit = keepFitted(term, {
    page: element('page'),
    screenBox: element('screen'),
    terminalBox,
    controls: element('controls'),
    help,
  });
  turnHint(element('turn'), element('turn-dismiss'), refit);

  const runner = programRunner(term, facts, compiled, {
    end: element('end'),
    exitCode: element('exit-code'),
    again: element('again'),
  });
  const sound = soundSwitch(element('sound'));
  readerSwitch(element('reader'), term);
  keepFocusOnTap([element('sound'), element('reader')], () => runner.running);
  howToPlay(help, term, () => runner.running);

  const gate = startGate(
    compiled,
    facts.languages,
    sound,
    {
      gate: element('start'),
      message: element('gate'),
      stalled: element('stalled'),
      choices: element('choices'),
      language: element('language'),
      quick: element('quick'),
      exempt: [element('sound'), element('reader'), help],
    },
    (args, language) => {
      terminalBox.setAttribute('lang', language);
      sound.connect(runner.startAudio());
      runner.start(args);
    },
  );

  // Touch: a tap on the screen gives xterm.js's own input element the focus,
  // inside the gesture, which is what lets the soft keyboard come up.
  element('screen').addEventListener('click', () => {
    if (gate.open && runner.running) term.focus();
  });
  touchKeys(document.querySelectorAll('#keys .key'), term, runner, gate.touchKey);

  keepOffline(compiled, () => !gate.open);
}

// Offline: the site kept by a service worker. A new version found at the gate
// (`atGate()`) is taken at once (nothing is lost there); during a game, it is
// taken on the next load.
function keepOffline(compiled, atGate) {
  if (!('serviceWorker' in navigator) || !window.isSecureContext) return;
  const hadWorker = navigator.serviceWorker.controller !== null;
  navigator.serviceWorker.addEventListener('controllerchange', () => {
    if (hadWorker && atGate()) location.reload();
  });
  // Registered once the page is up and the gate ready: the worker's copy of
  // the site then does not share the first load's connection.
  const register = () => {
    navigator.serviceWorker.register('sw.js').catch(() => {
      // no offline copy; the page plays online all the same
    });
  };
  const loaded = new Promise((done) => {
    if (document.readyState === 'complete') done();
    else window.addEventListener('load', () => done());
  });
  Promise.all([loaded, compiled]).then(register, register);
}

// The program is asked for first, so that it compiles while xterm.js is
// imported and the terminal set up. (Its failure is the gate's to tell: the
// empty handler only keeps it from counting as unhandled meanwhile.)
const compiled = compileProgram();
compiled.catch(() => {});

// A file of the site that did not arrive (a dropped connection, a first visit
// made offline): a plain message, no game. xterm.js is imported here, not
// above, so that its absence still lets this say so (index.html has asked
// for it already, with the page's other files).
const xterm = await import('./xterm.mjs').catch(() => null);
if (xterm === null || typeof createTipur === 'undefined' || typeof tipurFacts === 'undefined') {
  element('gate').textContent =
    'The game could not be loaded: a file of the page did not arrive. Check the connection and reload the page.';
  element('stalled').remove();
} else {
  play(xterm.Terminal, tipurFacts, compiled);
}
