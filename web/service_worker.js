// service_worker.js - keeps the page working offline once it was opened over HTTP: every request of
// its own (the page, its manifest, its icon) goes to the network first and is kept; without a network
// the kept copy answers. The page itself asks for nothing else, and the worksheets never pass here.
'use strict';
const CACHE = 'sc5view';
const OWN = ['sc5view.html', 'sc5view.webmanifest', 'sc5view-icon.svg'];

self.addEventListener('install', (e) => {
  e.waitUntil(caches.open(CACHE).then((c) => c.addAll(OWN)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (e) => e.waitUntil(self.clients.claim()));

self.addEventListener('fetch', (e) => {
  const url = new URL(e.request.url);
  if (e.request.method !== 'GET' || url.origin !== self.location.origin) return;
  e.respondWith(fetch(e.request).then((response) => {
    if (response.ok) {
      const copy = response.clone();
      caches.open(CACHE).then((c) => c.put(e.request, copy));
    }
    return response;
  }, () => caches.match(e.request, { ignoreSearch: true }).then((kept) => kept || Response.error())));
});
