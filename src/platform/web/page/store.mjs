// Settings kept for the next visit. Storage may be refused (a private window,
// a browser setting): the page then simply forgets.
export const store = {
  get(key) {
    try {
      return window.localStorage.getItem('tipur.' + key);
    } catch (e) {
      return null;
    }
  },
  set(key, value) {
    try {
      window.localStorage.setItem('tipur.' + key, value);
    } catch (e) {
      // not kept
    }
  },
};
