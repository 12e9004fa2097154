// The screen as large as fits the window: controls under the screen or beside
// it, whichever leaves the larger screen, laid out again on every change of
// the window's size; in the PC font, its cell a whole multiple of the font's
// pixels whenever that is near enough to the size that fits. A line under
// the screen says what the page has to say about it: on a phone held
// upright, that turning it gives a larger screen; that the PC font is not
// pixel-sharp at the size that fits; that it did not arrive.
import { pcCellSize } from './font.mjs';
import { store } from './store.mjs';

// The smallest font xterm.js is drawn at: below it, cells lose their exact
// widths to rounding, so a smaller screen is this one scaled down.
const kSmallestFont = 8;
const kLargestFont = 128;

// The drawn screen's size in CSS pixels at each font size, as xterm.js lays
// its DOM renderer out: the cell is the width of a "W" and the font's height
// (ascent and descent, rounded up to a device pixel), measured on a canvas as
// xterm.js measures them; the screen is the cells in device pixels, rounded
// back to CSS pixels. Measured, so the layout needs no terminal drawn at each
// size it tries (xterm.js redraws the whole screen for each).
function screenSizes(columns, rows, fontFamily) {
  let context = null;
  try {
    context = new OffscreenCanvas(1, 1).getContext('2d');
  } catch (e) {
    context = document.createElement('canvas').getContext('2d');
  }
  return (fontSize) => {
    const dpr = window.devicePixelRatio || 1;
    context.font = fontSize + 'px ' + fontFamily;
    const metrics = context.measureText('W');
    const cellWidth = metrics.width * dpr;
    const cellHeight = Math.ceil((metrics.fontBoundingBoxAscent + metrics.fontBoundingBoxDescent) * dpr);
    return { width: Math.round((cellWidth * columns) / dpr), height: Math.round((cellHeight * rows) / dpr) };
  };
}

