// The service worker: keeps the site's files for offline play. The build
// writes the version (a hash of every file of the site) and the file list.
// Cache first: a kept file is served without asking the network; a new
// version of the site, seen when the browser checks this file, is fetched
// whole into a cache of its own, and the old caches go once it takes over.
// Each file is asked for again (no-cache): what the browser got on the first
// load comes back as a 304, not a second download.
'use strict';
const kVersion = '@VERSION@';
const kFiles = [/* @FILES@ */];
const kCache = 'tipur-' + kVersion;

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
          names.filter((name) => name.startsWith('tipur-') && name !== kCache).map((name) => caches.delete(name)),
        ),
      )
      .then(() => self.clients.claim()),
  );
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(
    caches
      .open(kCache)
      .then((cache) => cache.match(request, { ignoreSearch: request.mode === 'navigate' }))
      .then((kept) => kept || fetch(request)),
  );
});
