// The PC font: the cell size rule (font.mjs's pure part), the build's WOFF2
// and its check (tools/pcfont, which must refuse a font that lacks a
// character the screen can show), and the font in the page: not asked for by
// a first load, loaded by font.mjs from the facts' file, kept by the service
// worker across the site's updates, offline, and an old font dropped.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { cpSync, existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { kCrispShare, pcCellSize } from '../../src/platform/web/page/font.mjs';
import { siteFacts } from './facts.mjs';
import { GamePage, launchBrowser, repoRoot, siteDir } from './harness.mjs';
import { kCutShortByANewVersion, siteCopy } from './play.mjs';

const kGrid = { columns: 80, rows: 25 };
const kCell = { width: 9, height: 16 };

describe('the PC font cell', () => {
  // room (CSS px), device pixel ratio -> crisp, device px a font pixel (down),
  // the cell's width in device px (when not 9 x that), the font size and the
  // screen in CSS px. The size that fits is a cell of whole device px high.
  const kCases = [
    { what: 'exactly the font', room: [720, 400], dpr: 1, crisp: true, scale: 1, font: 16, screen: [720, 400] },
    { what: 'twice the font', room: [1440, 800], dpr: 1, crisp: true, scale: 2, font: 32, screen: [1440, 800] },
    // 1 is 80 % of 1.25 (a cell of 16 beside one of 20 device px): still crisp.
    { what: 'the crisp share exactly', room: [900, 500], dpr: 1, crisp: true, scale: 1, font: 16, screen: [720, 400] },
    // The size that fits 1.2556 is a cell 20 device px high, of which 16 is 80 %.
    { what: 'within the share', room: [904, 503], dpr: 1, crisp: true, scale: 1, font: 16, screen: [720, 400] },
    // A cell of 16 is less than 80 % of one of 21 (1.3125): the size that
    // fits, 11.8125 device px wide, made 11 (12 would not fit).
    { what: 'just past the share', room: [945, 526], dpr: 1, crisp: false, scale: 21 / 16, font: 21, width: 11 },
    // 1280 x 720 at 1: 16 is 57 % of 28 (1.78); the cell 15.75 device px wide, made 16.
    { what: 'a room of 1280 x 720', room: [1280, 720], dpr: 1, crisp: false, scale: 28 / 16, font: 28, width: 16 },
    // The room the page leaves at 1280 x 720, the line under the screen
    // shown: 1.54, a cell of 24 x 13.5, made 14 wide.
    { what: 'the room of 1280 x 720', room: [1272, 616], dpr: 1, crisp: false, scale: 1.5, font: 24, width: 14 },
    // 1920 x 1080 at 1: 32 is 76 % of 42 (2.67); the cell 23.625 wide, made 24.
    { what: 'a room of 1920 x 1080', room: [1920, 1080], dpr: 1, crisp: false, scale: 2.625, font: 42, width: 24 },
    // The room the page leaves at 1920 x 1080 fits 2.56, a cell of 40: 32 is 80 % of it.
    {
      what: 'the room of 1920 x 1080',
      room: [1912, 1024],
      dpr: 1,
      crisp: true,
      scale: 2,
      font: 32,
      screen: [1440, 800],
    },
    { what: 'a room of 1920 x 1000', room: [1920, 1000], dpr: 1, crisp: true, scale: 2, font: 32, screen: [1440, 800] },
    // At 2, 3 device px a font pixel is 84 % of 3.56.
    {
      what: 'a room of 1280 x 720 at 2',
      room: [1280, 720],
      dpr: 2,
      crisp: true,
      scale: 3,
      font: 24,
      screen: [1080, 600],
    },
    {
      what: 'a room of 1920 x 1080 at 2',
      room: [1920, 1080],
      dpr: 2,
      crisp: true,
      scale: 5,
      font: 40,
      screen: [1800, 1000],
    },
    { what: 'a 4K screen', room: [3840, 2160], dpr: 1, crisp: true, scale: 5, font: 80, screen: [3600, 2000] },
    // A phone upright: at 3, one device px a font pixel is 80 % of 1.25.
    { what: 'a phone at 3', room: [300, 400], dpr: 3, crisp: true, scale: 1, font: 16 / 3, screen: [240, 400 / 3] },
    // At 2 not even one device px a font pixel fits: 13 device px high,
    // 7.3125 wide made 7 (8 would not fit).
    { what: 'a phone at 2', room: [300, 400], dpr: 2, crisp: false, scale: 13 / 16, font: 6.5, width: 7 },
    // A zoom of 125 %: 27 device px high, 15.1875 wide made 15.
    { what: 'a zoom of 125 %', room: [1000, 600], dpr: 1.25, crisp: false, scale: 27 / 16, font: 21.6, width: 15 },
    // Too small for one device pixel a row of a cell: the cell is one device pixel high and wide.
    { what: 'a room too small', room: [10, 10], dpr: 1, crisp: false, scale: 1 / 16, font: 1, width: 1 },
  ];
  for (const c of kCases) {
    test(c.what, () => {
      const size = pcCellSize({ width: c.room[0], height: c.room[1] }, kGrid, kCell, c.dpr);
      assert.equal(size.crisp, c.crisp, 'crisp');
      assert.equal(size.scale, c.scale, 'device pixels a font pixel');
      const cellWidth = c.width ?? 9 * c.scale;
      assert.equal(size.cellWidth, cellWidth);
      assert.equal(size.cellHeight, 16 * c.scale);
      assert.ok(Math.abs(size.fontSize - c.font) < 1e-9, `font size ${size.fontSize}, not ${c.font}`);
      // The screen: as given, or the cells in device px.
      const screen = c.screen ?? [(80 * cellWidth) / c.dpr, (25 * 16 * c.scale) / c.dpr];
      assert.ok(Math.abs(size.width - screen[0]) < 1e-9, `screen width ${size.width}, not ${screen[0]}`);
      assert.ok(Math.abs(size.height - screen[1]) < 1e-9, `screen height ${size.height}, not ${screen[1]}`);
    });
  }

  test('the rule over rooms from 320 to 4K and pixel ratios from 1 to 3', () => {
    let crisp = 0;
    let blurred = 0;
    for (const dpr of [1, 1.1, 1.25, 1.5, 1.75, 2, 2.625, 3]) {
      for (let width = 320; width <= 3840; width += 37) {
        for (let height = 200; height <= 2160; height += 41) {
          const room = { width, height };
          const size = pcCellSize(room, kGrid, kCell, dpr);
          const where = `${width} x ${height} at ${dpr}: ${JSON.stringify(size)}`;
          assert.ok(Number.isInteger(size.cellHeight), `a cell of whole device pixels high, ${where}`);
          assert.ok(Number.isInteger(size.cellWidth), `a cell of whole device pixels wide, ${where}`);
          assert.ok(size.width <= width + 1e-9 && size.height <= height + 1e-9, `the screen fits its room, ${where}`);
          assert.ok(size.scale <= size.fits, where);
          assert.equal(size.fontSize, size.cellHeight / dpr, where);
          const whole = Math.floor(size.fits);
          // The size that fits: the tallest cell of whole device pixels in the room.
          const fitting = Math.floor(size.fits * kCell.height);
          if (size.crisp) {
            crisp += 1;
            assert.ok(Number.isInteger(size.scale) && size.scale === whole, `the largest whole multiple, ${where}`);
            assert.equal(size.cellWidth, size.scale * kCell.width, `the font's own cell, ${where}`);
            assert.ok(size.cellHeight >= kCrispShare * fitting, `at least the share of the fit, ${where}`);
          } else {
            blurred += 1;
            assert.ok(whole * kCell.height < kCrispShare * fitting, `no whole multiple was near enough, ${where}`);
            assert.ok((size.cellHeight + 1) / kCell.height > size.fits, `the largest cell that fits, ${where}`);
            assert.ok(
              Math.abs(size.cellWidth - size.scale * kCell.width) < 1 || size.cellWidth === 1,
              `the width within a device pixel of the font's shape, ${where}`,
            );
          }
        }
      }
    }
    assert.ok(crisp > 1000 && blurred > 1000, `both sides of the rule seen: ${crisp} crisp, ${blurred} not`);
  });
});

