// Drives the built site in Debian's headless Chromium or Firefox ESR, found on
// PATH (never downloaded), over puppeteer-core: CDP for Chromium, WebDriver
// BiDi for Firefox.
//
// The API, for every test of tests/web/:
//
//   engine                    'chromium' or 'firefox': TIPUR_BROWSER, default chromium.
//   startServer(root?)        the site (build-web/site, or TIPUR_SITE) served
//                             compressed on a free loopback port, as tools/web --serve
//                             serves it: { url, requests (paths asked for), close() }.
//   launchBrowser({ engine?, touch?, firefoxPrefs? })
//                             a headless browser on a fresh profile: { engine, browser
//                             (puppeteer's), touch, close() }. Firefox emulates touch for
//                             the whole browser only: `touch: true` makes its pointer
//                             coarse and turns on touch events (Chromium emulates
//                             touch per page, by the viewport). `firefoxPrefs`: more of
//                             Firefox's preferences (what Chromium emulates per page,
//                             such as forced colours, Firefox has only as these).
//   GamePage.open(browser, url, options)
//                             a new tab on `url`, waiting for the start gate. Options:
//       viewport              { width, height, deviceScaleFactor, isMobile, hasTouch }
//                             (default 1280 x 800). Chromium emulates all five; Firefox
//                             width, height and deviceScaleFactor per page, touch only
//                             as the browser's `touch`, isMobile not at all.
//       clock                 'fake' (default): the page's clock stands still until the
//                             test advances it (below); 'real': the browser's own.
//       beforeLoad            a function (or a list) run in the page before its scripts.
//       waitFor               a function run in the page that says the page is ready
//                             (default: the gate reads "Click..." or "Tap..." and the
//                             terminal is open); null: do not wait.
//       allowErrors           regular expressions of error messages the test expects.
//   game.page                 puppeteer's Page, for anything else.
//   game.advance(ms)          lets `ms` of page time pass: every timer due in it fires, in
//                             order, each in its own task; when nothing else is due the
//                             clock jumps to the next timer, so a three-minute pause costs
//                             moments. Timers already due run even while the clock stands.
//   game.until(check, what, { limitMs, stepMs })
//                             advances in steps until check(await game.screen()) holds.
//   game.advanceUntil(pageCheck, what, { limitMs, stepMs })
//                             advances in steps until pageCheck(), run in the page, holds.
//   game.advanceAnimations(ms) moves the page's CSS animations (on the browser's clock) on by `ms`.
//   game.now()                the page's clock (performance.now()).
//   game.screen()             { text[row], fg[row][col], bg[row][col] (PC colours, -1 for
//                             a default or true colour), cursor [col, row] (1-based) }.
//   game.start()              clicks the start gate.
//   game.click(selector), game.tap(selector)
//                             a mouse click, a touch tap in the middle of an element.
//   game.type(text), game.press(key), game.ctrlC()
//                             keys as the keyboard sends them to the focused element.
//   game.boxes(selectors)     { selector: { x, y, width, height } in CSS px, or null }.
//   game.viewport()           { width, height, scrollWidth, scrollHeight, dpr }.
//   game.setOffline(bool)     the network off or on for the page (both engines).
//   game.reload()             reloads and waits for `waitFor` again.
//   game.endText()            the exit code line under the terminal, or null.
//   game.audioLog()           every change made to an oscillator's frequency or a gain.
//   game.requests             every URL the page asked for.
//   game.problems             what went wrong in the page so far (below);
//   game.unexpectedProblems() those no allowErrors pattern matches.
//   game.allowErrors(regex)   one more expected error message.
//   game.close()
//   row(screen, r)            row r (1-based) without its trailing blanks.
//
// Every page records its uncaught errors, unhandled rejections, console errors
// and Content Security Policy violations (securitypolicyviolation events). In a
// test file (run by node --test, or a *.test.mjs run directly) every test fails
// after its end if any page it opened recorded one that it did not allow.
//
// The fake clock stands in for performance.now, Date, setTimeout, setInterval
// and their clears, and scheduler.postTask (with its delay and abort signal),
// which the game's waits use. requestAnimationFrame and requestIdleCallback
// stay real (xterm.js draws with them; the tests read its buffer), and so does
// the audio clock (AudioContext.currentTime): tests read the tone from the
// page's calls into the audio graph, stamped with the page's clock, and wait
// in real time for an audio context's suspend or resume to complete. What
// xterm.js itself delays with a timer (its debounced resize, the screen
// reader's rows) waits for the clock too: advance a little to see it. The
// page's service worker keeps the real clock (no page script runs there).
import { spawn } from 'node:child_process';
import { chownSync, existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { afterEach } from 'node:test';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';
import { serveSite } from '../../tools/site-server.mjs';

export const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const siteDir = process.env.TIPUR_SITE ?? join(repoRoot, 'build-web/site');
export const engines = ['chromium', 'firefox'];
export const engine = process.env.TIPUR_BROWSER ?? 'chromium';
if (!engines.includes(engine)) throw new Error(`TIPUR_BROWSER is ${engine}; it can be ${engines.join(' or ')}`);

// Above any wait a test makes: a long advance is one call into the page.
const kProtocolTimeoutMs = 600000;

// The PC colour of each xterm.js palette index: the renderer sends PC colours
// in the ANSI order (PC 1 blue is ANSI 4, PC 4 red is ANSI 1, ...).
const kPcOfAnsi = [0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15];

// Serves the site folder, and nothing outside it, on a free loopback port.
// Every request's path is recorded, so a test can see what the page loaded.
export async function startServer(root = siteDir) {
  const requests = [];
  const site = await serveSite({ root, onRequest: (request, path) => requests.push(path) });
  return { url: site.url, requests, close: site.close };
}

// The first of `names` on PATH.
function findProgram(names, debianPackage) {
  for (const dir of (process.env.PATH ?? '').split(':')) {
    for (const name of names) {
      const candidate = join(dir, name);
      if (existsSync(candidate)) return candidate;
    }
  }
  throw new Error(`${names[0]} is not on PATH (Debian package "${debianPackage}")`);
}

// The browser's program: TIPUR_CHROMIUM or TIPUR_FIREFOX, or the one on PATH.
function findBrowser(which) {
  const setting = process.env[which === 'chromium' ? 'TIPUR_CHROMIUM' : 'TIPUR_FIREFOX'];
  if (setting) return setting;
  return which === 'chromium'
    ? findProgram(['chromium', 'chromium-browser'], 'chromium')
    : findProgram(['firefox-esr', 'firefox'], 'firefox-esr');
}

// Starts headless Chromium with a fresh profile and connects to it over CDP.
async function launchChromium(profile) {
  const args = [
    '--headless',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--mute-audio',
    `--user-data-dir=${profile}`,
    '--remote-debugging-port=0',
    'about:blank',
  ];
  // The sandbox cannot start as root; anyone else keeps it.
  if (process.getuid?.() === 0) args.unshift('--no-sandbox');
  // In a process group of its own, so that closing ends its helpers too.
  const child = spawn(findBrowser('chromium'), args, { stdio: ['ignore', 'ignore', 'pipe'], detached: true });
  // Should this process end without closing it, the browser ends too.
  const orphaned = () => {
    try {
      process.kill(-child.pid, 'SIGKILL');
    } catch {
      // already gone
    }
  };
  process.once('exit', orphaned);
  const endpoint = await new Promise((found, failed) => {
    let log = '';
    const timer = setTimeout(() => failed(new Error(`chromium did not start:\n${log}`)), 30000);
    child.stderr.on('data', (chunk) => {
      log += chunk;
      const match = log.match(/DevTools listening on (ws:\S+)/);
      if (match) {
        clearTimeout(timer);
        found(match[1]);
      }
    });
    child.on('exit', (code) => failed(new Error(`chromium ended (${code}):\n${log}`)));
  });
  const browser = await puppeteer.connect({
    browserWSEndpoint: endpoint,
    defaultViewport: null,
    protocolTimeout: kProtocolTimeoutMs,
  });
  return {
    browser,
    async end() {
      process.removeListener('exit', orphaned);
      await browser.close().catch(() => {});
      if (child.exitCode === null) {
        const ended = new Promise((done) => child.once('exit', done));
        child.kill('SIGKILL');
        await ended;
      }
      try {
        process.kill(-child.pid, 'SIGKILL');
      } catch {
        // the group has already gone
      }
    },
  };
}

// A PulseAudio server with a null sink, in `dir`, as an ordinary user (as
// root: nobody; the server refuses root outside its system mode). Firefox's
// audio contexts never start without a sound device; Chromium's run on a
// fake one by themselves.
async function startSoundServer(dir) {
  const program = findProgram(['pulseaudio'], 'pulseaudio');
  const socket = join(dir, 'native');
  const user = process.getuid?.() === 0 ? { uid: 65534, gid: 65534 } : {};
  if (user.uid !== undefined) chownSync(dir, user.uid, user.gid);
  const child = spawn(
    program,
    [
      '-n',
      '--daemonize=no',
      '--exit-idle-time=-1',
      '--realtime=no',
      '--high-priority=no',
      '--use-pid-file=no',
      '-L',
      'module-null-sink sink_name=null',
      '-L',
      `module-native-protocol-unix auth-anonymous=1 socket=${socket}`,
    ],
    { env: { HOME: dir, XDG_RUNTIME_DIR: dir, PATH: process.env.PATH ?? '' }, stdio: 'ignore', ...user },
  );
  for (const limit = Date.now() + 10000; !existsSync(socket);) {
    if (Date.now() > limit || child.exitCode !== null) throw new Error('pulseaudio did not start');
    await new Promise((wait) => setTimeout(wait, 20));
  }
  return {
    server: `unix:${socket}`,
    async end() {
      if (child.exitCode !== null) return;
      const ended = new Promise((done) => child.once('exit', done));
      child.kill('SIGTERM');
      await ended;
    },
  };
}

// Starts headless Firefox ESR with a fresh profile, over WebDriver BiDi.
async function launchFirefox(profile, touch, extraPrefs) {
  const prefs = {
    // Quiet: no update checks, telemetry or other traffic of its own.
    'app.update.enabled': false,
    'browser.shell.checkDefaultBrowser': false,
    'datareporting.policy.dataSubmissionEnabled': false,
    'toolkit.telemetry.enabled': false,
    'network.captive-portal-service.enabled': false,
    'network.connectivity-service.enabled': false,
    'browser.safebrowsing.malware.enabled': false,
    'browser.safebrowsing.phishing.enabled': false,
    'extensions.update.enabled': false,
    'browser.region.update.enabled': false,
    'media.volume_scale': '0.0',
  };
  if (touch) {
    Object.assign(prefs, {
      // (pointer: coarse) and (hover: none), and touch events. (Its meta
      // viewport pref would stop puppeteer's setViewport from returning.)
      'ui.primaryPointerCapabilities': 1,
      'ui.allPointerCapabilities': 1,
      'dom.w3c_touch_events.enabled': 1,
    });
  }
  Object.assign(prefs, extraPrefs);
  const soundDir = mkdtempSync(join(tmpdir(), 'tipur-pulse-'));
  const sound = await startSoundServer(soundDir);
  const browser = await puppeteer.launch({
    env: { ...process.env, PULSE_SERVER: sound.server },
    browser: 'firefox',
    protocol: 'webDriverBiDi',
    executablePath: findBrowser('firefox'),
    headless: true,
    userDataDir: profile,
    extraPrefsFirefox: prefs,
    defaultViewport: null,
    protocolTimeout: kProtocolTimeoutMs,
  });
  return {
    browser,
    async end() {
      const child = browser.process();
      await browser.close().catch(() => {});
      if (child && child.exitCode === null) child.kill('SIGKILL');
      await sound.end();
      rmSync(soundDir, { recursive: true, force: true });
    },
  };
}

// A headless browser on a fresh profile, removed again by close().
export async function launchBrowser({ engine: which = engine, touch = false, firefoxPrefs = {} } = {}) {
  const profile = mkdtempSync(join(tmpdir(), `tipur-${which}-`));
  const launched =
    which === 'firefox' ? await launchFirefox(profile, touch, firefoxPrefs) : await launchChromium(profile);
  return {
    engine: which,
    browser: launched.browser,
    touch,
    async close() {
      await launched.end();
      rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    },
  };
}

// Installed in the page before its own scripts: the clock that stands still
// until the harness advances it (window.__tipurClock).
function installFakeClock() {
  const realNow = performance.now.bind(performance);
  const RealDate = Date;
  const start = realNow();
  const startEpoch = RealDate.now();
  let now = start;
  const timers = new Map();
  let nextId = 1;
  let order = 0;

  const earliest = () => {
    let best = null;
    for (const timer of timers.values()) {
      if (best === null || timer.at < best.at || (timer.at === best.at && timer.order < best.order)) best = timer;
    }
    return best;
  };
  // Due timers fire one per task, as a browser's do: the microtasks one
  // leaves run before the next fires.
  const pump = new MessageChannel();
  let pumping = false;
  const kick = () => {
    const next = earliest();
    if (!pumping && next !== null && next.at <= now) {
      pumping = true;
      pump.port2.postMessage(0);
    }
  };
  pump.port1.onmessage = () => {
    pumping = false;
    const timer = earliest();
    if (timer !== null && timer.at <= now) {
      if (timer.interval === null) {
        timers.delete(timer.id);
      } else {
        timer.at += timer.interval;
        timer.order = order++;
      }
      try {
        timer.callback(...timer.args);
      } catch (error) {
        reportError(error); // as an uncaught error in a timer is reported
      }
    }
    kick();
  };
  const add = (callback, delay, args, repeat) => {
    const ms = Math.max(0, Number(delay) || 0);
    const id = nextId++;
    const run = typeof callback === 'function' ? callback : () => (0, eval)(String(callback));
    timers.set(id, {
      id,
      at: now + ms,
      order: order++,
      callback: run,
      args,
      interval: repeat ? Math.max(1, ms) : null,
    });
    kick();
    return id;
  };
  const clear = (id) => {
    timers.delete(id);
  };
  // A task of its own, later than every task already queued.
  const tick = new MessageChannel();
  const ticks = [];
  tick.port1.onmessage = () => ticks.shift()();
  const nextTask = () =>
    new Promise((done) => {
      ticks.push(done);
      tick.port2.postMessage(0);
    });
  const settle = async () => {
    do await nextTask();
    while (pumping);
  };

  window.setTimeout = (callback, delay, ...args) => add(callback, delay, args, false);
  window.setInterval = (callback, delay, ...args) => add(callback, delay, args, true);
  window.clearTimeout = clear;
  window.clearInterval = clear;
  performance.now = () => now;
  const epoch = () => Math.floor(startEpoch + (now - start));
  function FakeDate(...args) {
    if (!new.target) return new RealDate(epoch()).toString();
    const date = args.length === 0 ? new RealDate(epoch()) : new RealDate(...args);
    Object.setPrototypeOf(date, new.target.prototype);
    return date;
  }
  FakeDate.prototype = RealDate.prototype;
  FakeDate.now = epoch;
  FakeDate.parse = RealDate.parse;
  FakeDate.UTC = RealDate.UTC;
  window.Date = FakeDate;
  if (typeof scheduler !== 'undefined' && scheduler.postTask) {
    scheduler.postTask = (callback, { delay = 0, signal } = {}) =>
      new Promise((resolve, reject) => {
        if (signal?.aborted) {
          reject(signal.reason);
          return;
        }
        const abort = () => {
          clear(id);
          reject(signal.reason);
        };
        const id = add(
          () => {
            signal?.removeEventListener('abort', abort);
            try {
              resolve(callback());
            } catch (error) {
              reject(error);
            }
          },
          delay,
          [],
          false,
        );
        signal?.addEventListener('abort', abort, { once: true });
      });
  }

  window.__tipurClock = {
    now: () => now,
    pending: () => timers.size,
    // Lets `ms` pass: each due timer fires; with nothing else to run, the
    // clock jumps to the next timer, up to the end.
    async advance(ms) {
      const end = now + ms;
      for (;;) {
        await settle();
        const next = earliest();
        if (next === null || next.at > end) break;
        now = Math.max(now, next.at);
        kick();
      }
      now = Math.max(now, end);
      kick();
      await settle();
      return now;
    },
  };
}

// Installed in the page before its own scripts: reports what goes wrong in
// the page as console errors, which the harness records. A policy violation
// is not an error a script sees, and neither engine's driver reports one.
function reportProblems() {
  const console = window.console;
  const error = console.error.bind(console);
  document.addEventListener(
    'securitypolicyviolation',
    (event) => {
      error(
        `tipur-harness: Content Security Policy violation: ${event.violatedDirective} ` +
          `blocked ${event.blockedURI || '(inline)'} at ${event.sourceFile}:${event.lineNumber}`,
      );
    },
    true,
  );
  window.addEventListener('unhandledrejection', (event) => {
    error(`tipur-harness: unhandled rejection: ${event.reason?.stack ?? event.reason}`);
  });
}

// Installed in the page before its own scripts: records every change the page
// makes to an oscillator's frequency or a gain, with the page's clock.
function recordAudioGraph() {
  const log = [];
  const kinds = new WeakMap();
  window.__audioLog = log;
  if (typeof AudioContext === 'undefined') return;
  const oscillator = AudioContext.prototype.createOscillator;
  AudioContext.prototype.createOscillator = function () {
    const node = oscillator.call(this);
    kinds.set(node.frequency, 'frequency');
    return node;
  };
  const gain = AudioContext.prototype.createGain;
  AudioContext.prototype.createGain = function () {
    const node = gain.call(this);
    kinds.set(node.gain, 'gain');
    return node;
  };
  const wrap = (name, describe) => {
    const original = AudioParam.prototype[name];
    AudioParam.prototype[name] = function (...args) {
      log.push({ at: performance.now(), param: kinds.get(this) ?? 'other', method: name, ...describe(args) });
      return original.apply(this, args);
    };
  };
  // `when` is the time on the audio clock the change was scheduled for.
  wrap('setValueAtTime', ([value, when]) => ({ value, when }));
  wrap('linearRampToValueAtTime', ([value]) => ({ value }));
  wrap('exponentialRampToValueAtTime', ([value]) => ({ value }));
  wrap('setTargetAtTime', ([value]) => ({ value }));
  wrap('setValueCurveAtTime', ([curve, when, duration]) => ({
    value: curve[curve.length - 1],
    from: curve[0],
    when,
    duration,
  }));
  wrap('cancelScheduledValues', () => ({}));
  const valueSetter = Object.getOwnPropertyDescriptor(AudioParam.prototype, 'value').set;
  Object.defineProperty(AudioParam.prototype, 'value', {
    set(value) {
      log.push({ at: performance.now(), param: kinds.get(this) ?? 'other', method: 'value', value });
      valueSetter.call(this, value);
    },
    get: Object.getOwnPropertyDescriptor(AudioParam.prototype, 'value').get,
  });
}

// Run in the page: xterm.js's screen as one JSON string (WebDriver BiDi's
// serialisation of nested arrays, value by value, costs a tenth of a second
// here), after `stepMs` of page time at a time has passed until it differs
// from `known` (the string the caller saw last; by default the screen as the
// call begins) or `limitMs` have passed (0: at once). { screen, spent } (ms).
async function screenAfterChange(stepMs, limitMs, known = null) {
  const read = () => {
    const buffer = window.tipur.terminal.buffer.active;
    const rows = [];
    for (let y = 0; y < window.tipur.terminal.rows; y++) {
      const line = buffer.getLine(buffer.viewportY + y);
      const cells = [];
      for (let x = 0; x < window.tipur.terminal.cols; x++) {
        const cell = line.getCell(x);
        cells.push([
          cell.getChars() || ' ',
          cell.isFgPalette() ? cell.getFgColor() : -1,
          cell.isBgPalette() ? cell.getBgColor() : -1,
        ]);
      }
      rows.push(cells);
    }
    return JSON.stringify({ rows, cursor: [buffer.cursorX + 1, buffer.cursorY + 1] });
  };
  // Compared with what the caller saw last, not with the screen of now: a
  // write that xterm.js parsed between two calls is a change too.
  let screen = read();
  const before = known ?? screen;
  let spent = 0;
  while (spent < limitMs && screen === before) {
    await window.__tipurClock.advance(stepMs);
    spent += stepMs;
    screen = read();
  }
  return { screen, spent };
}

// The screen from screenAfterChange's string, in PC colours.
function screenOf(json) {
  const raw = JSON.parse(json);
  const pc = (index) => (index >= 0 && index < 16 ? kPcOfAnsi[index] : -1);
  return {
    text: raw.rows.map((cells) => cells.map((c) => c[0]).join('')),
    fg: raw.rows.map((cells) => cells.map((c) => pc(c[1]))),
    bg: raw.rows.map((cells) => cells.map((c) => pc(c[2]))),
    cursor: raw.cursor,
  };
}

// The gate shown, and the terminal behind it open (it opens just after).
const gateReady = () =>
  /^(Click|Tap) /.test(document.getElementById('gate')?.textContent ?? '') && Boolean(window.tipur?.terminal);

// Every page opened in this process, until a test's end has seen its problems
// and found it closed.
const openedPages = new Set();

// One page of the game, stopped at the start gate.
export class GamePage {
  static async open(
    browser,
    url,
    { viewport, clock = 'fake', beforeLoad, waitFor = gateReady, allowErrors = [], loaded = 'load' } = {},
  ) {
    if (!browser?.browser) throw new Error('GamePage.open takes what launchBrowser gives');
    if (browser.engine === 'firefox' && viewport?.hasTouch && !browser.touch) {
      throw new Error('Firefox emulates touch for the whole browser: launchBrowser({ touch: true })');
    }
    const page = await browser.browser.newPage();
    const game = new GamePage(page, browser.engine, waitFor);
    for (const pattern of allowErrors) game.allowErrors(pattern);
    openedPages.add(game);
    page.on('request', (request) => game.requests.push(request.url()));
    page.on('pageerror', (error) => game.problems.push(`uncaught: ${error?.stack ?? error}`));
    page.on('console', (message) => {
      if (message.type() === 'error') game.problems.push(`console error: ${message.text()}`);
    });
    await page.setViewport({ width: 1280, height: 800, ...viewport });
    await page.evaluateOnNewDocument(reportProblems);
    if (clock === 'fake') await page.evaluateOnNewDocument(installFakeClock);
    else if (clock !== 'real') throw new Error(`no clock "${clock}"`);
    await page.evaluateOnNewDocument(recordAudioGraph);
    for (const script of [beforeLoad ?? []].flat()) await page.evaluateOnNewDocument(script);
    game.fakeClock = clock === 'fake';
    await page.goto(url, { waitUntil: loaded });
    await game.#ready();
    return game;
  }

  constructor(page, engineName, waitFor) {
    this.page = page;
    this.engine = engineName;
    this.waitFor = waitFor;
    this.requests = []; // every URL the page asked for
    this.problems = [];
    this.allowed = [];
    this.checked = 0; // how many problems a test's end has seen
  }

  async #ready() {
    if (this.waitFor) await this.page.waitForFunction(this.waitFor, { polling: 'raf', timeout: 60000 });
  }

  allowErrors(pattern) {
    this.allowed.push(pattern);
  }

  // The problems no allowErrors pattern matches.
  unexpectedProblems() {
    return this.problems.filter((problem) => !this.allowed.some((pattern) => pattern.test(problem)));
  }

  // Lets `ms` of page time pass; the page runs at full speed meanwhile.
  async advance(ms) {
    if (!this.fakeClock) throw new Error('advance() needs the fake clock');
    await this.page.evaluate((span) => window.__tipurClock.advance(span), ms);
  }

  // CSS animations keep the browser's own clock: moves every one of the
  // page's on by `ms` of its time, as if that much had passed.
  async advanceAnimations(ms) {
    await this.page.evaluate((span) => {
      for (const animation of document.getAnimations()) animation.currentTime = (animation.currentTime ?? 0) + span;
    }, ms);
  }

  async now() {
    return this.page.evaluate(() => performance.now());
  }

  // Advances in steps until `check(screen)` holds; fails after `limitMs` of page time.
  // The steps are taken in the page, and the screen comes back only when a
  // step changed it: a check of the same screen would say the same.
  async until(check, what, { limitMs = 10000, stepMs = 50 } = {}) {
    let seen = (await this.page.evaluate(screenAfterChange, 0, 0)).screen;
    let screen = screenOf(seen);
    for (let spent = 0; !check(screen);) {
      if (spent >= limitMs) {
        throw new Error(`no ${what} within ${limitMs} ms of page time; the screen:\n${screen.text.join('\n')}`);
      }
      if (!this.fakeClock) throw new Error('until() needs the fake clock');
      const next = await this.page.evaluate(screenAfterChange, stepMs, limitMs - spent, seen);
      spent += next.spent;
      seen = next.screen;
      screen = screenOf(seen);
    }
    return screen;
  }

  // Advances `stepMs` at a time until `pageCheck` (a function run in the
  // page) holds, looking before each step and after the last, all in the
  // page; fails when it still does not after `limitMs` of page time.
  async advanceUntil(pageCheck, what, { limitMs = 10000, stepMs = 50 } = {}) {
    if (!this.fakeClock) throw new Error('advanceUntil() needs the fake clock');
    const check = await this.page.evaluateHandle(`(${pageCheck})`);
    try {
      const held = await this.page.evaluate(
        async (holds, step, limit) => {
          for (let spent = 0; !holds(); spent += step) {
            if (spent >= limit) return false;
            await window.__tipurClock.advance(step);
          }
          return true;
        },
        check,
        stepMs,
        limitMs,
      );
      if (!held) throw new Error(`no ${what} within ${limitMs} ms of page time`);
    } finally {
      await check.dispose();
    }
  }

  // The start gate's click: the user gesture that lets the audio start.
  async start() {
    await this.click('#gate');
  }

  async #centre(selector) {
    const element = await this.page.$(selector);
    if (element === null) throw new Error(`no element ${selector}`);
    const box = await element.boundingBox();
    await element.dispose();
    if (box === null) throw new Error(`${selector} is not shown`);
    return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  }

  // A mouse click in the middle of an element.
  async click(selector) {
    const { x, y } = await this.#centre(selector);
    await this.page.mouse.click(x, y);
  }

  // A touch tap in the middle of an element.
  async tap(selector) {
    const { x, y } = await this.#centre(selector);
    await this.page.touchscreen.tap(x, y);
  }

  // Typed keys, as the keyboard sends them to the focused element.
  async type(text) {
    await this.page.keyboard.type(text);
  }

  async press(key) {
    await this.page.keyboard.press(key);
  }

  // Ctrl-C, as a player types it in the page.
  async ctrlC() {
    await this.page.keyboard.down('Control');
    await this.page.keyboard.press('c');
    await this.page.keyboard.up('Control');
  }

  // Each element's box in CSS px (null for none, or one not laid out).
  async boxes(selectors) {
    return this.page.evaluate(
      (list) =>
        Object.fromEntries(
          list.map((selector) => {
            const element = document.querySelector(selector);
            if (element === null || element.getClientRects().length === 0) return [selector, null];
            const { x, y, width, height } = element.getBoundingClientRect();
            return [selector, { x, y, width, height }];
          }),
        ),
      [selectors].flat(),
    );
  }

  async viewport() {
    return this.page.evaluate(() => ({
      width: document.documentElement.clientWidth,
      height: document.documentElement.clientHeight,
      scrollWidth: document.documentElement.scrollWidth,
      scrollHeight: document.documentElement.scrollHeight,
      dpr: window.devicePixelRatio,
    }));
  }

  // The network off (true) or on again for this page.
  async setOffline(offline) {
    await this.page.setOfflineMode(offline);
  }

  async reload() {
    await this.page.reload({ waitUntil: 'load' });
    await this.#ready();
  }

  // What xterm.js shows: per row the text, the PC foreground and background
  // of every cell (-1 for a default or true colour), and the cursor (1-based).
  async screen() {
    return screenOf((await this.page.evaluate(screenAfterChange, 0, 0)).screen);
  }

  // The exit code line under the terminal, or null while the game runs (and
  // in the moment between the end bar shown and its status written).
  async endText() {
    return this.page.evaluate(() =>
      document.getElementById('end').hidden ? null : document.getElementById('exit-code').textContent || null,
    );
  }

  async audioLog() {
    return JSON.parse(await this.page.evaluate(() => JSON.stringify(window.__audioLog)));
  }

  async close() {
    if (!this.page.isClosed()) await this.page.close();
  }
}

// A row of the screen without its trailing blanks (1-based).
export function row(screen, r) {
  return screen.text[r - 1].replace(/ +$/, '');
}

// In a test file, every test answers for the problems of the pages it opened.
const inTestFile = process.env.NODE_TEST_CONTEXT !== undefined || /\.test\.[cm]?js$/.test(process.argv[1] ?? '');
if (inTestFile) {
  afterEach(() => {
    const found = [];
    for (const game of openedPages) {
      const fresh = game.problems.slice(game.checked);
      game.checked = game.problems.length;
      found.push(
        ...fresh
          .filter((problem) => !game.allowed.some((pattern) => pattern.test(problem)))
          .map((problem) => `${game.page.url()}: ${problem}`),
      );
      if (game.page.isClosed()) openedPages.delete(game);
    }
    if (found.length > 0) throw new Error(`the page reported problems:\n${found.join('\n')}`);
  });
}
