// The PC font: the VGA text mode's font, which the page loads only when it is
// chosen, and the size of the screen's cell in it. The font's file and its
// cell in font pixels (9 x 16) come from the facts (`facts.pcFont`, written
// by the build from the font itself): at a font size of the cell's height in
// device pixels, each of the font's pixels is one device pixel.

// The family the loaded font is known by in the page.
export const kPcFontFamily = 'tipur PC';

// The share of the size that fits the window below which the screen is drawn
// at that size rather than at a whole multiple of the font's pixels: a
// crisp screen a little smaller beats a blurred one, but not by more.
export const kCrispShare = 0.8;

// The cell for a screen of `grid.columns` x `grid.rows` cells of `cell`
// (the font's cell in its pixels: { width, height }) in a room of
// `room.width` x `room.height` CSS pixels at `devicePixelRatio` device pixels
// a CSS pixel. The size that fits is the largest cell whose height is whole
// device pixels (the terminal's rows are; at least one) and whose screen
// fits the room. The cell is a whole multiple of the font's cell in device
// pixels (crisp) whenever that multiple is at least kCrispShare of the size
// that fits; otherwise it is the size that fits, its width too made whole
// device pixels (the nearest that fits), so that a block glyph still meets
// the next one with no seam between the columns. Gives the cell in device
// pixels (width, height) and the font size in CSS pixels that draws it, the
// screen's size in CSS pixels, the scale (device pixels a font pixel, from
// top to bottom), whether the cell is crisp, and the scale that would fit the
// room exactly (`fits`).
export function pcCellSize(room, grid, cell, devicePixelRatio) {
  const dpr = devicePixelRatio > 0 ? devicePixelRatio : 1;
  const fits = Math.max(
    0,
    Math.min((room.width * dpr) / (grid.columns * cell.width), (room.height * dpr) / (grid.rows * cell.height)),
  );
  const fitting = Math.max(1, Math.floor(fits * cell.height));
  const whole = Math.floor(fits);
  const crisp = whole >= 1 && whole * cell.height >= kCrispShare * fitting;
  const cellHeight = crisp ? whole * cell.height : fitting;
  const scale = cellHeight / cell.height;
  let cellWidth = scale * cell.width;
  if (!crisp) {
    const nearest = Math.max(1, Math.round(cellWidth));
    cellWidth = grid.columns * nearest <= room.width * dpr ? nearest : Math.max(1, Math.floor(cellWidth));
  }
  return {
    crisp,
    scale,
    fits,
    cellWidth,
    cellHeight,
    fontSize: cellHeight / dpr,
    width: (grid.columns * cellWidth) / dpr,
    height: (grid.rows * cellHeight) / dpr,
  };
}

// Loads the PC font named by `font` (the facts' pcFont: { file }) and adds
// it to `fonts` (the document's FontFaceSet) under kPcFontFamily. Resolves,
// never rejects, to { loaded: true, family } or { loaded: false, reason }
// (a line the page can show); a failed load is tried again on the next call,
// a loaded one is not loaded twice.
const loads = new Map();
export function loadPcFont(font, fonts = document.fonts) {
  if (!font || typeof font.file !== 'string') {
    return Promise.resolve({ loaded: false, reason: 'The PC font is not part of this site.' });
  }
  if (typeof FontFace === 'undefined' || !fonts) {
    return Promise.resolve({ loaded: false, reason: 'This browser cannot load the PC font.' });
  }
  if (loads.has(font.file)) return loads.get(font.file);
  const face = new FontFace(kPcFontFamily, 'url("' + encodeURI(font.file) + '") format("woff2")');
  const load = face.load().then(
    (loaded) => {
      fonts.add(loaded);
      return { loaded: true, family: kPcFontFamily };
    },
    () => {
      loads.delete(font.file);
      return { loaded: false, reason: 'The PC font did not arrive: the screen keeps its font.' };
    },
  );
  loads.set(font.file, load);
  return load;
}
