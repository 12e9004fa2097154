// The JavaScript half of the browser edition's platform (web_platform.cpp).
//
// The page creates one module instance a run and hands it, as module fields,
// `terminal` (an xterm.js Terminal), `audioContext` (a running AudioContext or
// null), `audioOutput` (the node tones go to; the context's destination when
// absent), `facts` (what the C++ side defines, from the build's facts.js),
// `onGameEnd(code)` and `transcript` (the page's log for the console's
// transcript of the screen, or null). A run has four parts, each an object of
// its own: the keys and the break (TipurKeys), the waits that suspend the
// program (TipurWaits), the transcript handed on to the page's log
// (TipurTranscript), and the tone (TipurTone, in library_tipur_tone.js).
// TipurWeb starts them all when the instance is made and stops them at the end.

mergeInto(LibraryManager.library, {
  $TipurWeb__deps: ['$TipurKeys', '$TipurWaits', '$TipurTranscript', '$TipurTone'],
  $TipurWeb__postset: 'TipurWeb.start();',
  $TipurWeb: {
    start: function () {
      TipurTone.start(Module['facts'], Module['audioContext']);
      TipurKeys.start(Module['terminal'], TipurWaits.inputArrived);
      TipurTranscript.start(Module['transcript'] || null, TipurWaits.asked);
      TipurWaits.start();
    },

    stop: function () {
      TipurKeys.stop();
      TipurWaits.stop();
      TipurTranscript.stop();
    },
  },

  // Whether `part`'s flag `name` was set; clears it.
  $tipurTake: function (part, name) {
    var was = part[name];
    part[name] = false;
    return was;
  },

  // --- The keys and the break ---
  $TipurKeys: {
    // Input bytes typed and not yet read, oldest first. At most a terminal's
    // input buffer holds (the kernel's line discipline keeps 4096 bytes):
    // bytes beyond it are dropped, as a full buffer drops them, while Ctrl-C
    // still breaks. A line of the game's editor takes at most 128 bytes, so
    // a full queue holds thirty-two answers typed ahead, and a paste cannot
    // grow it without end.
    queue: [],
    queueLimit: 4096,
    breakFlag: false,
    listener: null,

    // Takes the terminal's input: every Ctrl-C (byte 3) sets the break flag,
    // as the terminal's interrupt character does; all else queues in order.
    // `arrived()` is told after each input event's bytes.
    start: function (terminal, arrived) {
      var encoder = new TextEncoder();
      // How many typed bytes wait to be read, for anyone who looks at a run.
      Module['pendingInput'] = function () {
        return TipurKeys.queue.length;
      };
      TipurKeys.listener = terminal.onData(function (data) {
        var bytes = encoder.encode(data);
        var queue = TipurKeys.queue;
        for (var i = 0; i < bytes.length; i++) {
          if (bytes[i] === 3) {
            TipurKeys.breakFlag = true;
          } else if (queue.length < TipurKeys.queueLimit) {
            queue.push(bytes[i]);
          }
        }
        arrived();
      });
    },

    // Whether a wait for input has something to end it at once.
    pending: function () {
      return TipurKeys.queue.length > 0 || TipurKeys.breakFlag;
    },

    stop: function () {
      if (TipurKeys.listener !== null) TipurKeys.listener.dispose();
      TipurKeys.listener = null;
      TipurKeys.queue = [];
    },
  },

  // --- The waits ---
  $TipurWaits__deps: ['$callUserCallback'],
  $TipurWaits: {
    // The suspended program's wait: {wakeUp, forInput, timer}, or null.
    waiter: null,
    visibilityListener: null,
    softKeyboard: false,

    // A hidden tab's timers may fire late; shown again, a wait looks at the
    // clock at once (and waits on for what is left of it).
    start: function () {
      TipurWaits.softKeyboard = typeof matchMedia === 'function' && matchMedia('(any-pointer: coarse)').matches;
      TipurWaits.visibilityListener = function () {
        var waiter = TipurWaits.waiter;
        if (document.visibilityState === 'visible' && waiter !== null && waiter.timer !== null) {
          TipurWaits.wake(waiter);
        }
      };
      document.addEventListener('visibilitychange', TipurWaits.visibilityListener);
    },

    // Runs `callback` after `ms` whole milliseconds; gives what cancel takes.
    // The scheduler's delayed tasks are preferred: unlike timers, they are
    // not stretched to 4 ms when one wait follows another in a chain.
    after: function (ms, callback) {
      if (typeof scheduler !== 'undefined' && typeof TaskController !== 'undefined' && scheduler.postTask) {
        var controller = new TaskController();
        scheduler.postTask(callback, { delay: ms, signal: controller.signal }).catch(function () {});
        return controller;
      }
      return setTimeout(callback, ms);
    },

    cancel: function (timer) {
      if (typeof TaskController !== 'undefined' && timer instanceof TaskController) {
        timer.abort();
      } else {
        clearTimeout(timer);
      }
    },

    // A focused text field's caret blinks, and every blink costs the page a
    // frame (two a second), though xterm.js's input field is out of sight.
    // In a pause, where the program reads nothing, that field is made
    // read-only: its caret stops, and the keys still arrive (xterm.js takes
    // them from keydown and keypress) to queue for the next question. It is
    // editable again when the program next reads input, not at each wake:
    // a tone's run after a tone's run (the signal) then changes nothing in
    // the page. Not on a touch screen, whose soft keyboard types through the
    // input events a read-only field refuses.
    still: function (on) {
      var field = Module['terminal'].textarea;
      if (!field || TipurWaits.softKeyboard) return;
      if (field.readOnly !== on) field.readOnly = on;
    },

    // Suspends the program (`wakeUp` resumes it) until `deadlineMs` on the
    // page's clock (negative: none) or, `forInput`, until a key or the break.
    wait: function (wakeUp, deadlineMs, forInput) {
      var waiter = { wakeUp: wakeUp, forInput: forInput, timer: null };
      TipurWaits.waiter = waiter;
      if (!forInput) TipurWaits.still(true);
      if (deadlineMs >= 0) {
        // Delays count whole milliseconds and cut a fraction off: rounded
        // up, the wait does not end before the deadline. Should the clock
        // still read a little early, the caller waits once more, 1 ms.
        waiter.timer = TipurWaits.after(Math.max(0, Math.ceil(deadlineMs - performance.now())), function () {
          TipurWaits.wake(waiter);
        });
      }
    },

    // Resumes the program from `waiter`, if it is still the one waiting.
    wake: function (waiter) {
      if (TipurWaits.waiter !== waiter) return;
      TipurWaits.waiter = null;
      if (waiter.timer !== null) TipurWaits.cancel(waiter.timer);
      // callUserCallback takes the unwinding of the program's end quietly.
      callUserCallback(function () {
        waiter.wakeUp();
      });
    },

    // Wakes the wait under way (if `reaches` it) after the event under way
    // has been handled, not inside it.
    wakeSoon: function (reaches) {
      var waiter = TipurWaits.waiter;
      if (waiter === null || !reaches(waiter)) return;
      Promise.resolve().then(function () {
        TipurWaits.wake(waiter);
      });
    },

    // Keys or the break arrived: a wait for input ends.
    inputArrived: function () {
      TipurWaits.wakeSoon(function (waiter) {
        return waiter.forInput;
      });
    },

    // The page asked the program for something: any wait ends.
    asked: function () {
      TipurWaits.wakeSoon(function () {
        return true;
      });
    },

    stop: function () {
      if (TipurWaits.visibilityListener !== null) {
        document.removeEventListener('visibilitychange', TipurWaits.visibilityListener);
      }
      TipurWaits.visibilityListener = null;
      if (TipurWaits.waiter !== null && TipurWaits.waiter.timer !== null) TipurWaits.cancel(TipurWaits.waiter.timer);
      TipurWaits.waiter = null;
      TipurWaits.still(false);
    },
  },

  // --- The transcript, handed on to the page's log ---
  $TipurTranscript: {
    // The page's log: { wanted(), write(text, languages), begin(ask), end() },
    // or null.
    log: null,
    decoder: null,
    // What the page asked of the program, told at its next wait: its screen
    // reader switch flipped, "Read the screen" was pressed.
    switched: false,
    readAgain: false,

    // The run begins with the log's ask: ask('switch') when its switch flips,
    // ask('read') when "Read the screen" is pressed. Each ends the wait under
    // way (`asked()`), where the console asks again whether the transcript is
    // wanted (and, turned on, gives the whole screen at once), or gives the
    // whole screen again.
    start: function (log, asked) {
      TipurTranscript.decoder = new TextDecoder();
      TipurTranscript.log = log;
      if (log === null) return;
      log['begin'](function (what) {
        if (what === 'read') TipurTranscript.readAgain = true;
        else TipurTranscript.switched = true;
        asked();
      });
    },

    stop: function () {
      if (TipurTranscript.log !== null) TipurTranscript.log['end']();
      TipurTranscript.log = null;
      TipurTranscript.switched = false;
      TipurTranscript.readAgain = false;
    },
  },

  tipur_web_write__deps: ['$TipurWeb'],
  tipur_web_write: function (bytes, size) {
    // xterm.js parses later: it gets a copy, not a view of the heap.
    Module['terminal'].write(HEAPU8.slice(bytes, bytes + size));
  },

  tipur_web_read__deps: ['$TipurKeys', '$TipurWaits'],
  tipur_web_read: function (buffer, capacity) {
    TipurWaits.still(false);
    var queue = TipurKeys.queue;
    var n = Math.min(capacity, queue.length);
    for (var i = 0; i < n; i++) HEAPU8[buffer + i] = queue[i];
    queue.splice(0, n);
    return n;
  },

  tipur_web_break_pending__deps: ['$TipurKeys'],
  tipur_web_break_pending: function () {
    return TipurKeys.breakFlag ? 1 : 0;
  },

  tipur_web_take_break__deps: ['$TipurKeys', '$tipurTake'],
  tipur_web_take_break: function () {
    return tipurTake(TipurKeys, 'breakFlag') ? 1 : 0;
  },

  tipur_web_discard_input__deps: ['$TipurKeys'],
  tipur_web_discard_input: function () {
    TipurKeys.queue = [];
  },

  tipur_web_wait__deps: ['$TipurKeys', '$TipurWaits', '$Asyncify'],
  tipur_web_wait: function (deadlineMs, forInput) {
    return Asyncify.handleSleep(function (wakeUp) {
      if (forInput && TipurKeys.pending()) {
        wakeUp();
        return;
      }
      TipurWaits.wait(wakeUp, deadlineMs, forInput !== 0);
    });
  },

  tipur_web_transcript_wanted__deps: ['$TipurTranscript'],
  tipur_web_transcript_wanted: function () {
    var log = TipurTranscript.log;
    return log !== null && log['wanted']() ? 1 : 0;
  },

  // The text, and the language of each of its lines: 'en' for the lines in
  // English in every language of the game, null for the game's own.
  tipur_web_transcript__deps: ['$TipurTranscript'],
  tipur_web_transcript: function (text, size, languages, count) {
    var log = TipurTranscript.log;
    if (log === null) return;
    var lines = [];
    for (var i = 0; i < count; i++) lines.push(HEAPU8[languages + i] === 1 ? 'en' : null);
    log['write'](TipurTranscript.decoder.decode(HEAPU8.subarray(text, text + size)), lines);
  },

  tipur_web_take_request__deps: ['$TipurTranscript', '$tipurTake'],
  tipur_web_take_request: function () {
    if (tipurTake(TipurTranscript, 'switched')) return 1;
    if (tipurTake(TipurTranscript, 'readAgain')) return 2;
    return 0;
  },

  tipur_web_now_ms: function () {
    return performance.now();
  },

  tipur_web_time_of_day: function (fields) {
    var now = new Date();
    HEAP32[fields >> 2] = now.getHours();
    HEAP32[(fields >> 2) + 1] = now.getMinutes();
    HEAP32[(fields >> 2) + 2] = now.getSeconds();
    HEAP32[(fields >> 2) + 3] = Math.floor(now.getMilliseconds() / 10);
  },

  tipur_web_end__deps: ['$TipurWeb', '$TipurTone'],
  tipur_web_end: function (code) {
    TipurWeb.stop();
    TipurTone.release();
    // The last bytes written reach the screen first.
    Module['terminal'].write('', function () {
      Module['onGameEnd'](code);
    });
  },
});
