// The game's sixteen colours on the page: the PC's own, or the high contrast
// ones, in which every colour but black reads at 4.5:1 or more on the black
// screen. High contrast is the player's choice at the gate, or the system's
// (a preference for more contrast, or forced colours).

// The PC's sixteen text colours in the ANSI order the renderer sends them:
// PC 4 red is ANSI 1, PC 6 brown is ANSI 3, PC 1 blue is ANSI 4, ...
export const kPcPalette = {
  background: '#000000',
  foreground: '#aaaaaa',
  cursor: '#aaaaaa',
  cursorAccent: '#000000',
  black: '#000000',
  red: '#aa0000',
  green: '#00aa00',
  yellow: '#aa5500',
  blue: '#0000aa',
  magenta: '#aa00aa',
  cyan: '#00aaaa',
  white: '#aaaaaa',
  brightBlack: '#555555',
  brightRed: '#ff5555',
  brightGreen: '#55ff55',
  brightYellow: '#ffff55',
  brightBlue: '#5555ff',
  brightMagenta: '#ff55ff',
  brightCyan: '#55ffff',
  brightWhite: '#ffffff',
};

// The colours under 4.5:1 on black drawn lighter, each in its own hue and
// still apart from its bright twin (red 2.7:1 becomes 4.9:1, light blue
// 4.1:1 becomes 7.6:1); the others as they are.
export const kHighContrastPalette = {
  ...kPcPalette,
  red: '#ee2222',
  yellow: '#c06000',
  blue: '#6d6dff',
  magenta: '#e040e0',
  brightBlack: '#7a7a7a',
  brightBlue: '#9090ff',
};

// Whether the game is drawn in high contrast: the gate's `choice` (a
// checkbox) or the system's wish. `listener(on)` is told of every change.
export function highContrast(choice, listener) {
  const system = [window.matchMedia('(prefers-contrast: more)'), window.matchMedia('(forced-colors: active)')];
  const on = () => choice.checked || system.some((query) => query.matches);
  let last = on();
  const changed = () => {
    if (on() === last) return;
    last = on();
    listener(last);
  };
  choice.addEventListener('change', changed);
  for (const query of system) query.addEventListener('change', changed);
  return {
    get on() {
      return on();
    },
  };
}
