// The page around the game: the start gate and its choices, the screen sized
// to the window, the touch keys, the sound, screen reader and PC font
// switches, the screen reader's log, high contrast, How to play, the end bar,
// and the service worker that keeps the site for offline play. The build
// joins this file and the ones it imports into the site's page.js.
import { announcer } from './announce.mjs';
import { kPcFontFamily, loadPcFont } from './font.mjs';
import { startGate } from './gate.mjs';
import { howToPlay } from './help.mjs';
import { keepFitted, screenNotes } from './layout.mjs';
import { highContrast, kHighContrastPalette, kPcPalette } from './palette.mjs';
import { compileProgram, programRunner, touchKeys } from './run.mjs';
import { fontSwitch, keepFocusOnTap, readerSwitch, soundSwitch } from './switches.mjs';

const element = (id) => document.getElementById(id);

const kFontFamily = '"DejaVu Sans Mono", "Liberation Mono", Menlo, Consolas, monospace';
// The PC font, and today's font for anything it lacks.
const kPcFamily = '"' + kPcFontFamily + '", ' + kFontFamily;

// The page up to the gate: the screen sized, the gate and the controls, all
// before xterm.js is imported (`terminal()` imports it: a promise of its
// Terminal class); `compiled` the program on its way. Nothing the gate needs
// waits for the terminal, which is imported and opened once the gate is
// shown (a key that opens the gate before then starts the game when it has).
function play(facts, compiled, terminal) {
  // The page's parts, for anyone who wants to look at a run (the tests do).
  // `terminal` is xterm.js's, once open; `module` the running program's
  // instance, `runs` how many have started.
  window.tipur = { terminal: null, arguments: null, layout: null, module: null, runs: 0 };
  let term = null;

  const terminalBox = element('terminal');
  const screenBox = element('screen');
  let layout = null;
  const notes = screenNotes(
    { line: element('turn'), text: element('turn-text'), dismiss: element('turn-dismiss') },
    () => layout?.refit(),
  );
  layout = keepFitted(
    { page: element('page'), screenBox, terminalBox, controls: element('controls'), notes },
    { columns: facts.columns, rows: facts.rows, fontFamily: kFontFamily },
  );

  const runParts = {
    end: element('end'),
    exitCode: element('exit-code'),
    again: element('again'),
    transcript: null, // the announcer, once the terminal is open
  };
  const runner = programRunner(() => term, facts, compiled, runParts);
  const sound = soundSwitch(element('sound'));
  // The switches and How to play work from the first frame, before the terminal opens.
  const reader = readerSwitch(element('reader'), element('read-screen'));
  const help = element('help');
  // Closed, How to play gives the focus back to the game while it runs (the
  // game then in view), or to "Play again" once it has ended.
  howToPlay(
    { dialog: help, opener: element('help-open'), close: element('help-close'), text: element('help-text') },
    () => {
      if (runner.running) {
        term.focus();
        screenBox.scrollIntoView({ block: 'nearest', inline: 'nearest' });
        return true;
      }
      if (!runParts.end.hidden) {
        runParts.again.focus();
        return true;
      }
      return false;
    },
  );
  keepFocusOnTap(
    [element('sound'), element('reader'), element('read-screen'), element('pc-font')],
    () => runner.running,
  );

  let opened = null; // the terminal, once open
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
      contrast: element('contrast'),
      font: element('font'),
      exempt: [
        element('sound'),
        element('reader'),
        element('read-screen'),
        element('pc-font'),
        element('help-open'),
        help,
      ],
    },
    (args, language) => {
      // Out of reach while the gate covers it (Tab never lands there).
      terminalBox.inert = false;
      terminalBox.setAttribute('lang', language);
      layout.uncover();
      sound.connect(runner.startAudio());
      opened.then(() => runner.start(args));
      keepTheRest();
    },
  );
  touchKeys(document.querySelectorAll('#keys .key'), () => term, runner, gate.touchKey);
  // The PC font: chosen at the gate (set by now) or by its switch, drawn once
  // it has arrived (until then, and if it never does, today's font).
  const pcFont = fontSwitch(element('pc-font'), element('font'), showFont);
  const fontStatus = element('font-status');
  // The worker keeps the font when it passes through it; one loaded before
  // the worker took over the page (a first visit with the choice) is asked
  // for again through it once it has (from the browser's cache, as a rule).
  const hasWorker = () => Boolean(navigator.serviceWorker?.controller);
  let arrived = false;
  let kept = false; // by the worker
  function keepPcFont() {
    if (!arrived || kept || !hasWorker()) return;
    kept = true;
    fetch(facts.pcFont.file).catch(() => {
      kept = false;
    });
  }
  function showFont(on) {
    notes.set('failed', false);
    fontStatus.textContent = '';
    if (!on) {
      layout.useFont(null);
      return;
    }
    layout.refit();
    const throughWorker = hasWorker();
    loadPcFont(facts.pcFont).then((result) => {
      if (result.loaded && !arrived) {
        arrived = true;
        kept = throughWorker;
        keepPcFont();
      }
      if (!pcFont.on) return;
      if (result.loaded) {
        layout.useFont({ family: kPcFamily, cell: { width: facts.pcFont.cellWidth, height: facts.pcFont.cellHeight } });
        return;
      }
      pcFont.off();
      notes.set('failed', true, result.reason);
      fontStatus.textContent = result.reason;
      layout.refit();
    });
  }
  if (pcFont.on) showFont(true);
  // High contrast: chosen at the gate (set by now) or asked for by the system.
  const contrast = highContrast(element('contrast'), (on) => {
    if (term !== null) term.options.theme = on ? kHighContrastPalette : kPcPalette;
  });

  // The terminal, opened at the font the layout chose, after the frame that
  // shows the gate: its drawn screen fills the box the gate already covers.
  function open(Terminal) {
    // A steady cursor: xterm.js blinks it with an animation that keeps the
    // page drawing frames (about 4% of a core in headless Chromium) all game long.
    term = new Terminal({
      cols: facts.columns,
      rows: facts.rows,
      scrollback: 0,
      theme: contrast.on ? kHighContrastPalette : kPcPalette,
      fontFamily: layout.fontFamily,
      fontSize: layout.fontSize,
      // Rows and columns touch: box-drawing and block glyphs join. (Its DOM
      // renderer draws every glyph from the font, the PC font's own box and
      // block glyphs too: customGlyphs is its canvas renderers' option.)
      lineHeight: 1,
      letterSpacing: 0,
      cursorStyle: 'underline',
      cursorBlink: false,
      drawBoldTextInBrightColors: false,
      screenReaderMode: reader.on,
    });
    term.open(terminalBox);
    term.textarea.setAttribute('lang', 'en'); // xterm.js's label for it is English
    // Tab leaves the screen for the page's controls, as anywhere in a page
    // (the game ignores it); Shift-Tab comes back.
    term.attachCustomKeyEventHandler((event) => event.key !== 'Tab');
    layout.attach(term);
    runParts.transcript = announcer(element('transcript'), term, terminalBox, reader);
    // Touch: a tap on the screen gives xterm.js's own input element the
    // focus, inside the gesture, which is what lets the soft keyboard come up.
    element('screen').addEventListener('click', () => {
      if (gate.open && runner.running) term.focus();
    });
    window.tipur.terminal = term;
  }
  const afterFrame = () =>
    new Promise((done) => {
      if (document.hidden) done();
      else requestAnimationFrame(() => setTimeout(done, 0));
    });
  opened = gate.shown
    .then(afterFrame, afterFrame)
    .then(terminal)
    .then((Terminal) => open(Terminal));
  opened.catch(() => gate.fail(kNotArrived));

  const keepTheRest = keepOffline(compiled, () => !gate.open, keepPcFont);
}

