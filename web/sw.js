// The page's service worker: the whole game kept in one cache, so that it starts without a
// network (the game then sees the network as off). The cache is named after a digest of the files
// it holds (written in by cmake/web_page.cmake), so a new build is fetched whole once and the old
// copy dropped, while an unchanged build is never fetched again.
'use strict';

const CACHE = 'varnok-@VERSION@';
const FILES = [
  './',
@FILES@];

self.addEventListener('install', (event) => {
  // Fetched afresh, past the browser's HTTP cache, so the copy is this build's whole.
  event.waitUntil(
    caches.open(CACHE)
      .then((cache) => cache.addAll(FILES.map((f) => new Request(f, { cache: 'reload' }))))
      .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches.keys()
      .then((keys) => Promise.all(keys.filter((k) => k.startsWith('varnok-') && k !== CACHE).map((k) => caches.delete(k))))
      .then(() => self.clients.claim()));
});

// From the cache first; what it lacks comes from the network. The page's own address with a
// query (?driver) is the same page.
self.addEventListener('fetch', (event) => {
  const req = event.request;
  if (req.method !== 'GET' || new URL(req.url).origin !== self.location.origin) return;
  const key = req.mode === 'navigate' ? './' : req;
  event.respondWith(caches.open(CACHE).then((cache) =>
    cache.match(key, { ignoreSearch: req.mode === 'navigate' }).then((hit) => hit || fetch(req))));
});
