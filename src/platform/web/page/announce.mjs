// The page's own announcements: with "Screen reader" on, the console's
// transcript of the screen (what changed at each wait of the game, row by
// row, the prompt it waits on last) goes into a log of the page's, one element
// a line, each in its own language (the game's, or English for a row of the
// texts the game keeps in English). A screen reader reads each wait's new
// lines once, as they come, and the player can move back through the log
// later; "Read the screen" has the whole screen given again.
// This file alone touches xterm.js's accessibility: its screen reader mode
// follows the switch (its rows in the accessibility tree while it is on), and
// its own live region, which would say the same output again as it is
// written (rows run together, or "Too much output"), is kept quiet.

// How many lines the log keeps: a few screens' worth; older ones go.
export const kHistoryLines = 300;

// The log in `log` (role="log", announcing additions and text as any live
// region does, so that every screen reader reads it) for xterm.js's
// `term` inside `terminalBox` (whose lang is the game's language), fed while
// `reader` (the screen reader switch: { on, onChange, onRead }) is on. What
// it gives is the running program's `transcript` module field.
export function announcer(log, term, terminalBox, reader) {
  // The line the last text left open: the prompt the game waits on, which
  // the answer completes once it is entered.
  let open = null;
  // The running program's call for what the page asks of it ('switch' or
  // 'read'), or null.
  let ask = null;

  // xterm.js as the switch is now: its rows in the accessibility tree while
  // on; its live region quiet, and English, as its notices are.
  function followSwitch() {
    term.options.screenReaderMode = reader.on;
    const live = term.element.querySelector('.live-region');
    if (live === null) return;
    live.setAttribute('aria-live', 'off');
    live.setAttribute('aria-hidden', 'true');
    live.setAttribute('lang', 'en');
  }

  // Each line of `text` (ended by a line feed, but for a prompt left open at
  // its end) as an element of its own, in its language (`languages[i]` for
  // the line i: 'en', or null for the game's), added to the log at once: one
  // announcement a wait. The text before the first line feed is the answer
  // typed at the open line, which it completes: in a part of its own that is
  // no live region (aria-live="off"), so that it is not announced again (the
  // player's screen reader has echoed the keys), yet read with its prompt
  // when the player moves through the log. Blank lines, which set a new
  // screen apart, say nothing and are left out.
  function write(text, languages) {
    const lines = text.split('\n');
    const added = document.createDocumentFragment();
    lines.forEach((line, i) => {
      const ended = i < lines.length - 1;
      if (i === 0 && open !== null) {
        if (line !== '') {
          const answer = document.createElement('span');
          answer.setAttribute('aria-live', 'off');
          answer.textContent = line;
          open.append(answer);
        }
        if (ended) open = null;
        return;
      }
      if (line === '') return;
      const element = document.createElement('p');
      element.lang = languages[i] ?? terminalBox.lang;
      element.textContent = line;
      added.append(element);
      open = ended ? null : element;
    });
    log.append(added);
    for (let extra = log.childElementCount - kHistoryLines; extra > 0; extra--) log.firstElementChild.remove();
  }

  // The program sees every flip at once: switched on, it gives the screen of
  // now; switched off and on again, the screen once more. "Read the screen"
  // has it give the screen of now again, without the keys typed so far
  // (they come with the answer).
  reader.onChange(() => {
    followSwitch();
    if (ask !== null) ask('switch');
  });
  reader.onRead(() => {
    if (ask !== null) ask('read');
  });
  followSwitch();

  return {
    wanted: () => reader.on,
    write,
    // A run begins (`asks`: its call for what the page asks of it) or ends;
    // a new run's text starts a line of its own.
    begin(asks) {
      ask = asks;
      open = null;
    },
    end() {
      ask = null;
      open = null;
    },
  };
}