// Keeps the screen fitted to the window from now on, for a terminal of
// `grid`'s columns and rows in its fontFamily. `parts` are the page's
// elements (page, screenBox, terminalBox, controls) and the line under the
// screen (`notes`, from screenNotes). The screen's box is sized before the
// terminal opens (the gate covers it), and the terminal, opened at
// `fontFamily` and `fontSize` and given by `attach`, fills it. Each layout
// goes to window.tipur.layout; `refit` lays the page out again on the next
// frame; `useFont` draws the screen in another font.
//
// In the PC font (a pixel font of `cell`, its pixels in font units that are
// whole CSS pixels at a font size of the cell's height), the terminal is drawn
// at that font size, where every metric the browsers round is whole, and
// scaled to the cell pcCellSize picks: crisp, each font pixel whole device
// pixels, on a screen placed on whole device pixels. Not crisp, the line under
// the screen says so once the gate is open (`uncover`).
//
// Browser zoom never makes the screen smaller on the window than it was at
// the page's first layout (its 100 %): zoomed in, the window has fewer CSS
// pixels, each of more device pixels, and the controls under the screen and
// the page's margin keep no more device pixels than they had then. What of
// the controls does not fit goes below the screen, where the page scrolls.
// (Zoom and a screen of more device pixels a CSS pixel look the same to the
// page: the device pixel ratio of the first layout is taken as its 100 %.)
export function keepFitted(parts, grid) {
  const { page, screenBox, terminalBox, controls, notes } = parts;
  const kMargin = parseFloat(getComputedStyle(page).paddingTop) || 0;
  const firstRatio = window.devicePixelRatio || 1;
  // How much of their room in CSS pixels the controls and the margin keep:
  // 1 at 100 %, 1/2 at 200 %.
  const zoomKept = () => Math.min(1, firstRatio / (window.devicePixelRatio || 1));
  // The controls' height under the screen, in device pixels, at the last
  // layout at 100 %: zoomed, they keep no more (narrower, they may wrap).
  let controlsAt100 = null;
  function controlsRoom(gap) {
    const dpr = window.devicePixelRatio || 1;
    const height = controls.offsetHeight + gap;
    if (zoomKept() === 1 || controlsAt100 === null) {
      controlsAt100 = height * dpr;
      return height;
    }
    return Math.min(height, controlsAt100 / dpr);
  }
  const predicted = screenSizes(grid.columns, grid.rows, grid.fontFamily);
  let term = null;
  let fontSize = 16;
  // The PC font while the screen is drawn in it: { family, cell }.
  let pcFont = null;
  // Whether the gate still covers the screen.
  let covered = true;
  const fontFamily = () => (pcFont !== null ? pcFont.family : grid.fontFamily);

  // The drawn screen's box, as xterm.js laid it out.
  function drawnSize() {
    const screen = term.element.querySelector('.xterm-screen');
    return { width: screen.offsetWidth, height: screen.offsetHeight };
  }
  // The screen's size at `size`: as measured, or as drawn once the measure
  // proved wrong (a browser whose text metrics xterm.js does not use).
  let measureWrong = false;
  function sizeAt(size) {
    if (!measureWrong || term === null) return predicted(size);
    if (term.options.fontSize !== size) term.options.fontSize = size;
    return drawnSize();
  }

  // The room the screen has beside or above the controls, in CSS pixels.
  // Beside it, the controls keep their whole width (nothing may go off to
  // the side); under it, no more height than zoom leaves them.
  function room(side) {
    page.classList.toggle('side', side);
    const style = getComputedStyle(page);
    const padX = parseFloat(style.paddingLeft) + parseFloat(style.paddingRight);
    const padY = parseFloat(style.paddingTop) + parseFloat(style.paddingBottom);
    const gap = parseFloat(style.rowGap) || 0;
    let width = document.documentElement.clientWidth - padX;
    let height = document.documentElement.clientHeight - padY;
    if (side) {
      width -= controls.offsetWidth + gap;
    } else {
      height -= controlsRoom(gap);
    }
    return { width: Math.max(1, width), height: Math.max(1, height) };
  }

  const fits = (drawn, box) => drawn.width <= box.width && drawn.height <= box.height;

  // The largest font whose screen fits `box` (or the smallest), and the
  // scale that makes its screen fit.
  function sizeFor(box) {
    const base = sizeAt(16);
    // Cells scale with the font, in steps of a device pixel: estimate, then
    // correct on the screen's size.
    const estimate = Math.floor(16 * Math.min(box.width / base.width, box.height / base.height));
    let size = Math.max(kSmallestFont, Math.min(kLargestFont, estimate));
    let drawn = sizeAt(size);
    while (size > kSmallestFont && !fits(drawn, box)) drawn = sizeAt(--size);
    for (let larger = sizeAt(size + 1); size < kLargestFont && fits(larger, box); larger = sizeAt(size + 1)) {
      size += 1;
      drawn = larger;
    }
    // Zoomed in, the screen fills its room exactly (font sizes step by whole
    // CSS pixels, each of several device pixels): never smaller than at 100 %.
    const largest = zoomKept() < 1 ? Infinity : 1;
    const scale = Math.min(largest, box.width / drawn.width, box.height / drawn.height);
    return { fontSize: size, scale, width: drawn.width * scale, height: drawn.height * scale, drawn };
  }

  // The layout in the PC font for `box`: drawn at the font size of its cell's
  // height, scaled to the cell pcCellSize picks.
  function pcSizeFor(box) {
    const size = pcCellSize(box, grid, pcFont.cell, window.devicePixelRatio || 1);
    const drawn = { width: grid.columns * pcFont.cell.width, height: grid.rows * pcFont.cell.height };
    return {
      fontSize: pcFont.cell.height,
      scale: size.fontSize / pcFont.cell.height,
      // across: the cell's width, whole device pixels also when not crisp
      scaleX: size.cellWidth / (window.devicePixelRatio || 1) / pcFont.cell.width,
      width: size.width,
      height: size.height,
      drawn,
      pc: size,
    };
  }

  // Where the screen goes for the window now: beside the controls or under
  // them (or where `place` says: 'side', 'below'), and its size there.
  function layOut(place) {
    const below = room(false);
    const beside = room(true);
    const shape =
      pcFont !== null
        ? { width: grid.columns * pcFont.cell.width, height: grid.rows * pcFont.cell.height }
        : sizeAt(16);
    const ratio = shape.width / shape.height;
    const side =
      place !== undefined
        ? place === 'side'
        : Math.min(beside.width, beside.height * ratio) > Math.min(below.width, below.height * ratio) * 1.1;
    page.classList.toggle('side', side);
    const box = side ? beside : below;
    return { side, box, fitted: pcFont !== null ? pcSizeFor(box) : sizeFor(box) };
  }

  // In the PC font, the screen's place moved onto whole device pixels (a
  // centred screen may start half a pixel in), as a translation before the
  // terminal's scale (`scaleX` across, `scale` down).
  function pcTransform(scaleX, scale) {
    const dpr = window.devicePixelRatio || 1;
    const at = screenBox.getBoundingClientRect();
    const nudge = (position) => (Math.round(position * dpr) - position * dpr) / dpr;
    const x = nudge(at.left + window.scrollX);
    const y = nudge(at.top + window.scrollY);
    const moved = x !== 0 || y !== 0 ? 'translate(' + x + 'px, ' + y + 'px) ' : '';
    return moved + (scaleX === scale ? 'scale(' + scale + ')' : 'scale(' + scaleX + ', ' + scale + ')');
  }

  // Lays the page out for the window now: the font, and the screen's box.
  function fit() {
    page.style.padding = kMargin * zoomKept() + 'px';
    // Zoomed in, the page scrolls to the controls under the screen, by the
    // wheel, the keys or a touch; its scroll bar would take the screen's room.
    document.documentElement.classList.toggle('zoomed', zoomKept() < 1);
    notes.set('blurred', false);
    let { side, box, fitted } = layOut();
    if (pcFont !== null && !fitted.pc.crisp && !covered && !side) {
      // Said in the line under the screen once the screen is seen, which
      // takes room from the screen. Should the screen be crisp in what is
      // left, it is, and the line keeps its room unseen (without it, the
      // screen would not be crisp again). Beside the screen (a phone held
      // sideways) the controls fill the height, and nothing is said; should
      // the line's room make the screen go there, it goes.
      notes.set('blurred', true);
      ({ side, box, fitted } = layOut());
      if (side) {
        notes.set('blurred', false);
        ({ side, box, fitted } = layOut('side'));
      } else if (fitted.pc.crisp) {
        notes.set('blurred', 'unseen');
      }
    }
    fontSize = fitted.fontSize;
    if (term !== null) {
      if (term.options.fontFamily !== fontFamily()) term.options.fontFamily = fontFamily();
      if (term.options.fontSize !== fontSize) term.options.fontSize = fontSize;
      // Checked once on the drawn screen: if the measure was wrong, the
      // layout tries the sizes on the drawn screen from now on.
      if (pcFont === null && !measureWrong) {
        const drawn = drawnSize();
        if (drawn.width !== fitted.drawn.width || drawn.height !== fitted.drawn.height) {
          measureWrong = true;
          fit();
          return;
        }
      }
    }
    screenBox.style.width = fitted.width + 'px';
    screenBox.style.minHeight = fitted.height + 'px';
    controls.style.maxWidth = side ? '' : Math.max(fitted.width, 320) + 'px';
    if (pcFont !== null) {
      terminalBox.style.transform = pcTransform(fitted.scaleX, fitted.scale);
    } else {
      terminalBox.style.transform = fitted.scale !== 1 ? 'scale(' + fitted.scale + ')' : '';
    }
    window.tipur.layout = {
      side,
      font: pcFont !== null ? 'pc' : 'default',
      fontSize,
      scale: fitted.scale,
      room: box,
      smallestFont: kSmallestFont,
      largestFont: kLargestFont,
    };
    if (pcFont !== null) {
      // The cell in device pixels, whether it is crisp, and the scale that
      // fits the room (device pixels a font pixel).
      const { crisp, fits, cellWidth, cellHeight } = fitted.pc;
      Object.assign(window.tipur.layout, { crisp, fits, cell: { width: cellWidth, height: cellHeight } });
    }
  }

  // One layout a frame, however many resizes the frame brings.
  let fitPending = false;
  function fitSoon() {
    if (fitPending) return;
    fitPending = true;
    requestAnimationFrame(() => {
      fitPending = false;
      fit();
    });
  }

  fit();
  window.addEventListener('resize', fitSoon);
  window.addEventListener('orientationchange', fitSoon);
  // The page's own width changes too when a scroll bar comes or goes, which
  // no resize event reports.
  if (typeof ResizeObserver !== 'undefined') new ResizeObserver(fitSoon).observe(document.documentElement);
  if (document.fonts && document.fonts.ready) document.fonts.ready.then(fitSoon);
  return {
    refit: fitSoon,
    // The font the screen is laid out for.
    get fontFamily() {
      return fontFamily();
    },
    get fontSize() {
      return fontSize;
    },
    // The screen drawn from now on in `font` ({ family, cell }: the PC font,
    // its cell in its pixels), or in the default font (null), laid out at once.
    useFont(font) {
      pcFont = font;
      fit();
    },
    // The gate has opened: the screen is seen.
    uncover() {
      covered = false;
      fitSoon();
    },
    // The terminal, opened at `fontSize`: the layout checks and keeps its font.
    attach(opened) {
      term = opened;
      fit();
    },
  };
}

