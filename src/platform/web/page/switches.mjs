// The switches beside the screen, each a button pressed while it is on:
// sound (the output muted, the game the same), the screen reader (the rows
// in the accessibility tree) and the PC font, each kept for the next visit.
import { store } from './store.mjs';

// A switch on `button`, kept in the store under `key`: a switch that starts on
// is off only when kept "off", one that starts off is on only when kept "on".
// The button is pressed while it is on; `show(on)` makes the page follow it,
// at once and after every flip, and then every listener is told.
function rememberedSwitch(button, key, initial, show) {
  let on = initial ? store.get(key) !== 'off' : store.get(key) === 'on';
  const listeners = [];
  const follow = () => {
    button.setAttribute('aria-pressed', on ? 'true' : 'false');
    show(on);
  };
  button.addEventListener('click', () => {
    on = !on;
    store.set(key, on ? 'on' : 'off');
    follow();
    for (const listener of listeners) listener();
  });
  follow();
  return {
    get on() {
      return on;
    },
    onChange(listener) {
      listeners.push(listener);
    },
    // Shows the switch again, when what follows it has changed.
    show: follow,
  };
}

// The sound switch on `button`.
export function soundSwitch(button) {
  let output = null; // the gain every tone passes through, once the audio has started
  const state = rememberedSwitch(button, 'sound', true, (on) => {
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

// The screen reader switch on `button`, and beside it `readButton`, "Read the
// screen", shown only while the switch is on. It works from the start;
// xterm.js's terminal, which the page makes with screenReaderMode:
// readerOn(), follows it once attached.
export function readerSwitch(button, readButton) {
  let term = null; // xterm.js's, once `attach` gives it
  const readers = [];
  readButton.addEventListener('click', () => {
    for (const listener of readers) listener();
  });
  const state = rememberedSwitch(button, 'reader', false, (on) => {
    readButton.hidden = !on;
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
    // `listener` is told of every press of "Read the screen".
    onRead(listener) {
      readers.push(listener);
    },
    // The terminal, once open, follows the switch.
    attach(terminal) {
      term = terminal;
      state.show();
    },
  };
}

// The PC font switch on `button`, one with the gate's `choice` (a checkbox the
// gate sets from the address or the store, and keeps when it changes): a
// flip of either is a flip of both, kept as the gate keeps it. `listener(on)`
// is told of every flip.
export function fontSwitch(button, choice, listener) {
  const follow = () => button.setAttribute('aria-pressed', choice.checked ? 'true' : 'false');
  const keep = (on) => {
    choice.checked = on;
    store.set('font', on ? 'pc' : 'default');
    follow();
  };
  button.addEventListener('click', () => {
    keep(!choice.checked);
    listener(choice.checked);
  });
  choice.addEventListener('change', () => {
    follow();
    listener(choice.checked);
  });
  follow();
  return {
    get on() {
      return choice.checked;
    },
    // Off, without telling the listener (the font did not arrive).
    off() {
      keep(false);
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
