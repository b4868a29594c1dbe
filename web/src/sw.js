// Keeps the site in the browser, one release at a time, so that a page
// runs the files of one release only, with or without a network.
//
// A release is every file of the site as one build made it: release.mjs
// names it by a hash of those files and writes that name and the list of
// files below when the site is built, so that the browser sees a new
// worker whenever any file of the site changed. The new worker fetches
// every file afresh, past the HTTP cache (a static server that sends only
// Last-Modified would have it answer from there), into a store of its own,
// and is done only when it has them all. It then waits until the page asks
// it to take over (the modder pressed Reload), so that no page is handed
// files of two releases; once it runs, each new page is of its release.
//
// A page keeps its release to the end: what it fetches later (the sample,
// the Graph's worker) comes from the store of the release that it was
// loaded from, which is kept while a page of it is open. Only the page's
// own origin is ever asked.
const release = "unreleased";
const siteFiles = ["./"];

const storePrefix = "zelt-site";
const store = `${storePrefix}-${release}`;
// Which release each open page was loaded from, by the page's client id,
// kept in a store too: the browser stops an idle worker, and its memory
// with it.
const pagesStore = "zelt-pages";
const pageReleases = new Map();
// Pages whose load this worker answered: the browser may not list them
// among its clients yet.
const loading = new Set();

self.addEventListener("install", (event) => {
  const fresh = siteFiles.map((file) => new Request(file, { cache: "no-cache" }));
  event.waitUntil(caches.open(store).then((cache) => cache.addAll(fresh)));
});

self.addEventListener("message", (event) => {
  if (event.data === "zelt:take-over") self.skipWaiting();
});

self.addEventListener("activate", (event) => {
  event.waitUntil(self.clients.claim().then(dropUnused));
});

function pageKey(clientId) {
  return new URL(`/zelt-page/${encodeURIComponent(clientId)}`, self.location.origin).href;
}

async function remember(clientId, name) {
  loading.add(clientId);
  pageReleases.set(clientId, name);
  await (await caches.open(pagesStore)).put(pageKey(clientId), new Response(name));
}

async function releaseOf(clientId) {
  if (!clientId) return store;
  if (!pageReleases.has(clientId)) {
    const kept = await (await caches.open(pagesStore)).match(pageKey(clientId));
    pageReleases.set(clientId, kept ? await kept.text() : store);
  }
  return pageReleases.get(clientId);
}

// Drops the records of pages that are closed and the stores of releases
// that no open page runs, but this worker's own.
async function dropUnused() {
  const listed = new Set((await self.clients.matchAll({ includeUncontrolled: true })).map((client) => client.id));
  for (const clientId of listed) loading.delete(clientId);
  const open = new Set([...listed, ...loading]);
  const pages = await caches.open(pagesStore);
  const used = new Set([store]);
  for (const request of await pages.keys()) {
    const clientId = decodeURIComponent(new URL(request.url).pathname.slice("/zelt-page/".length));
    if (open.has(clientId)) {
      used.add(await (await pages.match(request)).text());
    } else {
      pageReleases.delete(clientId);
      await pages.delete(request);
    }
  }
  for (const name of await caches.keys()) {
    if (name.startsWith(storePrefix) && !used.has(name)) await caches.delete(name);
  }
}

// A file of the release from its store; one that no release holds, from
// the server.
async function answer(name, request) {
  const kept = await (await caches.open(name)).match(request, { ignoreSearch: true });
  return kept ?? fetch(request);
}

// A page that is loaded is of this worker's release.
function navigate(event) {
  const remembered = event.resultingClientId ? remember(event.resultingClientId, store) : Promise.resolve();
  event.waitUntil(remembered.then(dropUnused));
  return answer(store, event.request);
}

self.addEventListener("fetch", (event) => {
  const { request } = event;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(request.mode === "navigate" ? navigate(event) :
    releaseOf(event.clientId).then((name) => answer(name, request)));
});
