// The site's service worker (the built sw.js) run in Node on a fake of its
// world: a cache that fails never fails a request the network can answer,
// for the site's files, the files kept later and the PC font alike; a cache
// that holds the file serves it without the network.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { siteFacts } from './facts.mjs';
import { siteDir } from './harness.mjs';

const kScope = 'https://tipur.example/';
const kWorker = readFileSync(join(siteDir, 'sw.js'), 'utf8');
const kLaterFile = readFileSync(join(siteDir, 'index.html'), 'utf8').match(/data-text="([^"]+)"/)[1];

// The worker's fetch handler over `storage` (what CacheStorage does: 'fails'
// rejects every call, 'holds' has every file, 'empty' none, 'reads fail' opens
// but cannot read), with a network that answers every request. Gives
// `respond(file)`: { body, network } for one request of the page's.
function worker(storage) {
  const listeners = {};
  const fetched = [];
  const failure = () => Promise.reject(new DOMException('the storage went away', 'InvalidStateError'));
  const cache = {
    match: (request) =>
      storage === 'reads fail'
        ? failure()
        : Promise.resolve(
            storage === 'holds' ? new Response('kept ' + new URL(request.url ?? request).pathname) : undefined,
          ),
    put: () => Promise.resolve(),
    keys: () => Promise.resolve([]),
    delete: () => Promise.resolve(true),
  };
  const caches = {
    open: () => (storage === 'fails' ? failure() : Promise.resolve(cache)),
    has: () => (storage === 'fails' ? failure() : Promise.resolve(true)),
    keys: () => (storage === 'fails' ? failure() : Promise.resolve([])),
    delete: () => Promise.resolve(true),
  };
  const fetch = (request) => {
    fetched.push(new URL(request.url).pathname);
    return Promise.resolve(new Response('network ' + new URL(request.url).pathname));
  };
  const self = {
    location: new URL(kScope + 'sw.js'),
    addEventListener: (type, listener) => {
      listeners[type] = listener;
    },
    skipWaiting: () => Promise.resolve(),
    clients: { claim: () => Promise.resolve() },
  };
  new Function('self', 'caches', 'fetch', kWorker)(self, caches, fetch);
  return async (file) => {
    let answer = null;
    const waits = [];
    listeners.fetch({
      request: new Request(kScope + file),
      respondWith: (promise) => {
        answer = promise;
      },
      waitUntil: (promise) => waits.push(promise),
    });
    assert.notEqual(answer, null, `the worker answers ${file}`);
    const body = await (await answer).text();
    await Promise.all(waits);
    return { body, network: fetched.includes('/' + file) };
  };
}

describe('the service worker', () => {
  const files = [
    ['a file of the site', 'xterm.mjs'],
    ['a file kept later', kLaterFile],
    ['the PC font', siteFacts.pcFont.file],
  ];
  for (const [what, file] of files) {
    test(`${what}: from the cache while it works, from the network when it fails`, async () => {
      assert.deepEqual(await worker('holds')(file), { body: 'kept /' + file, network: false }, 'kept');
      for (const storage of ['empty', 'fails', 'reads fail']) {
        assert.deepEqual(await worker(storage)(file), { body: 'network /' + file, network: true }, storage);
      }
    });
  }
});
