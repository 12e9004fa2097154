// Drives the built site in Debian's headless Chromium: a static server on
// 127.0.0.1, a browser with a fresh profile, the page under Chromium's virtual
// time (so the game's minute-long pauses cost no real time), typing into
// xterm.js and reading its buffer cell by cell.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, existsSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, extname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

export const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const siteDir = process.env.TIPUR_SITE ?? join(repoRoot, 'build-web/site');

// The PC colour of each xterm.js palette index: the renderer sends PC colours
// in the ANSI order (PC 1 blue is ANSI 4, PC 4 red is ANSI 1, ...).
const kPcOfAnsi = [0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15];

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.svg': 'image/svg+xml',
  '.webmanifest': 'application/manifest+json',
};

// Serves the site folder, and nothing outside it, on a free loopback port.
// Every request is recorded, so a test can see what the page loaded.
export async function startServer(root = siteDir) {
  const requests = [];
  const server = createServer((request, response) => {
    const path = new URL(request.url, 'http://127.0.0.1').pathname;
    requests.push(path);
    const file = join(root, path === '/' ? 'index.html' : path);
    if (!file.startsWith(root + '/') || !existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': kTypes[extname(file)] ?? 'application/octet-stream' });
    response.end(readFileSync(file));
  });
  await new Promise((ready) => server.listen(0, '127.0.0.1', ready));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    requests,
    close: () => new Promise((done) => server.close(done)),
  };
}

// The chromium on PATH, never a downloaded one.
function findChromium() {
  for (const dir of (process.env.PATH ?? '').split(':')) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = join(dir, name);
      if (existsSync(candidate)) return candidate;
    }
  }
  throw new Error('chromium is not on PATH (Debian package "chromium")');
}

// Starts headless Chromium with a fresh profile and connects to it.
export async function launchBrowser() {
  const profile = mkdtempSync(join(tmpdir(), 'tipur-chromium-'));
  const args = [
    '--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--mute-audio', `--user-data-dir=${profile}`,
    '--remote-debugging-port=0', 'about:blank',
  ];
  // The sandbox cannot start as root; anyone else keeps it.
  if (process.getuid?.() === 0) args.unshift('--no-sandbox');
  // In a process group of its own, so that closing ends its helpers too.
  const child = spawn(findChromium(), args, { stdio: ['ignore', 'ignore', 'pipe'], detached: true });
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
  const browser = await puppeteer.connect({ browserWSEndpoint: endpoint, defaultViewport: { width: 1280, height: 800 } });
  return {
    browser,
    async close() {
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
      rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    },
  };
}

// Installed in the page before its own scripts: records every change the page
// makes to an oscillator's frequency or a gain, with the page's clock.
function recordAudioGraph() {
  const log = [];
  const kinds = new WeakMap();
  window.__audioLog = log;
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
  wrap('setValueCurveAtTime', ([curve, when, duration]) => ({ value: curve[curve.length - 1], from: curve[0], when, duration }));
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

// One page of the game under virtual time, stopped at the start gate.
export class GamePage {
  // `beforeLoad` (a function or a list of them) runs in the page before its
  // own scripts, as recordAudioGraph does. Without `virtualTime` the page keeps the real clock (benchmarks).
  static async open(browser, url, { beforeLoad, virtualTime = true } = {}) {
    const page = await browser.newPage();
    const errors = [];
    const requests = [];
    page.on('request', (request) => requests.push(request.url()));
    page.on('pageerror', (error) => errors.push(String(error)));
    page.on('console', (message) => {
      if (message.type() === 'error') errors.push(message.text());
    });
    await page.evaluateOnNewDocument(recordAudioGraph);
    for (const script of [beforeLoad ?? []].flat()) await page.evaluateOnNewDocument(script);
    const cdp = await page.createCDPSession();
    const game = new GamePage(page, cdp, errors);
    game.requests = requests;  // every URL the page asked for
    await page.goto(url, { waitUntil: 'load' });
    await page.waitForFunction(() => document.getElementById('gate').textContent.startsWith('Click'));
    // From here on the page's clock moves only when a test advances it.
    if (virtualTime) await cdp.send('Emulation.setVirtualTimePolicy', { policy: 'pause' });
    return game;
  }

  constructor(page, cdp, errors) {
    this.page = page;
    this.cdp = cdp;
    this.errors = errors;
  }

  // Lets `ms` of virtual time pass; the page runs at full speed meanwhile.
  async advance(ms) {
    const expired = new Promise((done) => this.cdp.once('Emulation.virtualTimeBudgetExpired', done));
    await this.cdp.send('Emulation.setVirtualTimePolicy', { policy: 'advance', budget: ms });
    await expired;
  }

  // Advances in steps until `check(screen)` holds; fails after `limitMs` of virtual time.
  async until(check, what, { limitMs = 10000, stepMs = 50 } = {}) {
    let screen = await this.screen();
    for (let spent = 0; !check(screen); spent += stepMs) {
      if (spent >= limitMs) {
        throw new Error(`no ${what} within ${limitMs} ms of page time; the screen:\n${screen.text.join('\n')}`);
      }
      await this.advance(stepMs);
      screen = await this.screen();
    }
    return screen;
  }

  // The start gate's click: the user gesture that lets the audio start.
  async start() {
    await this.click('#gate');
  }

  // A mouse click in the middle of an element. (Puppeteer's own click waits
  // for an animation frame, which paused virtual time never brings.)
  async click(selector) {
    const box = await (await this.page.$(selector)).boundingBox();
    await this.page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  }

  // Typed keys, as the keyboard sends them to the focused terminal.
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

  // What xterm.js shows: per row the text, the PC foreground and background
  // of every cell (-1 for a default or true colour), and the cursor (1-based).
  async screen() {
    const raw = await this.page.evaluate(() => {
      const buffer = window.tipur.terminal.buffer.active;
      const rows = [];
      for (let y = 0; y < window.tipur.terminal.rows; y++) {
        const line = buffer.getLine(buffer.viewportY + y);
        const cells = [];
        for (let x = 0; x < window.tipur.terminal.cols; x++) {
          const cell = line.getCell(x);
          cells.push([cell.getChars() || ' ', cell.isFgPalette() ? cell.getFgColor() : -1,
                      cell.isBgPalette() ? cell.getBgColor() : -1]);
        }
        rows.push(cells);
      }
      return { rows, cursor: [buffer.cursorX + 1, buffer.cursorY + 1] };
    });
    const pc = (index) => (index >= 0 && index < 16 ? kPcOfAnsi[index] : -1);
    return {
      text: raw.rows.map((cells) => cells.map((c) => c[0]).join('')),
      fg: raw.rows.map((cells) => cells.map((c) => pc(c[1]))),
      bg: raw.rows.map((cells) => cells.map((c) => pc(c[2]))),
      cursor: raw.cursor,
    };
  }

  // The exit code line under the terminal, or null while the game runs.
  async endText() {
    return this.page.evaluate(() => (document.getElementById('end').hidden
                                         ? null : document.getElementById('exit-code').textContent));
  }

  async audioLog() {
    return this.page.evaluate(() => window.__audioLog);
  }

  async close() {
    await this.page.close();
  }
}

// A row of the screen without its trailing blanks (1-based).
export function row(screen, r) {
  return screen.text[r - 1].replace(/ +$/, '');
}
