// The browser edition's tone (web_platform.cpp's set_tone): the PC speaker's
// square wave of 1193181 / divisor Hz, played through the page's audio graph
// as the native square synthesizer plays it (src/platform/sound/): the same
// divisors sound, at the same peak level, with the same fade at each end,
// and the audio stops after the same second of silence. Part of the run that
// library_tipur.js starts (the module fields `audioContext` and
// `audioOutput`, and the facts it takes its constants from).

mergeInto(LibraryManager.library, {
  $TipurTone: {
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

    // The page's audio context (or null) runs from the gesture on: the
    // silence a run starts with suspends it after a second, as any other
    // silence does.
    start: function (facts, context) {
      TipurTone.timerClockHz = facts.timerClockHz;
      TipurTone.peak = facts.tonePeak;
      TipurTone.rampSeconds = facts.toneRampSeconds;
      TipurTone.highestFrequencyOfRate = facts.highestFrequencyOfRate;
      TipurTone.idleMs = facts.audioIdleMs;
      if (context) TipurTone.suspendWhenIdle(context);
    },

    set: function (divisor) {
      TipurTone.wanted = divisor;
      if (divisor !== 0) {
        TipurTone.apply();
        return;
      }
      if (TipurTone.applyPending) return;
      TipurTone.applyPending = true;
      queueMicrotask(function () {
        TipurTone.applyPending = false;
        TipurTone.apply();
      });
    },

    // The frequency a divisor sounds, when the context's rate can carry it:
    // the native synthesizer's limit, so both editions sound the same divisors.
    playableHz: function (context, divisor) {
      if (divisor === 0) return 0;
      var hz = TipurTone.timerClockHz / divisor;
      return hz <= context.sampleRate * TipurTone.highestFrequencyOfRate ? hz : 0;
    },

    // Brings the audio graph to the wanted divisor.
    apply: function () {
      var context = Module['audioContext'];
      var divisor = TipurTone.wanted;
      if (!context || divisor === TipurTone.applied) return;
      var was = TipurTone.playableHz(context, TipurTone.applied);
      var hz = TipurTone.playableHz(context, divisor);
      TipurTone.applied = divisor;
      if (hz === 0) {
        if (was !== 0) TipurTone.fade(context, 0);
        TipurTone.suspendWhenIdle(context);
        return;
      }
      if (TipurTone.idleTimer !== null) clearTimeout(TipurTone.idleTimer);
      TipurTone.idleTimer = null;
      // A context that cannot resume stays silent; the game goes on.
      if (context.state === 'suspended') TipurTone.settle(context.resume());
      if (TipurTone.oscillator === null) {
        TipurTone.oscillator = context.createOscillator();
        TipurTone.oscillator.type = 'square';
        TipurTone.gain = context.createGain();
        TipurTone.gain.gain.value = 0;
        TipurTone.oscillator.connect(TipurTone.gain);
        TipurTone.gain.connect(Module['audioOutput'] || context.destination);
        TipurTone.oscillator.start();
      }
      // The new pitch from the phase reached: no gap and no jump.
      TipurTone.oscillator.frequency.setValueAtTime(hz, context.currentTime);
      if (was === 0) TipurTone.fade(context, TipurTone.peak);
    },

    // A raised-cosine fade from the level now to `target`, as the native
    // synthesizer's: its slope is zero at both ends, so no click is heard.
    fade: function (context, target) {
      var param = TipurTone.gain.gain;
      var t = context.currentTime;
      var from = param.value;
      var steps = 32;
      var curve = new Float32Array(steps + 1);
      for (var k = 0; k <= steps; k++) {
        curve[k] = from + (target - from) * (0.5 - 0.5 * Math.cos((Math.PI * k) / steps));
      }
      param.cancelScheduledValues(t);
      param.setValueCurveAtTime(curve, t, TipurTone.rampSeconds);
    },

    // After a second of silence (the native device's idle close) the context
    // stops, so an idle game costs the audio thread nothing; the next tone
    // starts it again. A context still starting (Firefox's can take most of
    // that second) is stopped too, or it would run for good once started.
    suspendWhenIdle: function (context) {
      if (TipurTone.idleTimer !== null) clearTimeout(TipurTone.idleTimer);
      TipurTone.idleTimer = setTimeout(function () {
        TipurTone.idleTimer = null;
        if (TipurTone.playableHz(context, TipurTone.applied) === 0 && context.state !== 'closed') {
          TipurTone.settle(context.suspend());
        }
      }, TipurTone.idleMs);
    },

    // Takes the outcome of an audio context's promise, whatever it is.
    settle: function (promise) {
      if (promise && promise.catch) promise.catch(function () {});
    },

    // Lets a sounding tone fade out and takes the nodes down afterwards.
    release: function () {
      TipurTone.wanted = 0;
      TipurTone.apply();
      var oscillator = TipurTone.oscillator;
      var gain = TipurTone.gain;
      TipurTone.oscillator = null;
      TipurTone.gain = null;
      if (oscillator === null) return;
      setTimeout(function () {
        oscillator.stop();
        oscillator.disconnect();
        gain.disconnect();
      }, 100);
    },
  },

  tipur_web_set_tone__deps: ['$TipurTone'],
  tipur_web_set_tone: function (divisor) {
    TipurTone.set(divisor);
  },
});
