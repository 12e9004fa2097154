// The switches beside the screen: sound (the output muted, the game the same)
// and the screen reader (the rows in the accessibility tree), each kept for
// the next visit; and the How to play panel under them.
import { store } from './store.mjs';

// A switch on `button`, kept in the store under `key`: a switch that starts on
// is off only when kept "off", one that starts off is on only when kept "on".
// `show(on)` makes the page follow it, at once and after every flip, and then
// every listener is told.
function rememberedSwitch(button, key, initial, show) {
  let on = initial ? store.get(key) !== 'off' : store.get(key) === 'on';
  const listeners = [];
  button.addEventListener('click', () => {
    on = !on;
    store.set(key, on ? 'on' : 'off');
    show(on);
    for (const listener of listeners) listener();
  });
  show(on);
  return {
    get on() {
      return on;
    },
    onChange(listener) {
      listeners.push(listener);
    },
    // Shows the switch again, when what follows it has changed.
    show: () => show(on),
  };
}

// The sound switch on `button`.
export function soundSwitch(button) {
  let output = null; // the gain every tone passes through, once the audio has started
  const state = rememberedSwitch(button, 'sound', true, (on) => {
    button.textContent = on ? 'Sound on' : 'Sound off';
    if (output !== null) output.gain.value = on ? 1 : 0;
  });
  return {
    get on() {
      return state.on;
    },
    // `listener` is told of every flip.
    onChange: state.onChange,
    // The audio has started (or failed to: null): its gain follows the switch.
    connect(gain) {
      output = gain;
      state.show();
    },
  };
}

// Whether the screen reader switch is on (remembered).
export const readerOn = () => store.get('reader') === 'on';

// The screen reader switch on `button`. It works from the start; xterm.js's
// terminal, which the page makes with screenReaderMode: readerOn(), follows it
// once attached.
export function readerSwitch(button) {
  let term = null; // xterm.js's, once `attach` gives it
  const state = rememberedSwitch(button, 'reader', false, (on) => {
    button.setAttribute('aria-pressed', on ? 'true' : 'false');
    if (term === null) return;
    term.options.screenReaderMode = on;
    // xterm.js's own texts (its live region's notices) are English.
    const live = term.element.querySelector('.live-region');
    if (live !== null) live.setAttribute('lang', 'en');
  });
  return {
    get on() {
      return state.on;
    },
    // `listener` is told of every flip, after xterm.js has followed it.
    onChange: state.onChange,
    // The terminal, once open, follows the switch.
    attach(terminal) {
      term = terminal;
      state.show();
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