// Offline: the site kept by a service worker. A new version found at the gate
// (`atGate()`) is taken at once (nothing is lost there); during a game, it is
// taken on the next load; `controlled()` is told when a worker takes over.
// Returns what tells the worker that a game has started, so that it keeps
// the files the start could do without.
function keepOffline(compiled, atGate, controlled) {
  if (!('serviceWorker' in navigator) || !window.isSecureContext) return () => {};
  const hadWorker = navigator.serviceWorker.controller !== null;
  navigator.serviceWorker.addEventListener('controllerchange', () => {
    if (hadWorker && atGate()) location.reload();
    else controlled();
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
  return () => {
    navigator.serviceWorker.ready.then((registration) => registration.active?.postMessage('game-started'));
  };
}

const kNotArrived =
  'The game could not be loaded: a file of the page did not arrive. Check the connection and reload the page.';

// page.js runs as soon as it arrives (index.html has it in its head, before
// the page below is parsed and before the deferred facts.js and tipur.js
// have run). It looks for them once they have: when the parsed page
// has both, or at DOMContentLoaded, which comes after every deferred script
// (run, or not arrived), or at the load event if DOMContentLoaded has passed.
function deferredScriptsRun() {
  const arrived = () => typeof createTipur !== 'undefined' && typeof tipurFacts !== 'undefined';
  return new Promise((done) => {
    const state = document.readyState;
    if (state === 'complete' || (state === 'interactive' && arrived())) {
      done();
      return;
    }
    document.addEventListener('DOMContentLoaded', () => done(), { once: true });
    window.addEventListener('load', () => done(), { once: true });
  });
}

// The program is asked for first, so that it compiles while the page sets
// itself up. (Its failure is the gate's to tell: the empty handler only keeps
// it from counting as unhandled meanwhile.) A file of the site that did not
// arrive (a dropped connection, a first visit made offline): a plain message,
// no game. xterm.js (index.html has asked for it already) is imported once
// the gate is shown, not above: its absence still lets the page say so, and
// running it does not hold the gate up.
const compiled = compileProgram();
compiled.catch(() => {});
const terminal = () => import('./xterm.mjs').then((xterm) => xterm.Terminal);
deferredScriptsRun().then(() => {
  if (typeof createTipur === 'undefined' || typeof tipurFacts === 'undefined') {
    element('gate').textContent = kNotArrived;
    element('stalled').remove();
  } else {
    play(tipurFacts, compiled, terminal);
  }
});