// Debian's python3, whose fontTools the build uses (tools/pcfont runs under it).
const kPython = '/usr/bin/python3';
const kTool = join(repoRoot, 'tools/pcfont');
const kSourceFont = '/usr/share/fonts/pc/Px_IBM_VGA9.ttf';
const kCopyright = '/usr/share/doc/fonts-pc/copyright';
const buildDir = process.env.TIPUR_WEB_BUILD ?? dirname(siteDir);
const kGlyphs = join(buildDir, 'facts/glyphs.json');

// What a font holds, read with fontTools: its characters, which of them have
// ink, and their advances.
function fontContents(file) {
  const script = `
import json, sys
from fontTools.ttLib import TTFont
font = TTFont(sys.argv[1])
cmap = font.getBestCmap()
glyf = font["glyf"]
print(json.dumps({"codePoints": sorted(cmap), "inked": sorted(c for c, g in cmap.items() if glyf[g].numberOfContours != 0),
                  "advances": sorted({font["hmtx"][g][0] for g in cmap.values()}), "em": font["head"].unitsPerEm}))
`;
  return JSON.parse(execFileSync(kPython, ['-c', script, file], { encoding: 'utf8' }));
}

describe('the PC font file', () => {
  const glyphs = JSON.parse(readFileSync(kGlyphs, 'utf8')).codePoints;
  const font = siteFacts.pcFont;

  test('the site has the font the facts name, named by its content, with its licence', () => {
    assert.match(font.file, /^pc-[0-9a-f]{16}\.woff2$/);
    const bytes = readFileSync(join(siteDir, font.file));
    assert.equal(bytes.subarray(0, 4).toString('latin1'), 'wOF2');
    assert.equal(font.file, `pc-${createHash('sha256').update(bytes).digest('hex').slice(0, 16)}.woff2`);
    assert.deepEqual(
      readdirSync(siteDir).filter((name) => name.endsWith('.woff2')),
      [font.file],
      'one font in the site',
    );
    assert.deepEqual([font.cellWidth, font.cellHeight], [9, 16]);
    // The licence: the author as the package's copyright file names him, the
    // licence by name and in full.
    const licence = readFileSync(join(siteDir, font.licence), 'utf8');
    const author = readFileSync(kCopyright, 'utf8').match(/^Files: \*\nCopyright: (.+)$/m);
    assert.ok(author, "the copyright file names the fonts' author");
    assert.ok(licence.includes(`Copyright: ${author[1]}`), 'the author');
    assert.match(licence, /CC BY-SA 4\.0/);
    assert.match(licence, /Section 5 -- Disclaimer of Warranties and Limitation of Liability\./);
    assert.match(licence, /keeps only the \d+ characters/);
  });

  test('the WOFF2 holds every character the screen can show, each with ink but the blank', () => {
    // The renderer's table: every byte's glyph, the ASCII stand-ins among them.
    assert.ok(glyphs.length > 200, `${glyphs.length} characters`);
    for (const c of [0x20, 0x41, 0x263a, 0x2302, 0x00c7, 0x2591, 0x2588, 0x2550, 0x256c, 0x03c0, 0x25a0, 0x23]) {
      assert.ok(glyphs.includes(c), `U+${c.toString(16)} in the list`);
    }
    assert.ok(!glyphs.includes(0xa0), 'byte 255 is sent as a blank, not as U+00A0');
    const contents = fontContents(join(siteDir, font.file));
    assert.deepEqual(contents.codePoints, glyphs, 'exactly the characters of the list');
    assert.deepEqual(
      contents.inked,
      glyphs.filter((c) => c !== 0x20),
    );
    assert.equal(contents.advances.length, 1, 'one advance');
    assert.equal((contents.advances[0] * kCell.height) / contents.em, kCell.width, 'a cell 9/16 of the em wide');
  });

  describe('tools/pcfont refuses a font that cannot show the screen', () => {
    let dir;
    before(() => {
      dir = mkdtempSync(join(tmpdir(), 'tipur-pcfont-'));
    });
    after(() => rmSync(dir, { recursive: true, force: true }));

    // The font changed by a few lines of fontTools -> what the tool must say.
    const kBroken = [
      {
        what: 'a character taken out',
        change: 'for t in font["cmap"].tables:\n    t.cmap.pop(0x2591, None)',
        message: /has no glyph for U\+2591/,
      },
      {
        what: 'two characters taken out',
        change: 'for t in font["cmap"].tables:\n    t.cmap.pop(0x263A, None)\n    t.cmap.pop(0x41, None)',
        message: /has no glyph for U\+0041 'A', U\+263A/,
      },
      {
        what: 'a glyph emptied',
        change: 'from fontTools.ttLib.tables._g_l_y_f import Glyph\nfont["glyf"][font.getBestCmap()[0x2588]] = Glyph()',
        message: /has an empty glyph for U\+2588/,
      },
      {
        what: 'a wider glyph',
        change: 'name = font.getBestCmap()[0x57]\nfont["hmtx"][name] = (1000, font["hmtx"][name][1])',
        message: /is not monospaced/,
      },
      {
        what: 'a line taller than the em',
        change: 'font["hhea"].ascent += 100',
        message: /is not the em/,
      },
    ];
    for (const c of kBroken) {
      test(c.what, () => {
        const broken = join(dir, 'broken.ttf');
        const out = join(dir, 'out');
        execFileSync(kPython, [
          '-c',
          `import sys\nfrom fontTools.ttLib import TTFont\nfont = TTFont(sys.argv[1])\n${c.change}\nfont.save(sys.argv[2])`,
          kSourceFont,
          broken,
        ]);
        rmSync(out, { recursive: true, force: true });
        const run = spawnSync(kTool, ['--glyphs', kGlyphs, '--font', broken, '--copyright', kCopyright, '--out', out], {
          encoding: 'utf8',
        });
        assert.equal(run.status, 1, `exit code 1: ${run.stderr}`);
        assert.match(run.stderr, c.message);
        assert.equal(run.stdout, '', 'no facts');
        assert.ok(!existsSync(out) || readdirSync(out).length === 0, 'no font written');
      });
    }

    test("the font as Debian ships it gives the site's font, byte for byte", () => {
      const out = join(dir, 'same');
      const run = spawnSync(
        kTool,
        ['--glyphs', kGlyphs, '--font', kSourceFont, '--copyright', kCopyright, '--out', out],
        {
          encoding: 'utf8',
        },
      );
      assert.equal(run.status, 0, run.stderr);
      assert.deepEqual(JSON.parse(run.stdout), font);
      assert.ok(readFileSync(join(out, font.file)).equals(readFileSync(join(siteDir, font.file))));
    });
  });
});

