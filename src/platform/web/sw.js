// The service worker: keeps the site's files for offline play. The build
// writes the version (a hash of every file of the site) and the file list.
// Cache first: a kept file is served without asking the network; a new
// version of the site, seen when the browser checks this file, is fetched
// whole into a cache of its own, and the old caches go once it takes over.
// Each file is asked for again (no-cache): what the browser got on the first
// load comes back as a 304, not a second download.
// The files a game can do without at its start (How to play's text, the font's
// licence) are kept too, but only once the page says that the game has
// started, so that they are not part of the first load; one asked for before
// then is kept as it arrives. The address of the page itself, index.html, is
// kept once, as './'.
// The PC font is not among those files: it is fetched only when a player
// chooses it, and kept then in a cache of its own that outlives the site's
// versions, since a font's name is a hash of its content. That cache holds
// the fonts the site names now and nothing else.
'use strict';
const kVersion = '@VERSION@';
const kFiles = [/* @FILES@ */];
const kLater = new Set([/* @LATER@ */].map((file) => new URL(file, self.location.href).href));
const kCache = 'tipur-' + kVersion;
const kFontCache = 'tipur-fonts';
const kFonts = new Set([/* @FONTS@ */].map((file) => new URL(file, self.location.href).href));

// Drops every font the site no longer names from the font cache, if there is one.
function dropOldFonts() {
  return caches.has(kFontCache).then((has) => {
    if (!has) return undefined;
    return caches
      .open(kFontCache)
      .then((cache) =>
        cache.keys().then((kept) => Promise.all(kept.filter((r) => !kFonts.has(r.url)).map((r) => cache.delete(r)))),
      );
  });
}

// A file kept in the cache `name` as it first arrives (a font the site
// names, a file kept later): the kept copy, else the network's, kept for next
// time (and then `stored()` runs). A cache that fails is passed over.
function keptOrFetched(event, name, url, stored = () => undefined) {
  let storing = Promise.resolve();
  const answer = caches
    .open(name)
    .then((cache) => cache.match(url).then((kept) => ({ cache, kept })))
    .catch(() => ({ cache: null, kept: undefined }))
    .then(({ cache, kept }) => {
      if (kept) return kept;
      return fetch(event.request).then((response) => {
        if (response.ok && cache !== null) storing = cache.put(url, response.clone()).then(stored);
        return response;
      });
    });
  event.respondWith(answer);
  event.waitUntil(answer.then(() => storing).catch(() => undefined));
}

// Keeps the files kept later that are not kept yet.
function keepLater() {
  return caches
    .open(kCache)
    .then((cache) =>
      Promise.all(
        [...kLater].map((url) =>
          cache.match(url).then((kept) => kept || cache.add(new Request(url, { cache: 'no-cache' }))),
        ),
      ),
    );
}

self.addEventListener('message', (event) => {
  if (event.data === 'game-started') event.waitUntil(keepLater().catch(() => undefined));
});

self.addEventListener('install', (event) => {
  event.waitUntil(
    caches
      .open(kCache)
      .then((cache) => cache.addAll(kFiles.map((file) => new Request(file, { cache: 'no-cache' }))))
      .then(() => self.skipWaiting()),
  );
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches
      .keys()
      .then((names) =>
        Promise.all(
          names
            .filter((name) => name.startsWith('tipur-') && name !== kCache && name !== kFontCache)
            .map((name) => caches.delete(name)),
        ),
      )
      .then(dropOldFonts)
      .then(() => self.clients.claim()),
  );
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  const url = new URL(request.url);
  url.search = '';
  url.hash = '';
  if (kFonts.has(url.href)) {
    keptOrFetched(event, kFontCache, url.href, dropOldFonts);
    return;
  }
  if (kLater.has(url.href)) {
    keptOrFetched(event, kCache, url.href);
    return;
  }
  const page = new URL('./', self.location.href);
  const kept = url.href === new URL('index.html', page).href ? page.href : request;
  // A cache that fails (the storage busy or going away, a cache deleted by a
  // new version as it is read) is no reason to fail what the network can
  // still give: the request goes there, as an uncontrolled page's would.
  event.respondWith(
    caches
      .open(kCache)
      .then((cache) => cache.match(kept, { ignoreSearch: request.mode === 'navigate' }))
      .catch(() => undefined)
      .then((found) => found || fetch(request)),
  );
});
