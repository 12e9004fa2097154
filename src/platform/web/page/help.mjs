// How to play: a dialog over the page, the game running behind it. Its text
// (the rules and the glossary) is a file of the site, named in the dialog's
// data-text, fetched when the dialog first opens; the service worker keeps
// it with the rest of the site, so that it opens offline too.
//
// Open, the dialog has the keys: the focus is in it (on its text, which the
// arrows, Page Up and Down, Space, Home and End scroll), the page behind it is
// out of reach, and no key reaches the game or the gate. Esc, its Close
// button or a click or tap outside it closes it, and the focus goes back.

const kNotLoaded = 'The rules could not be loaded. Check the connection, then open How to play again.';

// The dialog on `parts` (dialog, opener, close, text). On closing, `back()`
// places the focus where the player was (true), or leaves it to the dialog,
// which gives it to what had it before the dialog opened, else the opener.
export function howToPlay(parts, back) {
  const { dialog, opener, close, text } = parts;
  let loading = null; // the text's fetch, once asked for (again after a failure)
  let before = null; // what had the focus before the dialog opened
  let restored = true;

  function load() {
    if (loading !== null) return;
    loading = fetch(dialog.dataset.text)
      .then((response) => {
        if (!response.ok) throw new Error(response.status + ' ' + response.statusText);
        return response.text();
      })
      .then((html) => {
        const parsed = new DOMParser().parseFromString(html, 'text/html');
        text.replaceChildren(...[...parsed.body.childNodes].map((node) => document.importNode(node, true)));
        text.dataset.loaded = '';
      })
      .catch(() => {
        loading = null;
        const why = document.createElement('p');
        why.textContent = kNotLoaded;
        text.replaceChildren(why);
      });
  }

  function open() {
    if (dialog.open) return;
    before = document.activeElement;
    restored = false;
    load();
    dialog.showModal();
    text.focus();
  }

  function restore() {
    if (restored) return;
    restored = true;
    if (back()) return;
    const target = before !== null && before.isConnected && before !== document.body ? before : opener;
    before = null;
    target.focus();
  }

  // Closed by the page (the Close button, a click outside): the focus goes
  // back inside the same gesture, which a touch screen's soft keyboard needs.
  function shut() {
    dialog.close();
    restore();
  }

  opener.addEventListener('click', open);
  close.addEventListener('click', shut);
  // Esc closes it by itself.
  dialog.addEventListener('close', restore);
  // A click or tap outside the dialog's box lands on the dialog itself (its
  // backdrop); one inside lands on its parts, or on its border.
  dialog.addEventListener('click', (event) => {
    if (event.target !== dialog) return;
    const box = dialog.getBoundingClientRect();
    const inside =
      event.clientX >= box.left && event.clientX < box.right && event.clientY >= box.top && event.clientY < box.bottom;
    if (!inside) shut();
  });

  return {
    get open() {
      return dialog.open;
    },
  };
}