describe('the PC font in the page', () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
  });

  // A copy of the site with font.mjs beside its files (the page's script
  // has it bundled; the tests call its loadPcFont themselves).
  const fontSiteCopy = () =>
    siteCopy((root) => cpSync(join(repoRoot, 'src/platform/web/page/font.mjs'), join(root, 'font.mjs')));
  const controlled = (game) =>
    game.page.waitForFunction(() => navigator.serviceWorker.controller !== null, { polling: 'raf', timeout: 30000 });
  // font.mjs's loadPcFont in the page, for the font the page's facts name
  // (or `file`), and whether the document has the font loaded then.
  const load = (game, file) =>
    game.page.evaluate(async (name) => {
      const hasFace = (family) =>
        [...document.fonts].some((face) => face.family.replace(/"/g, '') === family && face.status === 'loaded');
      const { loadPcFont, kPcFontFamily } = await import('./font.mjs');
      const font = name ? { ...window.tipurFacts.pcFont, file: name } : window.tipurFacts.pcFont;
      const result = await loadPcFont(font);
      return { ...result, ready: hasFace(kPcFontFamily) };
    }, file ?? null);
  // The URLs the worker's font cache keeps (none: no cache).
  const keptFonts = (game) =>
    game.page.evaluate(async () => {
      if (!(await caches.has('tipur-fonts'))) return [];
      const cache = await caches.open('tipur-fonts');
      return (await cache.keys()).map((r) => new URL(r.url).pathname.replace(/^.*\//, ''));
    });
  const waitKept = (game, names) =>
    game.page.waitForFunction(
      async (wanted) => {
        if (!(await caches.has('tipur-fonts'))) return wanted.length === 0;
        const kept = await (await caches.open('tipur-fonts')).keys();
        return JSON.stringify(kept.map((r) => r.url.replace(/^.*\//, '')).sort()) === JSON.stringify(wanted);
      },
      { polling: 100, timeout: 30000 },
      names,
    );
  const versionTaken = (game, old) =>
    game.page.waitForFunction(
      (previous) =>
        caches.keys().then((k) => k.filter((n) => n !== 'tipur-fonts').length === 1 && !k.includes(previous)),
      { polling: 100, timeout: 30000 },
      old,
    );
  const siteCache = (game) =>
    game.page.evaluate(() => caches.keys().then((k) => k.filter((n) => n !== 'tipur-fonts')[0]));

  test("a first load, the worker's copy of the site included, asks for no font", async () => {
    const copy = await fontSiteCopy();
    try {
      const game = await GamePage.open(browser, copy.server.url);
      try {
        await controlled(game);
        // The worker has kept the site: everything it fetches has been asked for.
        await game.page.waitForFunction(
          () => caches.keys().then((k) => k.length === 1 && caches.open(k[0]).then((c) => c.match('page.js'))),
          { polling: 100, timeout: 30000 },
        );
        const fonts = copy.server.requests.filter((path) => /\.woff2$/.test(path));
        assert.deepEqual(fonts, [], `no font asked for: ${copy.server.requests.join(' ')}`);
        assert.deepEqual(
          await game.page.evaluate(() => [...document.fonts].map((face) => face.family)),
          [],
          'no font face in the page',
        );
        assert.deepEqual(await keptFonts(game), [], 'no font cache');
        assert.ok(
          await game.page.evaluate(
            (file) =>
              caches
                .keys()
                .then((k) => caches.open(k[0]))
                .then((c) => c.match(file))
                .then((kept) => kept === undefined),
            siteFacts.pcFont.file,
          ),
          'the font is not among the files the worker keeps',
        );
      } finally {
        await game.close();
      }
    } finally {
      await copy.close();
    }
  });

  test("loaded when asked for, kept across the site's updates and offline; an old font dropped", async () => {
    const copy = await fontSiteCopy();
    const file = siteFacts.pcFont.file;
    try {
      const game = await GamePage.open(browser, copy.server.url);
      try {
        await controlled(game);
        const loaded = await load(game);
        assert.deepEqual(loaded, { loaded: true, family: 'tipur PC', ready: true });
        assert.equal(copy.server.requests.filter((path) => path === '/' + file).length, 1, 'asked for once');
        await waitKept(game, [file]);

        // A new version of the site: the font stays kept.
        const first = await siteCache(game);
        game.allowErrors(kCutShortByANewVersion);
        copy.rebuild((text) => text.replace('>How to play</button>', '>How to play (new)</button>'));
        await game.page.reload({ waitUntil: 'load' });
        await versionTaken(game, first);
        await game.page.reload({ waitUntil: 'load' });
        await controlled(game);
        assert.deepEqual(await keptFonts(game), [file], 'the font kept across the update');

        // Offline, the kept font loads.
        const asked = copy.server.requests.length;
        await game.setOffline(true);
        game.allowErrors(/ERR_INTERNET_DISCONNECTED|NetworkError|Failed to fetch|net::/);
        await game.reload();
        assert.deepEqual(await load(game), { loaded: true, family: 'tipur PC', ready: true }, 'offline');
        await game.setOffline(false);
        assert.equal(copy.server.requests.slice(asked).filter((path) => /\.woff2$/.test(path)).length, 0);

        // A new font: the site names it alone, and the old one is dropped.
        const renamed = 'pc-0123456789abcdef.woff2';
        cpSync(join(copy.root, file), join(copy.root, renamed));
        rmSync(join(copy.root, file));
        const facts = join(copy.root, 'facts.js');
        writeFileSync(facts, readFileSync(facts, 'utf8').replace(file, renamed));
        const second = await siteCache(game);
        copy.rebuild();
        await game.page.reload({ waitUntil: 'load' });
        await versionTaken(game, second);
        await waitKept(game, []);
        await game.page.reload({ waitUntil: 'load' });
        await controlled(game);
        assert.deepEqual(await load(game), { loaded: true, family: 'tipur PC', ready: true }, 'the new font');
        await waitKept(game, [renamed]);
      } finally {
        await game.close();
      }
    } finally {
      await copy.close();
    }
  });

  test('a font that does not arrive is reported, and tried again on the next call', async () => {
    const copy = await fontSiteCopy();
    try {
      const game = await GamePage.open(browser, copy.server.url, {
        allowErrors: [/404|Not Found|Failed to load resource|downloadable font|pc-missing/i],
      });
      try {
        const missing = 'pc-ffffffffffffffff.woff2';
        const result = await load(game, missing);
        assert.equal(result.loaded, false);
        assert.equal(result.ready, false);
        assert.match(result.reason, /did not arrive/);
        assert.equal(result.reason.split('\n').length, 1, 'one line');
        await load(game, missing);
        assert.equal(copy.server.requests.filter((path) => path === '/' + missing).length, 2, 'asked for again');
      } finally {
        await game.close();
      }
    } finally {
      await copy.close();
    }
  });
});
