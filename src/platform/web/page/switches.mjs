// The switches beside the screen, each a button pressed while it is on:
// sound (the output muted, the game the same), the screen reader ("Read the
// screen" beside it while it is on; announce.mjs makes the terminal follow
// it) and the PC font (one with the gate's choice), each kept for the next
// visit.
import { store } from './store.mjs';

// A switch on `button` whose state `kept` holds ({ get(), set(on) }). The
// button is pressed while it is on; `show(on)` makes the page follow it, at
// once and after every flip, and then every listener is told (`listener(on)`).
function pressedSwitch(button, kept, show = () => {}) {
  const listeners = [];
  const follow = () => {
    button.setAttribute('aria-pressed', kept.get() ? 'true' : 'false');
    show(kept.get());
  };
  const flipped = () => {
    follow();
    for (const listener of listeners) listener(kept.get());
  };
  button.addEventListener('click', () => {
    kept.set(!kept.get());
    flipped();
  });
  follow();
  return {
    get on() {
      return kept.get();
    },
    onChange(listener) {
      listeners.push(listener);
    },
    // Shows the switch again, when what follows it has changed.
    show: follow,
    // Told that the state changed elsewhere: shown, and every listener told.
    flipped,
  };
}

// A state kept in the store under `key`: one that starts on is off only when
// kept "off", one that starts off is on only when kept "on".
function remembered(key, initial) {
  let on = initial ? store.get(key) !== 'off' : store.get(key) === 'on';
  return {
    get: () => on,
    set(value) {
      on = value;
      store.set(key, on ? 'on' : 'off');
    },
  };
}

// The sound switch on `button`. `connect(gain)`: the audio has started (or
// failed to: null), and its gain (every tone passes through it) follows the
// switch.
export function soundSwitch(button) {
  let output = null;
  const sound = pressedSwitch(button, remembered('sound', true), (on) => {
    if (output !== null) output.gain.value = on ? 1 : 0;
  });
  sound.connect = (gain) => {
    output = gain;
    sound.show();
  };
  return sound;
}

// The screen reader switch on `button`, and beside it `readButton`, "Read the
// screen", shown only while the switch is on. `onRead(listener)`: the
// listener is told of every press of "Read the screen".
export function readerSwitch(button, readButton) {
  const readers = [];
  readButton.addEventListener('click', () => {
    for (const listener of readers) listener();
  });
  const reader = pressedSwitch(button, remembered('reader', false), (on) => {
    readButton.hidden = !on;
  });
  reader.onRead = (listener) => {
    readers.push(listener);
  };
  return reader;
}

// The PC font switch on `button`, one with the gate's `choice` (a checkbox the
// gate sets from the address or the store, and keeps when it changes): a
// flip of either is a flip of both, kept as the gate keeps it. `listener(on)`
// is told of every flip; `off()` turns it off without telling (the font did
// not arrive).
export function fontSwitch(button, choice, listener) {
  const kept = {
    get: () => choice.checked,
    set(on) {
      choice.checked = on;
      store.set('font', on ? 'pc' : 'default');
    },
  };
  const font = pressedSwitch(button, kept);
  font.onChange(listener);
  choice.addEventListener('change', font.flipped);
  font.off = () => {
    kept.set(false);
    font.show();
  };
  return font;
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
