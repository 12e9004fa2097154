// The screen as large as fits the window: controls under the screen or beside
// it, whichever leaves the larger screen, laid out again on every change of
// the window's size; on a phone held upright, a hint that turning it gives a
// larger screen.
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
// elements: page, screenBox, terminalBox, controls. The screen's box is sized
// before the terminal opens (the gate covers it), and the terminal, opened at
// `fontSize` and given by `attach`, fills it. Each layout goes to
// window.tipur.layout; `refit` lays the page out again on the next frame.
//
// Browser zoom never makes the screen smaller on the window than it was at
// the page's first layout (its 100 %): zoomed in, the window has fewer CSS
// pixels, each of more device pixels, and the controls under the screen and
// the page's margin keep no more device pixels than they had then. What of
// the controls does not fit goes below the screen, where the page scrolls.
// (Zoom and a screen of more device pixels a CSS pixel look the same to the
// page: the device pixel ratio of the first layout is taken as its 100 %.)
export function keepFitted(parts, grid) {
  const { page, screenBox, terminalBox, controls } = parts;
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

  // Lays the page out for the window now: the font, and the screen's box.
  function fit() {
    page.style.padding = kMargin * zoomKept() + 'px';
    // Zoomed in, the page scrolls to the controls under the screen, by the
    // wheel, the keys or a touch; its scroll bar would take the screen's room.
    document.documentElement.classList.toggle('zoomed', zoomKept() < 1);
    const below = room(false);
    const beside = room(true);
    const shape = sizeAt(16);
    const ratio = shape.width / shape.height;
    const side = Math.min(beside.width, beside.height * ratio) > Math.min(below.width, below.height * ratio) * 1.1;
    page.classList.toggle('side', side);
    const fitted = sizeFor(side ? beside : below);
    fontSize = fitted.fontSize;
    if (term !== null) {
      if (term.options.fontSize !== fontSize) term.options.fontSize = fontSize;
      // Checked once on the drawn screen: if the measure was wrong, the
      // layout tries the sizes on the drawn screen from now on.
      if (!measureWrong) {
        const drawn = drawnSize();
        if (drawn.width !== fitted.drawn.width || drawn.height !== fitted.drawn.height) {
          measureWrong = true;
          fit();
          return;
        }
      }
    }
    terminalBox.style.transform = fitted.scale !== 1 ? 'scale(' + fitted.scale + ')' : '';
    screenBox.style.width = fitted.width + 'px';
    screenBox.style.minHeight = fitted.height + 'px';
    controls.style.maxWidth = side ? '' : Math.max(fitted.width, 320) + 'px';
    window.tipur.layout = {
      side,
      fontSize,
      scale: fitted.scale,
      room: side ? beside : below,
      smallestFont: kSmallestFont,
      largestFont: kLargestFont,
    };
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
    get fontSize() {
      return fontSize;
    },
    // The terminal, opened at `fontSize`: the layout checks and keeps its font.
    attach(opened) {
      term = opened;
      fit();
    },
  };
}

// Shows `hint` on a touch screen held upright until it is turned, or until
// the `dismiss` button inside it is pressed (remembered for the next visit).
// It sits under the screen (`refit` lays the page out again when it comes or
// goes) and never takes the focus: a tap on it leaves the focus where it was.
export function turnHint(hint, dismiss, refit) {
  const upright = window.matchMedia('(pointer: coarse) and (orientation: portrait)');
  function show() {
    const shown = upright.matches && store.get('turn-hint') !== 'dismissed';
    if (hint.hidden !== shown) return;
    hint.hidden = !shown;
    refit();
  }
  hint.addEventListener('pointerdown', (event) => event.preventDefault());
  hint.addEventListener('mousedown', (event) => event.preventDefault());
  dismiss.addEventListener('click', () => {
    store.set('turn-hint', 'dismissed');
    show();
  });
  upright.addEventListener('change', show);
  show();
}
