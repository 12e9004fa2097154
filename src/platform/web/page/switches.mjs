// The switches beside the screen: sound (the output muted, the game the same)
// and the screen reader (the rows in the accessibility tree), each kept for
// the next visit; and the How to play panel under them.
import { store } from './store.mjs';

// The sound switch on `button`.
export function soundSwitch(button) {
  let on = store.get('sound') !== 'off';
  let output = null; // the gain every tone passes through, once the audio has started
  const listeners = [];

  function show() {
    button.textContent = on ? 'Sound on' : 'Sound off';
    if (output !== null) output.gain.value = on ? 1 : 0;
  }
  button.addEventListener('click', () => {
    on = !on;
    store.set('sound', on ? 'on' : 'off');
    show();
    for (const listener of listeners) listener();
  });
  show();
  return {
    get on() {
      return on;
    },
    // `listener` is told of every flip.
    onChange(listener) {
      listeners.push(listener);
    },
    // The audio has started (or failed to: null): its gain follows the switch.
    connect(gain) {
      output = gain;
      show();
    },
  };
}

// Whether the screen reader switch is on (remembered).
export const readerOn = () => store.get('reader') === 'on';

// The screen reader switch on `button`; xterm.js's terminal, which the page
// makes with screenReaderMode: readerOn(), follows it once attached.
export function readerSwitch(button) {
  let on = readerOn();
  let term = null; // xterm.js's, once `attach` gives it
  const listeners = [];
  function show() {
    button.setAttribute('aria-pressed', on ? 'true' : 'false');
    if (term === null) return;
    term.options.screenReaderMode = on;
    // xterm.js's own texts (its live region's notices) are English.
    const live = term.element.querySelector('.live-region');
    if (live !== null) live.setAttribute('lang', 'en');
  }
  // The switch works from the start: flipped before the terminal is open, the
  // terminal follows when it opens.
  button.addEventListener('click', () => {
    on = !on;
    store.set('reader', on ? 'on' : 'off');
    show();
    for (const listener of listeners) listener();
  });
  show();
  return {
    get on() {
      return on;
    },
    // `listener` is told of every flip, after xterm.js has followed it.
    onChange(listener) {
      listeners.push(listener);
    },
    // The terminal, once open, follows the switch.
    attach(terminal) {
      term = terminal;
      show();
    },
  };
}

// A tap on a switch mid-game leaves the focus with the terminal (the soft
// keyboard stays up); a mouse or the keyboard works them as any button.
export function keepFocusOnTap(buttons, running) {
  for (const button of buttons) {
    button.addEventListener('pointerdown', (event) => {
      if (event.pointerType !== 'mouse' && running()) event.preventDefault();
    });
  }
}

// The How to play panel (`help`, a <details>, and the folded parts inside
// it) never keeps the keys from the game: opened or closed by a click, a tap
// or the keyboard, it gives the focus back to `term` while the game runs
// (`running()`), or lets go of it at the gate, where the next key opens the
// gate. Opened, it comes into view.
export function howToPlay(help, term, running) {
  // `term()` is xterm.js's terminal; it is open whenever the game runs.
  for (const panel of [help, ...help.querySelectorAll('details')]) {
    // A tap leaves the focus where it is (the soft keyboard stays up).
    panel.querySelector('summary').addEventListener('pointerdown', (event) => {
      if (event.pointerType !== 'mouse' && running()) event.preventDefault();
    });
    panel.addEventListener('toggle', () => {
      if (panel.open) panel.scrollIntoView({ block: 'start' });
      if (running()) {
        term().textarea.focus({ preventScroll: true });
      } else if (panel.contains(document.activeElement)) {
        document.activeElement.blur();
      }
    });
  }
}