// What each note of the line under the screen says, in the order they are
// shown, and where a dismissed one is remembered (failed is not: it holds
// for one load of the font).
const kNotes = [
  { kind: 'failed', text: '', kept: null },
  { kind: 'turn', text: 'Turn the phone sideways for a larger screen.', kept: 'turn-hint' },
  { kind: 'blurred', text: 'At this size the PC font is not pixel-sharp.', kept: 'sharp-hint' },
];

// The line under the screen (`line`, its `text` and the `dismiss` button in
// it): each note shown while it holds, until dismissed (remembered for the
// next visit). A touch screen held upright has the note to turn it, shown
// until the phone is turned; the others are set (`set`). The line never takes
// the focus: a tap on it leaves the focus where it was. It sits under the
// screen, and `refit` lays the page out again when the phone is turned or
// the line dismissed; who sets a note lays the page out again itself.
export function screenNotes(parts, refit) {
  const { line, text, dismiss } = parts;
  // kind -> false, true (shown), or 'unseen' (its room kept, its text not seen)
  const state = { failed: false, turn: false, blurred: false };
  const texts = { failed: '' };
  const dismissed = (note) => note.kept !== null && store.get(note.kept) === 'dismissed';
  const shown = () => kNotes.filter((note) => state[note.kind] !== false && !dismissed(note));

  function show() {
    const notes = shown();
    const pieces = [];
    for (const note of notes) {
      const piece = document.createElement('span');
      piece.textContent = texts[note.kind] ?? note.text;
      if (state[note.kind] === 'unseen') piece.className = 'unseen-room';
      if (pieces.length > 0) pieces.push(' ');
      pieces.push(piece);
    }
    text.replaceChildren(...pieces);
    line.hidden = notes.length === 0;
    line.classList.toggle('unseen-room', notes.length > 0 && notes.every((note) => state[note.kind] === 'unseen'));
  }

  const upright = window.matchMedia('(pointer: coarse) and (orientation: portrait)');
  function turned() {
    if (state.turn === upright.matches) return;
    state.turn = upright.matches;
    show();
    refit();
  }
  line.addEventListener('pointerdown', (event) => event.preventDefault());
  line.addEventListener('mousedown', (event) => event.preventDefault());
  dismiss.addEventListener('click', () => {
    for (const note of shown()) {
      if (state[note.kind] === 'unseen') continue;
      if (note.kept !== null) store.set(note.kept, 'dismissed');
      else state[note.kind] = false;
    }
    show();
    refit();
  });
  upright.addEventListener('change', turned);
  state.turn = upright.matches;
  show();

  return {
    // The note of `kind` shown (true), not (false), or its room kept unseen
    // ('unseen'); `says` the failed note's text.
    set(kind, on, says) {
      if (says !== undefined) texts[kind] = says;
      if (state[kind] === on && says === undefined) return;
      state[kind] = on;
      show();
    },
  };
}
