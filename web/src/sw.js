// Keeps the site in the browser for a visit without a network: every file
// of it is stored on the first visit, and each request is answered by the
// server when it can be (so an updated site is seen at once) and from the
// store when it cannot. Only the page's own origin is ever asked.
const store = "zelt-site";
const siteFiles = [
  "./",
  "index.html",
  "app.js",
  "app.css",
  "zelt.js",
  "zelt.wasm",
  "manifest.webmanifest",
  "icon.svg",
  "icon-192.png",
  "icon-512.png",
  "samples/units.img",
  "LICENSE.txt",
  "THIRD-PARTY-NOTICES.txt",
  "licenses.txt",
  "graph-worker.js",
  "language-worker.js",
];

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(store).then((cache) => cache.addAll(siteFiles)).then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(self.clients.claim());
});

async function answer(request) {
  const cache = await caches.open(store);
  try {
    const response = await fetch(request);
    if (response.ok) await cache.put(request, response.clone());
    return response;
  } catch (error) {
    const kept = await cache.match(request, { ignoreSearch: true });
    if (kept) return kept;
    throw error;
  }
}

self.addEventListener("fetch", (event) => {
  const { request } = event;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(answer(request));
});
