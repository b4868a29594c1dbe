// The page's side of its releases. The service worker (sw.js) serves each
// page from one release only; a new release that it has fetched whole waits
// until the modder asks for it. The page tells that it is ready, with a
// Reload button, and reloads only when that is pressed: then the waiting
// worker takes over and the page comes back as the new release.
//
// `bar` is the "A new version is ready" bar and `reload` its button;
// `beforeReload` runs before the page is left, `problem` with an error that
// keeps the page from being kept offline.
export function keepReleases({ bar, reload, beforeReload, problem }) {
  if (!("serviceWorker" in navigator)) return Promise.resolve(null);
  const workers = navigator.serviceWorker;
  // The first visit's worker takes over a page that no worker served: that
  // brings no new release.
  let served = workers.controller !== null;
  let asked = false;
  let registered = null;

  const offer = () => (bar.hidden = false);
  // The release that waits when Reload is pressed: a newer one may have
  // taken the place of the one first offered.
  reload.addEventListener("click", () => {
    beforeReload();
    const waiting = registered?.waiting;
    if (waiting) {
      asked = true;
      waiting.postMessage("zelt:take-over");
    } else {
      location.reload();
    }
  });
  workers.addEventListener("controllerchange", () => {
    if (asked) location.reload();
    // Another tab asked for the new release: this one runs the old one
    // still, whole, until it is reloaded.
    else if (served) offer();
    served = true;
  });

  return workers.register("sw.js").then((registration) => {
    registered = registration;
    const watch = (worker) => {
      worker?.addEventListener("statechange", () => {
        if (worker.state === "installed" && workers.controller) offer();
      });
    };
    if (registration.waiting && workers.controller) offer();
    watch(registration.installing);
    // The browser looks for a new worker on each visit.
    registration.addEventListener("updatefound", () => watch(registration.installing));
    return registration;
  }, (error) => {
    problem(error);
    return null;
  });
}
