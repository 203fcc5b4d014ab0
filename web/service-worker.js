// Keeps the site's files, so the page starts offline once it has loaded.
// scripts/build_web.sh fills in the list and a version that changes with them.
"use strict";
const VERSION = "@VERSION@";
const FILES = [@FILES@];
const CACHE = "pictavine-" + VERSION;

self.addEventListener("install", (e) => {
  e.waitUntil(caches.open(CACHE).then((c) => c.addAll(FILES)).then(() => self.skipWaiting()));
});
self.addEventListener("activate", (e) => {
  e.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith("pictavine-") && n !== CACHE)
      .map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});
// The site's own files from the cache first; the page's address with any
// query (?platform=...) is the page itself.
self.addEventListener("fetch", (e) => {
  const url = new URL(e.request.url);
  if (e.request.method !== "GET" || url.origin !== location.origin) return;
  const key = new Request(url.pathname);
  e.respondWith(caches.open(CACHE).then((c) => c.match(key).then((hit) => hit || fetch(e.request))));
});
