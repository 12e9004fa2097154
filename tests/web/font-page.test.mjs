// The PC font in the page: a choice at the gate, a switch beside the screen
// and ?font=pc, one choice, remembered; no byte of it without the choice;
// today's font until it has arrived, and if it never does (one line, and the
// status); switched mid-game without a change to the game; crisp cells of
// whole multiples of 9 x 16 device pixels where the rule allows, block glyphs
// meeting from cell to cell (read from the screenshot's pixels), the size that
// fits with the line under the screen elsewhere; every layout and window size,
// the touch keys, High contrast and the Screen reader log as without it;
// offline once loaded. (Zoom in the PC font: access.test.mjs.)
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { pcCellSize } from '../../src/platform/web/page/font.mjs';
import { axeFindings } from './axe.mjs';
import { siteFacts } from './facts.mjs';
import { GamePage, row } from './harness.mjs';
import {
  frames,
  isMainMenu,
  isSplash,
  kEndLines,
  kSplashMs,
  kSplashText,
  siteAndBrowser,
  siteCopy,
  untilEnd,
} from './play.mjs';
import { readPng } from './png.mjs';

const site = siteAndBrowser();

const open = site.open;
// Each test's choices forgotten after it, however it ended.
const forgetAndClose = async (game) => {
  await game.page.evaluate(() => localStorage.clear()).catch(() => {});
  await game.close();
};

const kFamily = 'tipur PC';
const kNotArrived = 'The PC font did not arrive: the screen keeps its font.';
const kNotSharp = 'At this size the PC font is not pixel-sharp.';
const kCell = { width: siteFacts.pcFont.cellWidth, height: siteFacts.pcFont.cellHeight };
const kGrid = { columns: siteFacts.columns, rows: siteFacts.rows };
const fontRequests = (game) => game.requests.filter((url) => /\.woff2$/.test(url));

