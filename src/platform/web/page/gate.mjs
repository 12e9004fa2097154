// The start gate over the screen: the game's name and what it is, its message
// while the program arrives, the choices (language, quick play, high contrast
// and the PC font, remembered or given by the address), and the click, tap or
// key that opens it, which lets the audio start.
import { store } from './store.mjs';

// The gate, once `compiled` has the program; `languages` the codes of the
// languages offered, the original first; `parts` are its elements (gate,
// message, stalled, choices, language, quick, contrast, font) and the controls
// whose keys are their own (exempt). `onOpen` starts the game.
export function startGate(compiled, languages, sound, parts, onOpen) {
  const { gate, message, stalled, choices, language, quick, contrast, font, exempt } = parts;
  const original = languages[0];
  let ready = false;
  let failed = false;

  const address = new URLSearchParams(location.search);
  // A language code in any case (?lang=EN as ?lang=en).
  const asked = (address.get('lang') || store.get('lang') || original).toLowerCase();
  language.value = languages.includes(asked) ? asked : original;
  quick.checked = (address.get('quick') || store.get('quick') || '0') === '1';
  contrast.checked = (address.get('contrast') || store.get('contrast') || 'normal').toLowerCase() === 'more';
  font.checked = (address.get('font') || store.get('font') || 'default').toLowerCase() === 'pc';
  const keep = () => {
    store.set('lang', language.value);
    store.set('quick', quick.checked ? '1' : '0');
    store.set('contrast', contrast.checked ? 'more' : 'normal');
    store.set('font', font.checked ? 'pc' : 'default');
  };
  for (const choice of [language, quick, contrast, font]) choice.addEventListener('change', keep);

  // The program's arguments: none for the original game.
  function programArguments() {
    const args = [];
    if (language.value !== original) args.push('--lang=' + language.value);
    if (quick.checked) args.push('--quick');
    return args;
  }

  // A touch screen's player taps; anyone else clicks or types.
  function text() {
    const how = window.matchMedia('(pointer: coarse)').matches ? 'Tap' : 'Click or press a key';
    return how + (sound.on ? ' to start, with sound' : ' to start (sound off)');
  }
  sound.onChange(() => {
    if (!gate.hidden && ready) message.textContent = text();
  });

  // The user's gesture lets the audio start; the game's own timing starts here.
  function open() {
    if (gate.hidden) return;
    gate.hidden = true;
    document.removeEventListener('keydown', onKey, true);
    keep();
    onOpen(programArguments(), language.value);
  }

  // A key at the gate opens it and is not passed on to the game. Esc, Tab
  // and lone modifiers do not count (the browser gives no audio for some,
  // and Tab moves between the choices), nor keys the choices take, except Enter.
  function onKey(event) {
    if (gate.hidden) return;
    if (['Escape', 'Tab', 'Shift', 'Control', 'Alt', 'Meta'].indexOf(event.key) >= 0) return;
    if (choices.contains(event.target) && event.key !== 'Enter') return;
    if (exempt.some((control) => control.contains(event.target))) return;
    event.preventDefault();
    event.stopPropagation();
    open();
  }

  // Says why the game cannot start, instead of the gate.
  function fail(why) {
    if (failed) return;
    failed = true;
    ready = false;
    stalled.remove();
    choices.hidden = true;
    document.removeEventListener('keydown', onKey, true);
    message.textContent = why;
  }

  const shown = compiled.then(
    () => {
      if (failed) return;
      stalled.remove();
      ready = true;
      message.textContent = text();
      choices.hidden = false;
      document.addEventListener('keydown', onKey, true);
      gate.addEventListener('click', (event) => {
        if (ready && !choices.contains(event.target)) open();
      });
    },
    (error) => {
      fail(
        'The game could not be loaded (' +
          (error && error.message ? error.message : error) +
          '). Check the connection and reload the page.',
      );
      throw error;
    },
  );

  return {
    // Enter on the touch keys opens the gate, as a click there does.
    touchKey(bytes) {
      if (bytes === '\r' && ready && !gate.hidden) open();
    },
    get open() {
      return gate.hidden;
    },
    // Settled once the gate is shown, ready for its key (or failed).
    shown,
    fail,
  };
}
