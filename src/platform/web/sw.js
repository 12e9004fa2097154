// The service worker: keeps the site's files for offline play. The build
// writes the version (a hash of every file of the site) and the file list.
// Cache first: a kept file is served without asking the network; a new
// version of the site, seen when the browser checks this file, is fetched
// whole into a cache of its own, and the old caches go once it takes over.
// Each file is asked for again (no-cache): what the browser got on the first
// load comes back as a 304, not a second download.
// The PC font is not among those files: it is fetched only when a player
// chooses it, and kept then in a cache of its own that outlives the site's
// versions, since a font's name is a hash of its content. That cache holds
// the fonts the site names now and nothing else.
'use strict';
const kVersion = '@VERSION@';
const kFiles = [/* @FILES@ */];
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

// A font the site names: the kept copy, else the network's, kept for next time.
function font(event, url) {
  let stored = Promise.resolve();
  const answer = caches.open(kFontCache).then((cache) =>
    cache.match(url).then((kept) => {
      if (kept) return kept;
      return fetch(event.request).then((response) => {
        if (response.ok) stored = cache.put(url, response.clone()).then(dropOldFonts);
        return response;
      });
    }),
  );
  event.respondWith(answer);
  event.waitUntil(answer.then(() => stored).catch(() => undefined));
}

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
    font(event, url.href);
    return;
  }
  event.respondWith(
    caches
      .open(kCache)
      .then((cache) => cache.match(request, { ignoreSearch: request.mode === 'navigate' }))
      .then((kept) => kept || fetch(request)),
  );
});
