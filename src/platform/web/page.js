// The page around the game: the start gate and its choices, the screen sized
// to the window, the touch keys, the sound and screen reader switches, the end
// bar, and the service worker that keeps the site for offline play.
'use strict';
(function () {
  // The start gate: its message, over the screen with the choices.
  var gate = document.getElementById('start');
  var gateMessage = document.getElementById('gate');
  // The note that the game has not arrived: this script takes it away once
  // the program is compiled or has failed, so a stalled download shows it.
  var stalled = document.getElementById('stalled');

  // A file of the site that did not arrive (a dropped connection, a first
  // visit made offline): a plain message, no game.
  if (typeof Terminal === 'undefined' || typeof createTipur === 'undefined' || typeof tipurFacts === 'undefined') {
    gateMessage.textContent = 'The game could not be loaded: a file of the page did not arrive. ' +
                              'Check the connection and reload the page.';
    stalled.remove();
    return;
  }
  var facts = tipurFacts;

  // --- The program: compiled once; every run gets a fresh instance of it ---
  // Asked for first, so that it compiles while the terminal is set up.
  function compileFrom(response) {
    if (!response.ok) throw new Error('tipur.wasm: ' + response.status + ' ' + response.statusText);
    return response.arrayBuffer().then(function (bytes) { return WebAssembly.compile(bytes); });
  }
  var compiled = fetch('tipur.wasm').then(function (response) {
    if (response.ok && WebAssembly.compileStreaming) {
      return WebAssembly.compileStreaming(response.clone()).catch(function () { return compileFrom(response); });
    }
    return compileFrom(response);
  });

  // Settings kept for the next visit. Storage may be refused (a private
  // window, a browser setting): the page then simply forgets.
  var store = {
    get: function (key) {
      try {
        return window.localStorage.getItem('tipur.' + key);
      } catch (e) {
        return null;
      }
    },
    set: function (key, value) {
      try {
        window.localStorage.setItem('tipur.' + key, value);
      } catch (e) {
        // not kept
      }
    }
  };

  // The PC's sixteen text colours in the ANSI order the renderer sends them:
  // PC 4 red is ANSI 1, PC 6 brown is ANSI 3, PC 1 blue is ANSI 4, ...
  var theme = {
    background: '#000000', foreground: '#aaaaaa', cursor: '#aaaaaa', cursorAccent: '#000000',
    black: '#000000', red: '#aa0000', green: '#00aa00', yellow: '#aa5500',
    blue: '#0000aa', magenta: '#aa00aa', cyan: '#00aaaa', white: '#aaaaaa',
    brightBlack: '#555555', brightRed: '#ff5555', brightGreen: '#55ff55', brightYellow: '#ffff55',
    brightBlue: '#5555ff', brightMagenta: '#ff55ff', brightCyan: '#55ffff', brightWhite: '#ffffff'
  };
  var fontFamily = '"DejaVu Sans Mono", "Liberation Mono", Menlo, Consolas, monospace';
  var readerOn = store.get('reader') === 'on';
  // A steady cursor: xterm.js blinks it with an animation that keeps the page
  // drawing frames (about 4% of a core in headless Chromium) all game long.
  var term = new Terminal({
    cols: facts.columns, rows: facts.rows, scrollback: 0, theme: theme, fontFamily: fontFamily, fontSize: 16,
    cursorStyle: 'underline', cursorBlink: false, drawBoldTextInBrightColors: false, screenReaderMode: readerOn
  });
  var terminalBox = document.getElementById('terminal');
  term.open(terminalBox);
  term.textarea.setAttribute('lang', 'en');  // xterm.js's label for it is English

  var page = document.getElementById('page');
  var screenBox = document.getElementById('screen');
  var controls = document.getElementById('controls');
  var choices = document.getElementById('choices');
  var languageChoice = document.getElementById('language');
  var quickChoice = document.getElementById('quick');
  var end = document.getElementById('end');
  var exitCode = document.getElementById('exit-code');
  var again = document.getElementById('again');
  var soundButton = document.getElementById('sound');
  var readerButton = document.getElementById('reader');

  // The page's parts, for anyone who wants to look at a run (the tests do).
  // `module` is the running program's instance, `runs` how many have started.
  window.tipur = { terminal: term, arguments: null, layout: null, module: null, runs: 0 };

  // --- The screen as large as fits ---
  // The smallest font xterm.js is drawn at: below it, cells lose their exact
  // widths to rounding, so a smaller screen is this one scaled down.
  var kSmallestFont = 8;
  var kLargestFont = 128;

  // The drawn screen's box, as xterm.js laid it out.
  function drawnSize() {
    var screen = term.element.querySelector('.xterm-screen');
    return { width: screen.offsetWidth, height: screen.offsetHeight };
  }

  var help = document.getElementById('help');
  var helpSummary = help.querySelector('summary');

  // The room the screen has beside or above the controls, in CSS pixels.
  function room(side) {
    page.classList.toggle('side', side);
    var style = getComputedStyle(page);
    var padX = parseFloat(style.paddingLeft) + parseFloat(style.paddingRight);
    var padY = parseFloat(style.paddingTop) + parseFloat(style.paddingBottom);
    var gap = parseFloat(style.rowGap) || 0;
    var width = document.documentElement.clientWidth - padX;
    var height = document.documentElement.clientHeight - padY;
    if (side) {
      width -= controls.offsetWidth + gap;
    } else {
      // The controls' own height, with the How to play panel closed.
      height -= controls.offsetHeight - help.offsetHeight + helpSummary.offsetHeight + gap;
    }
    return { width: Math.max(1, width), height: Math.max(1, height) };
  }

  // Sets the font and gives the scale that makes its screen fit `box`.
  function sizeFor(box) {
    var size = term.options.fontSize;
    var drawn = drawnSize();
    // Cells grow in steps of a device pixel: estimate, then correct on the drawn box.
    var estimate = Math.floor(size * Math.min(box.width / drawn.width, box.height / drawn.height));
    size = Math.max(kSmallestFont, Math.min(kLargestFont, estimate));
    for (var tries = 0; tries < 8; tries++) {
      if (term.options.fontSize !== size) term.options.fontSize = size;
      drawn = drawnSize();
      var fits = drawn.width <= box.width && drawn.height <= box.height;
      if (fits || size === kSmallestFont) break;
      size -= 1;
    }
    // The estimate may fall short by a step: take every larger size that fits.
    while (size < kLargestFont && drawn.width <= box.width && drawn.height <= box.height) {
      term.options.fontSize = size + 1;
      var larger = drawnSize();
      if (larger.width > box.width || larger.height > box.height) {
        term.options.fontSize = size;
        break;
      }
      size += 1;
      drawn = larger;
    }
    var scale = Math.min(1, box.width / drawn.width, box.height / drawn.height);
    return { fontSize: size, scale: scale, width: drawn.width * scale, height: drawn.height * scale };
  }

  // Lays the page out for the window now: controls under the screen or beside
  // it, whichever leaves the larger screen.
  function fit() {
    var below = room(false);
    var beside = room(true);
    var shape = drawnSize();
    var ratio = shape.width / shape.height;
    var side = Math.min(beside.width, beside.height * ratio) > Math.min(below.width, below.height * ratio) * 1.1;
    page.classList.toggle('side', side);
    var fitted = sizeFor(side ? beside : below);
    terminalBox.style.transform = fitted.scale < 1 ? 'scale(' + fitted.scale + ')' : '';
    screenBox.style.width = fitted.width + 'px';
    screenBox.style.height = fitted.height + 'px';
    if (!side) controls.style.maxWidth = Math.max(fitted.width, 320) + 'px';
    else controls.style.maxWidth = '';
    window.tipur.layout = { side: side, fontSize: fitted.fontSize, scale: fitted.scale,
                            room: side ? beside : below, smallestFont: kSmallestFont, largestFont: kLargestFont };
  }

  // One layout a frame, however many resizes the frame brings.
  var fitPending = false;
  function fitSoon() {
    if (fitPending) return;
    fitPending = true;
    requestAnimationFrame(function () {
      fitPending = false;
      fit();
    });
  }
  fit();
  window.addEventListener('resize', fitSoon);
  window.addEventListener('orientationchange', fitSoon);
  help.addEventListener('toggle', fitSoon);
  // The page's own width changes too when a scroll bar comes or goes (the
  // How to play panel opened), which no resize event reports.
  if (typeof ResizeObserver !== 'undefined') new ResizeObserver(fitSoon).observe(document.documentElement);
  if (document.fonts && document.fonts.ready) document.fonts.ready.then(fitSoon);

  // --- The gate's choices: remembered, or given by the address ---
  var address = new URLSearchParams(location.search);
  var language = address.get('lang') || store.get('lang') || 'sk';
  if (language !== 'en') language = 'sk';
  var quick = (address.get('quick') || store.get('quick') || '0') === '1';
  languageChoice.value = language;
  quickChoice.checked = quick;
  languageChoice.addEventListener('change', function () {
    store.set('lang', languageChoice.value);
  });
  quickChoice.addEventListener('change', function () {
    store.set('quick', quickChoice.checked ? '1' : '0');
  });

  // The program's arguments: none for the original game.
  function programArguments() {
    var args = [];
    if (languageChoice.value === 'en') args.push('--lang=en');
    if (quickChoice.checked) args.push('--quick');
    return args;
  }

  // --- Sound: the output muted, the game the same ---
  var soundOn = store.get('sound') !== 'off';
  var audioContext = null;
  var output = null;  // the gain every tone passes through

  function showSound() {
    soundButton.textContent = soundOn ? 'Sound on' : 'Sound off';
    if (output !== null) output.gain.value = soundOn ? 1 : 0;
    if (!gate.hidden && ready) gateMessage.textContent = gateText();
  }
  soundButton.addEventListener('click', function () {
    soundOn = !soundOn;
    store.set('sound', soundOn ? 'on' : 'off');
    showSound();
  });

  // --- Screen reader: the rows in the accessibility tree ---
  function showReader() {
    readerButton.setAttribute('aria-pressed', readerOn ? 'true' : 'false');
    term.options.screenReaderMode = readerOn;
    // xterm.js's own texts (its live region's notices) are English.
    var live = term.element.querySelector('.live-region');
    if (live !== null) live.setAttribute('lang', 'en');
  }
  // A tap on a switch mid-game leaves the focus with the terminal (the soft
  // keyboard stays up); a mouse or the keyboard works them as any button.
  [soundButton, readerButton].forEach(function (button) {
    button.addEventListener('pointerdown', function (event) {
      if (event.pointerType !== 'mouse' && running) event.preventDefault();
    });
  });
  readerButton.addEventListener('click', function () {
    readerOn = !readerOn;
    store.set('reader', readerOn ? 'on' : 'off');
    showReader();
  });
  showReader();

  // --- Touch: the soft keyboard, and the keys it lacks ---
  // A tap on the screen gives xterm.js's own input element the focus, inside
  // the gesture, which is what lets the soft keyboard come up.
  screenBox.addEventListener('click', function () {
    if (gate.hidden && running) term.focus();
  });
  var keys = document.querySelectorAll('#keys .key');
  var escapes = { '\\r': '\r', '\\x7f': '\x7f', '\\x1b': '\x1b', '\\x03': '\x03', '\\x04': '\x04', '\\x06': '\x06' };
  Array.prototype.forEach.call(keys, function (key) {
    var bytes = escapes[key.getAttribute('data-bytes')];
    // Pressing a key never takes the focus (the soft keyboard stays up).
    key.addEventListener('pointerdown', function (event) { event.preventDefault(); });
    key.addEventListener('mousedown', function (event) { event.preventDefault(); });
    key.addEventListener('click', function () {
      // Enter at the gate opens it, as a click there does.
      if (!running && bytes === '\r' && ready && !gate.hidden) openGate();
      if (!running) return;
      // As typed: the terminal's own input event, so Break is the break
      // a Ctrl-C typed in the page is.
      term.input(bytes, true);
      if (document.activeElement !== term.textarea) term.focus();
    });
  });

  // --- The gate ---
  var running = false;
  var ready = false;

  function gateText() {
    var verb = window.matchMedia('(pointer: coarse)').matches ? 'Tap' : 'Click';
    return verb + (soundOn ? ' or press a key to start, with sound' : ' or press a key to start (sound off)');
  }

  compiled.then(function () {
    stalled.remove();
    ready = true;
    gateMessage.textContent = gateText();
    choices.hidden = false;
    document.addEventListener('keydown', onGateKey, true);
    gate.addEventListener('click', onGateClick);
  }, function (error) {
    stalled.remove();
    gateMessage.textContent = 'The game could not be loaded (' + (error && error.message ? error.message : error) +
                              '). Check the connection and reload the page.';
  });
  showSound();

  // A key at the gate starts the game and is not passed on to it. Esc, Tab
  // and lone modifiers do not count (the browser gives no audio for some,
  // and Tab moves between the choices), nor keys the choices take, except Enter.
  function onGateKey(event) {
    if (gate.hidden) return;
    if (['Escape', 'Tab', 'Shift', 'Control', 'Alt', 'Meta'].indexOf(event.key) >= 0) return;
    if (choices.contains(event.target) && event.key !== 'Enter') return;
    if (event.target === soundButton || event.target === readerButton || help.contains(event.target)) return;
    event.preventDefault();
    event.stopPropagation();
    openGate();
  }

  function onGateClick(event) {
    if (!choices.contains(event.target)) openGate();
  }

  // The user's gesture lets the audio start; the game's own timing starts here.
  function openGate() {
    if (gate.hidden) return;
    gate.hidden = true;
    document.removeEventListener('keydown', onGateKey, true);
    store.set('lang', languageChoice.value);
    store.set('quick', quickChoice.checked ? '1' : '0');
    terminalBox.setAttribute('lang', languageChoice.value);
    try {
      audioContext = new AudioContext();
      output = audioContext.createGain();
      output.connect(audioContext.destination);
    } catch (e) {
      audioContext = null;  // no sound, the game all the same
      output = null;
    }
    showSound();
    startRun();
  }

  // A fresh run on a cleared terminal.
  function startRun() {
    running = true;
    end.hidden = true;
    term.reset();
    term.focus();
    var args = programArguments();
    window.tipur.arguments = args;
    window.tipur.runs += 1;
    window.tipur.module = null;
    createTipur({
      arguments: args,
      facts: facts,
      terminal: term,
      audioContext: audioContext,
      audioOutput: output,
      onGameEnd: showEnd,
      onAbort: function () { showEnd(null); },
      instantiateWasm: function (imports, receive) {
        compiled.then(function (module) { return WebAssembly.instantiate(module, imports); })
            .then(function (instance) { receive(instance); })
            .catch(function () { showEnd(null); });
        return {};
      }
    }).then(function (module) { window.tipur.module = module; }, function () { showEnd(null); });
  }

  // The last screen stays; the exit code goes under it, in the page.
  function showEnd(code) {
    if (!running) return;
    running = false;
    term.blur();
    exitCode.textContent = code === null ? 'The game stopped on an internal error.' : 'Exit code: ' + code;
    end.hidden = false;
    again.focus();
  }

  again.addEventListener('click', function () {
    if (!running) startRun();
  });

  // --- Offline: the site kept by a service worker ---
  // A new version found at the gate is taken at once (nothing is lost there);
  // during a game, it is taken on the next load.
  if ('serviceWorker' in navigator && window.isSecureContext) {
    var hadWorker = navigator.serviceWorker.controller !== null;
    navigator.serviceWorker.addEventListener('controllerchange', function () {
      if (hadWorker && !gate.hidden) location.reload();
    });
    // Registered once the page is up and the gate ready: the worker's copy
    // of the site then does not share the first load's connection.
    var register = function () {
      navigator.serviceWorker.register('sw.js').catch(function () {
        // no offline copy; the page plays online all the same
      });
    };
    var loaded = new Promise(function (done) {
      if (document.readyState === 'complete') done();
      else window.addEventListener('load', function () { done(); });
    });
    Promise.all([loaded, compiled]).then(register, register);
  }
})();
