// The screen as large as fits the window: controls under the screen or beside
// it, whichever leaves the larger screen, laid out again on every change of
// the window's size; on a phone held upright, a hint that turning it gives a
// larger screen.
import { store } from './store.mjs';

// The smallest font xterm.js is drawn at: below it, cells lose their exact
// widths to rounding, so a smaller screen is this one scaled down.
const kSmallestFont = 8;
const kLargestFont = 128;

// Keeps the screen fitted to the window from now on. `parts` are the page's
// elements: page, screenBox, terminalBox, controls, help (the How to play
// panel). Each layout goes to window.tipur.layout. Gives the function that
// lays the page out again on the next frame.
export function keepFitted(term, parts) {
  const { page, screenBox, terminalBox, controls, help } = parts;
  const helpSummary = help.querySelector('summary');

  // The drawn screen's box, as xterm.js laid it out.
  function drawnSize() {
    const screen = term.element.querySelector('.xterm-screen');
    return { width: screen.offsetWidth, height: screen.offsetHeight };
  }

  // The room the screen has beside or above the controls, in CSS pixels.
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
      // The controls' own height, with the How to play panel closed.
      height -= controls.offsetHeight - help.offsetHeight + helpSummary.offsetHeight + gap;
    }
    return { width: Math.max(1, width), height: Math.max(1, height) };
  }

  const fits = (drawn, box) => drawn.width <= box.width && drawn.height <= box.height;

  // Sets the font and gives the scale that makes its screen fit `box`.
  function sizeFor(box) {
    let size = term.options.fontSize;
    let drawn = drawnSize();
    // Cells grow in steps of a device pixel: estimate, then correct on the drawn box.
    const estimate = Math.floor(size * Math.min(box.width / drawn.width, box.height / drawn.height));
    size = Math.max(kSmallestFont, Math.min(kLargestFont, estimate));
    for (let tries = 0; tries < 8; tries++) {
      if (term.options.fontSize !== size) term.options.fontSize = size;
      drawn = drawnSize();
      if (fits(drawn, box) || size === kSmallestFont) break;
      size -= 1;
    }
    // The estimate may fall short by a step: take every larger size that fits.
    while (size < kLargestFont && fits(drawn, box)) {
      term.options.fontSize = size + 1;
      const larger = drawnSize();
      if (!fits(larger, box)) {
        term.options.fontSize = size;
        break;
      }
      size += 1;
      drawn = larger;
    }
    const scale = Math.min(1, box.width / drawn.width, box.height / drawn.height);
    return { fontSize: size, scale, width: drawn.width * scale, height: drawn.height * scale };
  }

  // What the last layout was made for: the rooms and the drawn screen it left.
  let laidOut = null;
  const sameBox = (a, b) => a.width === b.width && a.height === b.height;

  // Lays the page out for the window now.
  function fit() {
    const below = room(false);
    const beside = room(true);
    const shape = drawnSize();
    // Nothing changed since the last layout (a resize that came to nothing,
    // the size observer's first call): the font stays, untried.
    if (
      laidOut !== null &&
      sameBox(laidOut.below, below) &&
      sameBox(laidOut.beside, beside) &&
      sameBox(laidOut.drawn, shape)
    ) {
      page.classList.toggle('side', laidOut.side);
      return;
    }
    const ratio = shape.width / shape.height;
    const side = Math.min(beside.width, beside.height * ratio) > Math.min(below.width, below.height * ratio) * 1.1;
    page.classList.toggle('side', side);
    const fitted = sizeFor(side ? beside : below);
    terminalBox.style.transform = fitted.scale < 1 ? 'scale(' + fitted.scale + ')' : '';
    screenBox.style.width = fitted.width + 'px';
    screenBox.style.height = fitted.height + 'px';
    controls.style.maxWidth = side ? '' : Math.max(fitted.width, 320) + 'px';
    laidOut = { below, beside, side, drawn: drawnSize() };
    window.tipur.layout = {
      side,
      fontSize: fitted.fontSize,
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
  help.addEventListener('toggle', fitSoon);
  // The page's own width changes too when a scroll bar comes or goes (the
  // How to play panel opened), which no resize event reports.
  if (typeof ResizeObserver !== 'undefined') new ResizeObserver(fitSoon).observe(document.documentElement);
  if (document.fonts && document.fonts.ready) document.fonts.ready.then(fitSoon);
  return fitSoon;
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
