// The program: compiled once, every run a fresh instance of it on a cleared
// terminal; the keys a touch screen lacks; the end bar under the screen.

// Fetches tipur.wasm (index.html's preload has asked for it already) and
// compiles it as it arrives: the module, or the reason it cannot run.
export function compileProgram() {
  function compileFrom(response) {
    if (!response.ok) throw new Error('tipur.wasm: ' + response.status + ' ' + response.statusText);
    return response.arrayBuffer().then((bytes) => WebAssembly.compile(bytes));
  }
  return fetch('tipur.wasm').then((response) => {
    if (response.ok && WebAssembly.compileStreaming) {
      return WebAssembly.compileStreaming(response.clone()).catch(() => compileFrom(response));
    }
    return compileFrom(response);
  });
}

// Writes into `line` why the game ended with `code` (null: the program
// failed; `reasons` the facts' endReasons, by exit code) and the code, each
// on a line of its own.
function showEndLine(line, code, reasons) {
  const parts =
    code === null
      ? ['The game stopped on an internal error.']
      : [reasons[code], 'Exit code: ' + code].filter((part) => part !== undefined);
  line.replaceChildren();
  parts.forEach((text, i) => {
    if (i > 0) line.append(' ');
    const part = document.createElement('span');
    part.textContent = text;
    line.append(part);
  });
}

// The runs of the `compiled` program on the terminal `terminal()` gives (open
// before the first run starts); `parts` are the end bar's elements (end,
// exitCode, again) and the page's log for the transcript (set with the
// terminal).
export function programRunner(terminal, facts, compiled, parts) {
  const { end, exitCode, again } = parts;
  let running = false;
  let audioContext = null;
  let output = null;
  let args = [];

  // The last screen stays; why it ended and the exit code go under it, in the
  // page. The status region is there all along, empty while the game runs:
  // its text, written once the bar is shown, is a change a screen reader
  // announces, the same ending after each game. "Play again", which it
  // describes, then takes the focus (and says it again, should the focus
  // cut the announcement short).
  function showEnd(code) {
    if (!running) return;
    running = false;
    terminal().blur();
    end.hidden = false;
    const run = window.tipur.runs;
    const tell = () => {
      if (running || window.tipur.runs !== run) return;
      showEndLine(exitCode, code, facts.endReasons);
      again.focus();
    };
    if (document.hidden) tell();
    else requestAnimationFrame(() => setTimeout(tell, 0));
  }

  // A fresh run with the program's arguments `runArguments`.
  function start(runArguments) {
    const term = terminal();
    args = runArguments;
    running = true;
    end.hidden = true;
    exitCode.replaceChildren();
    term.reset();
    term.focus();
    window.tipur.arguments = args;
    window.tipur.runs += 1;
    window.tipur.module = null;
    createTipur({
      arguments: args,
      facts,
      terminal: term,
      transcript: parts.transcript,
      audioContext,
      audioOutput: output,
      onGameEnd: showEnd,
      onAbort: () => showEnd(null),
      instantiateWasm(imports, receive) {
        compiled
          .then((module) => WebAssembly.instantiate(module, imports))
          .then((instance) => receive(instance))
          .catch(() => showEnd(null));
        return {};
      },
    }).then(
      (module) => {
        window.tipur.module = module;
      },
      () => showEnd(null),
    );
  }

  again.addEventListener('click', () => {
    if (!running) start(args);
  });

  return {
    get running() {
      return running;
    },
    // The audio, started inside the user's gesture that opened the gate: the
    // gain every tone passes through, or null (no sound, the game all the same).
    startAudio() {
      try {
        audioContext = new AudioContext();
        output = audioContext.createGain();
        output.connect(audioContext.destination);
      } catch (e) {
        audioContext = null;
        output = null;
      }
      return output;
    },
    start,
  };
}

// A touch key's bytes as index.html writes them in its data-bytes: \r, or
// \xHH for any byte.
const keyBytes = (written) =>
  written.replace(/\\(?:x([0-9a-fA-F]{2})|r)/g, (_, hex) => (hex ? String.fromCharCode(parseInt(hex, 16)) : '\r'));

// The keys under the screen on a touch screen (`keys`, each with its bytes in
// data-bytes) give `runner`'s game on `terminal()` what a soft keyboard lacks;
// between runs `idle` is told of each key's bytes.
export function touchKeys(keys, terminal, runner, idle) {
  for (const key of keys) {
    const bytes = keyBytes(key.dataset.bytes);
    // Pressing a key never takes the focus (the soft keyboard stays up).
    key.addEventListener('pointerdown', (event) => event.preventDefault());
    key.addEventListener('mousedown', (event) => event.preventDefault());
    key.addEventListener('click', () => {
      if (!runner.running) {
        idle(bytes);
        return;
      }
      const term = terminal();
      // As typed: the terminal's own input event, so Break is the break
      // a Ctrl-C typed in the page is.
      term.input(bytes, true);
      if (document.activeElement !== term.textarea) term.focus();
    });
  }
}
