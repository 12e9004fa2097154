// The JavaScript half of the browser edition's platform (web_platform.cpp).
//
// The page creates one module instance a run and hands it, as module fields,
// `terminal` (an xterm.js Terminal), `audioContext` (a running AudioContext or
// null), `audioOutput` (the node tones go to; the context's destination when
// absent), `facts` (what the C++ side defines, from the build's facts.js),
// `onGameEnd(code)` and `transcript`: the page's log for the console's
// transcript of the screen, or null (see start). This file keeps the run's
// input queue and break flag, suspends the program in its waits, drives the
// tone and hands the transcript on.

mergeInto(LibraryManager.library, {
  $TipurWeb__deps: ['$callUserCallback'],
  $TipurWeb__postset: 'TipurWeb.start();',
  $TipurWeb: {
    // Input bytes typed and not yet read, oldest first. At most a terminal's
    // input buffer holds (the kernel's line discipline keeps 4096 bytes):
    // bytes beyond it are dropped, as a full buffer drops them, while Ctrl-C
    // still breaks. A line of the game's editor takes at most 128 bytes, so
    // a full queue holds thirty-two answers typed ahead, and a paste cannot
    // grow it without end.
    queue: [],
    queueLimit: 4096,
    breakFlag: false,
    // What the page asked of the program, told at its next wait: its screen
    // reader switch flipped, "Read the screen" was pressed.
    switched: false,
    readAgain: false,
    transcript: null,
    // The suspended program's wait: {wakeUp, forInput, timer}, or null.
    waiter: null,
    inputListener: null,
    visibilityListener: null,
    encoder: null,
    decoder: null,

    // Starts a run. Takes the terminal's input: every Ctrl-C (byte 3) sets the
    // break flag, as the terminal's interrupt character does; all else queues
    // in order. The page's audio context runs from the gesture on: the silence
    // a run starts with suspends it after a second, as any other silence does.
    start: function () {
      var facts = Module['facts'];
      TipurWeb.timerClockHz = facts.timerClockHz;
      TipurWeb.peak = facts.tonePeak;
      TipurWeb.rampSeconds = facts.toneRampSeconds;
      TipurWeb.highestFrequencyOfRate = facts.highestFrequencyOfRate;
      TipurWeb.idleMs = facts.audioIdleMs;
      if (Module['audioContext']) TipurWeb.suspendWhenIdle(Module['audioContext']);
      // How many typed bytes wait to be read, for anyone who looks at a run.
      Module['pendingInput'] = function () {
        return TipurWeb.queue.length;
      };
      TipurWeb.encoder = new TextEncoder();
      TipurWeb.decoder = new TextDecoder();
      // The page's log: { wanted(), write(text, languages), attach(ask) }.
      // ask('switch') when its switch flips, ask('read') when "Read the
      // screen" is pressed: each ends the wait under way, where the console
      // asks again whether the transcript is wanted (and, turned on, gives
      // the whole screen at once), or gives the whole screen again.
      TipurWeb.transcript = Module['transcript'] || null;
      if (TipurWeb.transcript !== null) {
        TipurWeb.transcript['attach'](function (what) {
          if (what === 'read') TipurWeb.readAgain = true;
          else TipurWeb.switched = true;
          var waiter = TipurWeb.waiter;
          if (waiter !== null) {
            Promise.resolve().then(function () {
              TipurWeb.wake(waiter);
            });
          }
        });
      }
      TipurWeb.softKeyboard = typeof matchMedia === 'function' && matchMedia('(any-pointer: coarse)').matches;
      TipurWeb.inputListener = Module['terminal'].onData(function (data) {
        var bytes = TipurWeb.encoder.encode(data);
        var queue = TipurWeb.queue;
        for (var i = 0; i < bytes.length; i++) {
          if (bytes[i] === 3) {
            TipurWeb.breakFlag = true;
          } else if (queue.length < TipurWeb.queueLimit) {
            queue.push(bytes[i]);
          }
        }
        var waiter = TipurWeb.waiter;
        if (waiter !== null && waiter.forInput) {
          // After the input event's own handling, not inside it.
          Promise.resolve().then(function () {
            TipurWeb.wake(waiter);
          });
        }
      });
      // A hidden tab's timers may fire late; shown again, a wait looks at the
      // clock at once (and waits on for what is left of it).
      TipurWeb.visibilityListener = function () {
        var waiter = TipurWeb.waiter;
        if (document.visibilityState === 'visible' && waiter !== null && waiter.timer !== null) {
          TipurWeb.wake(waiter);
        }
      };
      document.addEventListener('visibilitychange', TipurWeb.visibilityListener);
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
      if (!field || TipurWeb.softKeyboard) return;
      if (field.readOnly !== on) field.readOnly = on;
    },
    softKeyboard: false,

    // Resumes the program from `waiter`, if it is still the one waiting.
    wake: function (waiter) {
      if (TipurWeb.waiter !== waiter) return;
      TipurWeb.waiter = null;
      if (waiter.timer !== null) TipurWeb.cancel(waiter.timer);
      // callUserCallback takes the unwinding of the program's end quietly.
      callUserCallback(function () {
        waiter.wakeUp();
      });
    },

    stop: function () {
      if (TipurWeb.inputListener !== null) TipurWeb.inputListener.dispose();
      TipurWeb.inputListener = null;
      if (TipurWeb.visibilityListener !== null) {
        document.removeEventListener('visibilitychange', TipurWeb.visibilityListener);
      }
      TipurWeb.visibilityListener = null;
      if (TipurWeb.waiter !== null && TipurWeb.waiter.timer !== null) TipurWeb.cancel(TipurWeb.waiter.timer);
      TipurWeb.waiter = null;
      TipurWeb.still(false);
      TipurWeb.queue = [];
      if (TipurWeb.transcript !== null) TipurWeb.transcript['attach'](null);
      TipurWeb.transcript = null;
      TipurWeb.switched = false;
      TipurWeb.readAgain = false;
    },

    // --- The tone ---
    // An on or a new pitch is played at once. An off is held: the rule and
    // its reason are stated once, in src/platform/sound/square_synth.hpp
    // ("the held off"). The native synthesizer holds an off for one block;
    // here the block is the program's turn: an off waits for the end of it,
    // so that an off followed at once by an on (the signal's repetition
    // boundary) is only a change of pitch.
    wanted: 0,
    applied: 0,
    applyPending: false,
    oscillator: null,
    gain: null,
    idleTimer: null,
    // The native square synthesizer's timer clock, peak level, fade and
    // highest frequency (a fraction of the rate), and how long the native
    // sound device stays open in silence: from the facts at start.
    timerClockHz: 0,
    peak: 0,
    rampSeconds: 0,
    highestFrequencyOfRate: 0,
    idleMs: 0,

    setTone: function (divisor) {
      TipurWeb.wanted = divisor;
      if (divisor !== 0) {
        TipurWeb.applyTone();
        return;
      }
      if (TipurWeb.applyPending) return;
      TipurWeb.applyPending = true;
      queueMicrotask(function () {
        TipurWeb.applyPending = false;
        TipurWeb.applyTone();
      });
    },

    // The frequency a divisor sounds, when the context's rate can carry it:
    // the native synthesizer's limit, so both editions sound the same divisors.
    playableHz: function (context, divisor) {
      if (divisor === 0) return 0;
      var hz = TipurWeb.timerClockHz / divisor;
      return hz <= context.sampleRate * TipurWeb.highestFrequencyOfRate ? hz : 0;
    },

    // Brings the audio graph to the wanted divisor.
    applyTone: function () {
      var context = Module['audioContext'];
      var divisor = TipurWeb.wanted;
      if (!context || divisor === TipurWeb.applied) return;
      var was = TipurWeb.playableHz(context, TipurWeb.applied);
      var hz = TipurWeb.playableHz(context, divisor);
      TipurWeb.applied = divisor;
      if (hz === 0) {
        if (was !== 0) TipurWeb.fade(context, 0);
        TipurWeb.suspendWhenIdle(context);
        return;
      }
      if (TipurWeb.idleTimer !== null) clearTimeout(TipurWeb.idleTimer);
      TipurWeb.idleTimer = null;
      // A context that cannot resume stays silent; the game goes on.
      if (context.state === 'suspended') TipurWeb.settle(context.resume());
      if (TipurWeb.oscillator === null) {
        TipurWeb.oscillator = context.createOscillator();
        TipurWeb.oscillator.type = 'square';
        TipurWeb.gain = context.createGain();
        TipurWeb.gain.gain.value = 0;
        TipurWeb.oscillator.connect(TipurWeb.gain);
        TipurWeb.gain.connect(Module['audioOutput'] || context.destination);
        TipurWeb.oscillator.start();
      }
      // The new pitch from the phase reached: no gap and no jump.
      TipurWeb.oscillator.frequency.setValueAtTime(hz, context.currentTime);
      if (was === 0) TipurWeb.fade(context, TipurWeb.peak);
    },

    // A raised-cosine fade from the level now to `target`, as the native
    // synthesizer's: its slope is zero at both ends, so no click is heard.
    fade: function (context, target) {
      var param = TipurWeb.gain.gain;
      var t = context.currentTime;
      var from = param.value;
      var steps = 32;
      var curve = new Float32Array(steps + 1);
      for (var k = 0; k <= steps; k++) {
        curve[k] = from + (target - from) * (0.5 - 0.5 * Math.cos((Math.PI * k) / steps));
      }
      param.cancelScheduledValues(t);
      param.setValueCurveAtTime(curve, t, TipurWeb.rampSeconds);
    },

    // After a second of silence (the native device's idle close) the context stops, so an idle game costs
    // the audio thread nothing; the next tone starts it again. A context
    // still starting (Firefox's can take most of that second) is stopped
    // too, or it would run for good once started.
    suspendWhenIdle: function (context) {
      if (TipurWeb.idleTimer !== null) clearTimeout(TipurWeb.idleTimer);
      TipurWeb.idleTimer = setTimeout(function () {
        TipurWeb.idleTimer = null;
        if (TipurWeb.playableHz(context, TipurWeb.applied) === 0 && context.state !== 'closed') {
          TipurWeb.settle(context.suspend());
        }
      }, TipurWeb.idleMs);
    },

    // Takes the outcome of an audio context's promise, whatever it is.
    settle: function (promise) {
      if (promise && promise.catch) promise.catch(function () {});
    },

    // Lets a sounding tone fade out and takes the nodes down afterwards.
    releaseTone: function () {
      TipurWeb.wanted = 0;
      TipurWeb.applyTone();
      var oscillator = TipurWeb.oscillator;
      var gain = TipurWeb.gain;
      TipurWeb.oscillator = null;
      TipurWeb.gain = null;
      if (oscillator === null) return;
      setTimeout(function () {
        oscillator.stop();
        oscillator.disconnect();
        gain.disconnect();
      }, 100);
    },
  },

  tipur_web_write__deps: ['$TipurWeb'],
  tipur_web_write: function (bytes, size) {
    // xterm.js parses later: it gets a copy, not a view of the heap.
    Module['terminal'].write(HEAPU8.slice(bytes, bytes + size));
  },

  tipur_web_read__deps: ['$TipurWeb'],
  tipur_web_read: function (buffer, capacity) {
    TipurWeb.still(false);
    var queue = TipurWeb.queue;
    var n = Math.min(capacity, queue.length);
    for (var i = 0; i < n; i++) HEAPU8[buffer + i] = queue[i];
    queue.splice(0, n);
    return n;
  },

  tipur_web_break_pending__deps: ['$TipurWeb'],
  tipur_web_break_pending: function () {
    return TipurWeb.breakFlag ? 1 : 0;
  },

  tipur_web_take_break__deps: ['$TipurWeb'],
  tipur_web_take_break: function () {
    var was = TipurWeb.breakFlag;
    TipurWeb.breakFlag = false;
    return was ? 1 : 0;
  },

  tipur_web_discard_input__deps: ['$TipurWeb'],
  tipur_web_discard_input: function () {
    TipurWeb.queue = [];
  },

  tipur_web_wait__deps: ['$TipurWeb', '$Asyncify'],
  tipur_web_wait: function (deadlineMs, forInput) {
    return Asyncify.handleSleep(function (wakeUp) {
      if (forInput && (TipurWeb.queue.length > 0 || TipurWeb.breakFlag)) {
        wakeUp();
        return;
      }
      var waiter = { wakeUp: wakeUp, forInput: forInput !== 0, timer: null };
      TipurWeb.waiter = waiter;
      if (!waiter.forInput) TipurWeb.still(true);
      if (deadlineMs >= 0) {
        // Delays count whole milliseconds and cut a fraction off: rounded
        // up, the wait does not end before the deadline. Should the clock
        // still read a little early, the caller waits once more, 1 ms.
        waiter.timer = TipurWeb.after(Math.max(0, Math.ceil(deadlineMs - performance.now())), function () {
          TipurWeb.wake(waiter);
        });
      }
    });
  },

  tipur_web_transcript_wanted__deps: ['$TipurWeb'],
  tipur_web_transcript_wanted: function () {
    var transcript = TipurWeb.transcript;
    return transcript !== null && transcript['wanted']() ? 1 : 0;
  },

  // The text, and the language of each of its lines: 'en' for the lines in
  // English in every language of the game, null for the game's own.
  tipur_web_transcript__deps: ['$TipurWeb'],
  tipur_web_transcript: function (text, size, languages, count) {
    if (TipurWeb.transcript === null) return;
    var lines = [];
    for (var i = 0; i < count; i++) lines.push(HEAPU8[languages + i] === 1 ? 'en' : null);
    TipurWeb.transcript['write'](TipurWeb.decoder.decode(HEAPU8.subarray(text, text + size)), lines);
  },

  tipur_web_take_request__deps: ['$TipurWeb'],
  tipur_web_take_request: function () {
    if (TipurWeb.switched) {
      TipurWeb.switched = false;
      return 1;
    }
    if (TipurWeb.readAgain) {
      TipurWeb.readAgain = false;
      return 2;
    }
    return 0;
  },

  tipur_web_set_tone__deps: ['$TipurWeb'],
  tipur_web_set_tone: function (divisor) {
    TipurWeb.setTone(divisor);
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

  tipur_web_end__deps: ['$TipurWeb'],
  tipur_web_end: function (code) {
    TipurWeb.stop();
    TipurWeb.releaseTone();
    // The last bytes written reach the screen first.
    Module['terminal'].write('', function () {
      Module['onGameEnd'](code);
    });
  },
});