// What the page draws the screen in and how: the layout, the terminal's font
// and its rows' as drawn, whether the document has the PC font loaded, the
// screen and its cell in device pixels as drawn (each row's top too), the
// line under the screen as seen (null: none), the font's status, the switch
// and the gate's choice.
const drawn = (game) =>
  game.page.evaluate((family) => {
    const term = window.tipur.terminal;
    const dpr = window.devicePixelRatio;
    const screen = term.element.querySelector('.xterm-screen').getBoundingClientRect();
    const rows = [...term.element.querySelectorAll('.xterm-rows > div')].map((r) => r.getBoundingClientRect());
    const line = document.getElementById('turn');
    let note = null;
    if (line.getClientRects().length > 0 && getComputedStyle(line).visibility !== 'hidden') {
      const seen = line.cloneNode(true);
      for (const unseen of seen.querySelectorAll('.unseen, .unseen-room, button')) unseen.remove();
      note = seen.textContent.replace(/\s+/g, ' ').trim();
    }
    return {
      layout: window.tipur.layout,
      family: term.options.fontFamily,
      rowsFont: getComputedStyle(term.element.querySelector('.xterm-rows')).fontFamily,
      loaded: [...document.fonts].some((face) => face.family.replace(/"/g, '') === family && face.status === 'loaded'),
      dpr,
      screen: { x: screen.x * dpr, y: screen.y * dpr, width: screen.width * dpr, height: screen.height * dpr },
      cell: { width: (screen.width * dpr) / term.cols, height: rows[0].height * dpr },
      rowTops: rows.map((r) => r.top * dpr),
      note,
      status: document.getElementById('font-status').textContent,
      pressed: document.getElementById('pc-font').getAttribute('aria-pressed'),
      chosen: document.getElementById('font').checked,
    };
  }, kFamily);
const inPcFont = (seen) => seen.layout.font === 'pc' && seen.rowsFont.startsWith(`"${kFamily}"`) && seen.loaded;
const inTodaysFont = (seen) => seen.layout.font === 'default' && !seen.rowsFont.includes(kFamily);
// Until the page draws in the PC font (and the terminal has followed).
async function untilPcFont(game) {
  await game.page.waitForFunction(() => window.tipur.layout?.font === 'pc', { polling: 'raf', timeout: 20000 });
  await frames(game);
  const seen = await drawn(game);
  assert.ok(inPcFont(seen), `in the PC font: ${JSON.stringify(seen)}`);
  return seen;
}
const near = (a, b) => Math.abs(a - b) < 1e-3;

describe('the PC font chosen', () => {
  test('without the choice no font file is asked for, from the first load to the end of a game', async () => {
    const game = await open({ width: 1280, height: 800 });
    try {
      await game.start();
      await game.until(isSplash, 'splash');
      await game.advance(kSplashMs);
      await game.until(isMainMenu, 'main menu');
      await game.ctrlC();
      assert.equal(await untilEnd(game), kEndLines[255]);
      const seen = await drawn(game);
      assert.deepEqual(fontRequests(game), [], 'no font asked for');
      assert.equal(seen.loaded, false, 'no PC font in the document');
      assert.ok(inTodaysFont(seen), `today's font: ${JSON.stringify(seen)}`);
      assert.deepEqual([seen.pressed, seen.chosen], ['false', false]);
    } finally {
      await forgetAndClose(game);
    }
  });

  test('at the gate, by its switch and by the address: one choice, remembered, the game the same', async () => {
    const game = await open({ width: 1280, height: 800 });
    try {
      await game.click('#font');
      let seen = await untilPcFont(game);
      assert.deepEqual([seen.pressed, seen.chosen], ['true', true], 'the switch follows the gate');
      assert.ok(fontRequests(game).length >= 1, 'the font asked for once it is chosen');
      const fromServer = site.server.requests.filter((path) => path === '/' + siteFacts.pcFont.file);
      assert.ok(fromServer.length <= 1, `the font from the server once at most: ${fromServer.length}`);
      assert.equal(await game.page.evaluate(() => localStorage.getItem('tipur.font')), 'pc');
      await game.reload();
      seen = await untilPcFont(game);
      assert.deepEqual([seen.pressed, seen.chosen], ['true', true], 'remembered');
      await game.click('#pc-font');
      await frames(game);
      seen = await drawn(game);
      assert.ok(inTodaysFont(seen), `the switch off: today's font, ${JSON.stringify(seen)}`);
      assert.deepEqual([seen.pressed, seen.chosen], ['false', false], 'the gate follows the switch');
      assert.equal(await game.page.evaluate(() => localStorage.getItem('tipur.font')), 'default');
      await game.reload();
      assert.ok(inTodaysFont(await drawn(game)), 'remembered off');
      await game.click('#pc-font');
      await untilPcFont(game);
      await game.start();
      await game.until(isSplash, 'splash');
      assert.deepEqual(await game.page.evaluate(() => window.tipur.arguments), [], 'the original game');
    } finally {
      await forgetAndClose(game);
    }
    for (const query of ['?font=pc', '?font=PC&lang=en']) {
      const linked = await open({ width: 1280, height: 800 }, query);
      try {
        const seen = await untilPcFont(linked);
        assert.deepEqual([seen.pressed, seen.chosen], ['true', true], query);
        await linked.press('Enter');
        await linked.until(isSplash, 'splash');
        assert.equal(await linked.page.evaluate(() => localStorage.getItem('tipur.font')), 'pc', 'kept');
      } finally {
        await forgetAndClose(linked);
      }
    }
  });

  test('switched mid-game: the screen redrawn at once in the other font, the game the same', async () => {
    const game = await open({ width: 1280, height: 800 }, '?lang=en');
    try {
      await game.start();
      await game.advance(kSplashMs);
      await game.until(isMainMenu, 'main menu');
      await game.type('1'); // an answer half typed
      await game.advance(50);
      const before = await game.screen();
      const clock = await game.now();
      for (const font of ['pc', 'default']) {
        await game.click('#pc-font');
        // The page's clock stands still meanwhile: the game waits for its key.
        if (font === 'pc') await untilPcFont(game);
        else await frames(game);
        const seen = await drawn(game);
        assert.ok(font === 'pc' ? inPcFont(seen) : inTodaysFont(seen), `${font}: ${JSON.stringify(seen)}`);
        assert.deepEqual(await game.screen(), before, `${font}: the screen the same`);
        assert.equal(await game.now(), clock);
        await game.click('#screen'); // the keys back to the game
      }
      await game.click('#pc-font');
      await untilPcFont(game);
      await game.click('#screen');
      await game.type('\r');
      // The answer typed before the switches, ended after them: the next menu.
      await game.until((s) => row(s, 3).trim() === 'New Game Style', 'the new game menu');
    } finally {
      await forgetAndClose(game);
    }
  });

  test("until it has arrived, today's font: the gate and the game go on meanwhile", async () => {
    // The font's load held back until the test lets it go.
    const holdBack = () => {
      const load = FontFace.prototype.load;
      const held = new Promise((release) => {
        window.__releaseFont = release;
      });
      FontFace.prototype.load = function () {
        return held.then(() => load.call(this));
      };
    };
    const game = await open({ width: 1280, height: 800 }, '?font=pc', { beforeLoad: holdBack });
    try {
      let seen = await drawn(game);
      assert.deepEqual([seen.pressed, seen.chosen], ['true', true], 'chosen');
      assert.ok(inTodaysFont(seen), `today's font meanwhile: ${JSON.stringify(seen)}`);
      await game.start();
      const splash = await game.until(isSplash, 'splash');
      assert.ok(inTodaysFont(await drawn(game)), "the game starts in today's font");
      assert.equal((await drawn(game)).note, null, 'nothing said of a font not there yet');
      await game.page.evaluate(() => window.__releaseFont());
      await untilPcFont(game);
      assert.deepEqual(await game.screen(), splash, 'the splash the same');
    } finally {
      await forgetAndClose(game);
    }
  });

  test("a font that does not arrive: today's font, one line under the screen and in the status, never a blank screen", async () => {
    const copy = await siteCopy((root) => rmSync(join(root, siteFacts.pcFont.file)));
    const server = copy.server;
    try {
      const game = await GamePage.open(site.browser, `${server.url}?font=pc&lang=en`, {
        allowErrors: [/404|Not Found|Failed to load resource|downloadable font|pc-[0-9a-f]+\.woff2/i],
      });
      try {
        await game.page.waitForFunction(
          (text) => document.getElementById('turn-text').textContent === text,
          { polling: 'raf', timeout: 20000 },
          kNotArrived,
        );
        await frames(game);
        let seen = await drawn(game);
        assert.equal(seen.note, kNotArrived, 'one line under the screen');
        assert.equal(seen.status, kNotArrived, 'the status says it too');
        assert.deepEqual([seen.pressed, seen.chosen], ['false', false], 'the switch off');
        assert.ok(inTodaysFont(seen) && !seen.loaded, `today's font: ${JSON.stringify(seen)}`);
        assert.equal(await game.page.evaluate(() => localStorage.getItem('tipur.font')), 'default');
        const found = await axeFindings(game, { terminalContrast: false });
        assert.deepEqual(found.violations, [], 'axe: no violation with the line');
        await game.start();
        const splash = await game.until(isSplash, 'splash');
        assert.equal(row(splash, 1), kSplashText);
        await frames(game);
        // Drawn: the splash's first row has lit pixels.
        seen = await drawn(game);
        const picture = readPng(await game.page.screenshot({ type: 'png' }));
        let lit = 0;
        for (let y = Math.ceil(seen.screen.y); y < seen.screen.y + seen.cell.height; y++) {
          for (let x = Math.ceil(seen.screen.x); x < seen.screen.x + 16 * seen.cell.width; x++) {
            if (picture.pixel(x, y).some((channel) => channel > 64)) lit += 1;
          }
        }
        assert.ok(lit > 20, `the splash drawn: ${lit} lit pixels in its first row`);
        // Dismissed, the line goes; chosen again, the font is asked for again.
        await game.click('#turn-dismiss');
        await frames(game);
        assert.equal((await drawn(game)).note, null, 'dismissed');
        const asked = server.requests.filter((path) => path.endsWith('.woff2')).length;
        await game.click('#pc-font');
        await game.page.waitForFunction(
          (text) => document.getElementById('font-status').textContent === text,
          { polling: 'raf', timeout: 20000 },
          kNotArrived,
        );
        assert.equal(server.requests.filter((path) => path.endsWith('.woff2')).length, asked + 1, 'asked again');
        assert.equal((await drawn(game)).note, kNotArrived, 'the line again');
      } finally {
        await forgetAndClose(game);
      }
    } finally {
      await copy.close();
    }
  });

  test('offline after one load with the choice, the font is there', async () => {
    const copy = await siteCopy();
    const server = copy.server;
    try {
      const game = await GamePage.open(site.browser, `${server.url}?font=pc`);
      try {
        await untilPcFont(game);
        // A game started: the address's choice is kept, as the gate keeps its choices.
        await game.start();
        await game.until(isSplash, 'splash');
        await game.page.waitForFunction(() => navigator.serviceWorker.controller !== null, {
          polling: 'raf',
          timeout: 30000,
        });
        await game.page.waitForFunction(
          async (file) => (await caches.has('tipur-fonts')) && (await (await caches.open('tipur-fonts')).match(file)),
          { polling: 100, timeout: 30000 },
          siteFacts.pcFont.file,
        );
        const asked = server.requests.length;
        await game.setOffline(true);
        game.allowErrors(/ERR_INTERNET_DISCONNECTED|NetworkError|Failed to fetch|net::/);
        // The address without the choice: the remembered one.
        await game.page.goto(server.url, { waitUntil: 'load' });
        await game.page.waitForFunction(() => /^(Click|Tap) /.test(document.getElementById('gate').textContent), {
          polling: 'raf',
          timeout: 30000,
        });
        await untilPcFont(game);
        await game.start();
        await game.until(isSplash, 'splash');
        assert.ok(inPcFont(await drawn(game)), 'the game in the PC font, offline');
        // (The browser's own check for a new worker may still reach it.)
        assert.deepEqual(
          server.requests.slice(asked).filter((path) => path.endsWith('.woff2')),
          [],
          'no font asked of the server',
        );
        await game.setOffline(false);
      } finally {
        await forgetAndClose(game);
      }
    } finally {
      await copy.close();
    }
  });
});

// The options screen with both names made of block glyphs: two rows of
// them, one under the other. Returns the rows and columns (0-based) they
// take and their colour on the screen.
async function blockNames(game) {
  await game.start();
  await game.until(isSplash, 'splash');
  await game.type('2\r');
  await game.until((s) => s.text.some((r) => r.includes('NA1')), 'the options screen', {
    limitMs: kSplashMs + 2000,
    stepMs: 5000,
  });
  for (const code of ['NA1', 'NA2']) {
    await game.type(`${code}\r`);
    await game.advance(100);
    await game.type('\u2588'.repeat(30) + '\r');
    await game.advance(100);
  }
  const screen = await game.until(
    (s) => s.text.filter((r) => r.includes('\u2588'.repeat(30))).length === 2,
    'both names on the options screen',
  );
  const rows = screen.text.map((r, i) => (r.includes('\u2588') ? i : -1)).filter((i) => i >= 0);
  const first = screen.text[rows[0]].indexOf('\u2588');
  assert.deepEqual(rows.length, 2);
  assert.equal(rows[1], rows[0] + 1, 'one under the other');
  assert.equal(screen.text[rows[1]].indexOf('\u2588'), first, 'in the same columns');
  return { top: rows[0], bottom: rows[1], left: first, right: first + 29 };
}

// The block glyphs as drawn, read from a screenshot: every device pixel of
// their cells one colour (each glyph meets the next one across the cell's
// edge, row to row and column to column, with no seam), and the cells beside
// them and under them the background (each glyph ends at its cell's edge).
async function expectBlocksJoin(game, seen, blocks, what) {
  await frames(game);
  const picture = readPng(await game.page.screenshot({ type: 'png' }));
  const { x, y } = seen.screen;
  const { width, height } = seen.cell;
  assert.ok(Number.isInteger(width) && Number.isInteger(height), `${what}: a cell of whole device pixels`);
  const left = Math.round(x + blocks.left * width);
  const right = Math.round(x + (blocks.right + 1) * width);
  const top = Math.round(y + blocks.top * height);
  const bottom = Math.round(y + (blocks.bottom + 1) * height);
  const ink = picture.pixel(left + 1, top + 1).join();
  const background = picture.pixel(left - 1, bottom + 1).join();
  assert.notEqual(ink, background, `${what}: the blocks drawn`);
  const wrong = [];
  for (let py = top; py < bottom + height; py++) {
    for (let px = left - width; px < right + width; px++) {
      const inside = px >= left && px < right && py < bottom;
      const colour = picture.pixel(px, py).join();
      if (colour !== (inside ? ink : background)) wrong.push(`(${px}, ${py}) ${colour}`);
    }
  }
  assert.deepEqual(wrong.slice(0, 10), [], `${what}: ${wrong.length} device pixels not as they should be`);
}

describe('crisp at every size', () => {
  const kSizes = [
    // The room 1912 x 1024: 2.56 fits, a cell 40 device px high, of which 32 is 80 %.
    { viewport: { width: 1920, height: 1080 }, crisp: true, scale: 2 },
    { viewport: { width: 1280, height: 720, deviceScaleFactor: 2 }, crisp: true, scale: 3 },
    { viewport: { width: 1920, height: 1080, deviceScaleFactor: 2 }, crisp: true, scale: 5 },
    { viewport: { width: 3840, height: 2160 }, crisp: true, scale: 5 },
    // The room 1272 x 664 fits 1.66 (a cell of 26); the line under the screen
    // shown, 1.54 (24): a cell of 16 is 67 % of it. The size that fits.
    { viewport: { width: 1280, height: 720 }, crisp: false },
    // A zoom of 125 %: the size that fits (the pixels not checked: a
    // fractional device pixel ratio leaves no whole pixel a font pixel).
    { viewport: { width: 1000, height: 700, deviceScaleFactor: 1.25 }, crisp: false, fractional: true },
  ];
  for (const c of kSizes) {
    const what = `${c.viewport.width} x ${c.viewport.height} at ${c.viewport.deviceScaleFactor ?? 1}`;
    const how = c.crisp ? `crisp, ${c.scale} device px a font pixel` : 'the size that fits, said under the screen';
    test(`${what}: ${how}`, async () => {
      const game = await open(c.viewport, '?font=pc&lang=en');
      try {
        assert.equal((await untilPcFont(game)).note, null, 'nothing said at the gate, which covers the screen');
        let blocks = null;
        if (c.fractional) {
          await game.start();
          await game.until(isSplash, 'splash');
        } else {
          blocks = await blockNames(game);
        }
        await frames(game);
        const seen = await drawn(game);
        const { layout } = seen;
        assert.equal(layout.crisp, c.crisp, `crisp: ${JSON.stringify(layout)}`);
        // The page follows the rule for the room it has.
        const rule = pcCellSize(layout.room, kGrid, kCell, seen.dpr);
        assert.deepEqual(layout.cell, { width: rule.cellWidth, height: rule.cellHeight }, 'the rule for the room');
        assert.ok(
          near(seen.cell.width, layout.cell.width) && near(seen.cell.height, layout.cell.height),
          `drawn as laid out: ${JSON.stringify(seen.cell)} for ${JSON.stringify(layout.cell)}`,
        );
        seen.rowTops.forEach((top, i) => {
          assert.ok(near(top - seen.rowTops[0], i * layout.cell.height), `row ${i + 1} right under the one above`);
        });
        assert.ok(
          near(seen.screen.x, Math.round(seen.screen.x)) && near(seen.screen.y, Math.round(seen.screen.y)),
          `the screen on whole device pixels: ${JSON.stringify(seen.screen)}`,
        );
        if (c.crisp) {
          assert.deepEqual(layout.cell, { width: kCell.width * c.scale, height: kCell.height * c.scale });
          assert.equal(seen.note, null, 'nothing said under the screen');
        } else {
          assert.equal(layout.cell.height, Math.floor(layout.fits * kCell.height), 'the tallest cell that fits');
          assert.ok(Number.isInteger(layout.cell.width), 'whole device pixels wide');
          assert.equal(seen.note, kNotSharp, 'said under the screen');
        }
        if (blocks !== null) {
          seen.screen.x = Math.round(seen.screen.x);
          seen.screen.y = Math.round(seen.screen.y);
          await expectBlocksJoin(game, seen, blocks, what);
        }
      } finally {
        await forgetAndClose(game);
      }
    });
  }
});

describe('every layout in the PC font', () => {
  const kViewports = [
    { width: 320, height: 480 },
    { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
    { width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true },
    { width: 768, height: 1024 },
    { width: 1280, height: 720 },
    { width: 3840, height: 2160 },
  ];
  const kControls = ['#sound', '#reader', '#pc-font', '#help-open'];
  for (const viewport of kViewports) {
    const what =
      `${viewport.width} x ${viewport.height}${viewport.hasTouch ? ' touch' : ''}` +
      ` at ${viewport.deviceScaleFactor ?? 1}`;
    test(`${what}: the screen whole, the controls in reach, nothing moves at the end`, async () => {
      const game = await open(viewport, '?font=pc');
      try {
        const selectors = [...kControls, ...(viewport.hasTouch ? ['#key-enter', '#key-break'] : [])];
        const expectLaidOut = async (when) => {
          const seen = await drawn(game);
          const page = await game.viewport();
          const eps = 0.5;
          const screen = {
            x: seen.screen.x / seen.dpr,
            y: seen.screen.y / seen.dpr,
            right: (seen.screen.x + seen.screen.width) / seen.dpr,
            bottom: (seen.screen.y + seen.screen.height) / seen.dpr,
          };
          assert.ok(
            screen.x >= -eps &&
              screen.y >= -eps &&
              screen.right <= page.width + eps &&
              screen.bottom <= page.height + eps,
            `${when}: the screen ${JSON.stringify(screen)} inside the ${page.width} x ${page.height} viewport`,
          );
          assert.ok(page.scrollWidth <= page.width, `${when}: no sideways scrolling`);
          const rule = pcCellSize(seen.layout.room, kGrid, kCell, seen.dpr);
          assert.deepEqual(seen.layout.cell, { width: rule.cellWidth, height: rule.cellHeight }, `${when}: the rule`);
          const boxes = await game.boxes(selectors);
          for (const selector of selectors) {
            const box = boxes[selector];
            assert.ok(box, `${when}: ${selector} shown`);
            assert.ok(
              box.x >= -eps && box.x + box.width <= page.width + eps && box.y + box.height <= page.height + eps,
              `${when}: ${selector} ${JSON.stringify(box)} inside the viewport`,
            );
          }
          return { seen, rule };
        };
        await untilPcFont(game);
        const gate = await expectLaidOut('at the gate');
        assert.ok(!(gate.seen.note ?? '').includes(kNotSharp), 'nothing said of the font at the gate');
        if (viewport.hasTouch) await game.tap('#key-enter');
        else await game.start();
        await game.until(isSplash, 'splash');
        await frames(game);
        const { seen, rule } = await expectLaidOut('in the game');
        // Said under the screen when not crisp; beside it (the controls fill
        // the height there), not.
        assert.equal(
          (seen.note ?? '').includes(kNotSharp),
          !rule.crisp && !seen.layout.side,
          `the line: ${seen.note} (${JSON.stringify(seen.layout)})`,
        );
        const playing = await game.boxes(['#screen', '.xterm-screen', '#controls', ...kControls]);
        await game.advance(1000);
        // The touch keys' Break is the break, in the PC font as in any.
        if (viewport.hasTouch) await game.tap('#key-break');
        else await game.ctrlC();
        await game.advance(kSplashMs);
        assert.equal(await untilEnd(game), kEndLines[255]);
        const ended = await game.boxes(['#screen', '.xterm-screen', '#controls', ...kControls]);
        assert.deepEqual(ended, playing, 'nothing moves when the end bar appears');
        assert.ok(inPcFont(await drawn(game)), 'still the PC font');
      } finally {
        await forgetAndClose(game);
      }
    });
  }
});

describe('the PC font as the window changes', () => {
  test('each size on the way laid out by the rule for its room, the screen whole', async () => {
    const game = await open({ width: 1280, height: 800 }, '?font=pc');
    try {
      await untilPcFont(game);
      await game.start();
      await game.until(isSplash, 'splash');
      const sizes = [
        [1920, 1080],
        [1000, 560],
        [640, 900],
        [2560, 1440],
        [800, 450],
        [1281, 721],
      ];
      for (const [width, height] of sizes) {
        await game.page.setViewport({ width, height });
        await game.page.waitForFunction(
          (w, h) => document.documentElement.clientWidth === w && window.tipur.layout.room.height <= h,
          { polling: 'raf', timeout: 10000 },
          width,
          height,
        );
        await frames(game);
        const seen = await drawn(game);
        const rule = pcCellSize(seen.layout.room, kGrid, kCell, seen.dpr);
        const what = `${width} x ${height}`;
        assert.deepEqual(seen.layout.cell, { width: rule.cellWidth, height: rule.cellHeight }, `${what}: the rule`);
        assert.ok(
          near(seen.cell.width, rule.cellWidth) && near(seen.cell.height, rule.cellHeight),
          `${what}: drawn so`,
        );
        assert.ok(
          seen.screen.x >= 0 && seen.screen.x + seen.screen.width <= width + 0.5,
          `${what}: the screen whole across ${JSON.stringify(seen.screen)}`,
        );
        assert.ok(seen.screen.y + seen.screen.height <= height + 0.5, `${what}: the screen whole down`);
        assert.ok(
          near(seen.screen.x, Math.round(seen.screen.x)) && near(seen.screen.y, Math.round(seen.screen.y)),
          `${what}: on whole device pixels ${JSON.stringify(seen.screen)}`,
        );
        assert.equal(
          (seen.note ?? '').includes(kNotSharp),
          !rule.crisp && !seen.layout.side,
          `${what}: the line, ${JSON.stringify(seen)}`,
        );
      }
    } finally {
      await forgetAndClose(game);
    }
  });
});

describe('High contrast and the Screen reader log in the PC font', () => {
  test("the same as in today's font: the palette, and the log of a game to its first prompt", async () => {
    // A game to the main menu with the Screen reader on, in High contrast:
    // the log's lines and the terminal's palette.
    const run = async (query) => {
      const game = await open({ width: 1280, height: 800 }, query);
      try {
        if (query.includes('font=pc')) await untilPcFont(game);
        await game.click('#reader');
        await game.start();
        await game.advance(kSplashMs);
        await game.until(isMainMenu, 'main menu');
        await game.advance(200);
        const seen = await game.page.evaluate(() => ({
          theme: window.tipur.terminal.options.theme,
          log: [...document.getElementById('transcript').children].map((line) => line.textContent),
        }));
        assert.ok(inPcFont(await drawn(game)) === query.includes('font=pc'), query);
        return seen;
      } finally {
        await forgetAndClose(game);
      }
    };
    const today = await run('?lang=en&contrast=more');
    const pc = await run('?lang=en&contrast=more&font=pc');
    assert.ok(today.log.length > 5, `the log: ${JSON.stringify(today.log)}`);
    assert.deepEqual(pc, today);
  });
});
