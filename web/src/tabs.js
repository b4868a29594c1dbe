// The page's tabs of this browser hear each other, so that a tab can tell
// the modder when a file it holds is being edited in another tab too, and
// so that a draft whose tab is still open is never taken from it.
//
// Each tab has its own name, kept in sessionStorage so that it outlives a
// reload of that tab. A tab duplicated by the browser starts with a copy of
// that storage, hence of the name: the first tab to answer tells it so,
// and the copy takes a name of its own.
const channelName = "zelt-tabs";
const tabKey = "zelt.tab";

let tab = "";
let channel = null;
let mine = { name: "", edited: false };
const others = new Map(); // tab → { name, edited }
let changed = () => {};

function newName() {
  return crypto.randomUUID();
}

function sessionTab() {
  try {
    let name = sessionStorage.getItem(tabKey);
    if (!name) {
      name = newName();
      sessionStorage.setItem(tabKey, name);
    }
    return name;
  } catch {
    return newName(); // storage is off: this page load is the tab
  }
}

export function thisTab() {
  if (tab === "") tab = sessionTab();
  return tab;
}

function post(kind) {
  channel?.postMessage({ kind, tab: thisTab(), ...mine });
}

function renameTab() {
  tab = newName();
  try {
    sessionStorage.setItem(tabKey, tab);
  } catch {
    // kept for this page load only
  }
  post("hello");
}

function hear({ data }) {
  if (typeof data?.tab !== "string") return;
  if (data.kind === "bye") {
    others.delete(data.tab);
  } else if (data.tab === thisTab()) {
    // Another page holds this tab's name: the one that asked is the copy.
    if (data.kind === "here") renameTab();
    else post("here");
    return;
  } else {
    others.set(data.tab, { name: String(data.name), edited: Boolean(data.edited) });
    if (data.kind === "hello") post("here");
  }
  changed();
}

// Starts listening; `onChange` runs whenever another tab's file or its
// edited state changes.
export function joinTabs(onChange) {
  changed = onChange;
  if (typeof BroadcastChannel === "undefined") return;
  channel = new BroadcastChannel(channelName);
  channel.addEventListener("message", hear);
  window.addEventListener("pagehide", () => post("bye"));
  window.addEventListener("pageshow", (event) => {
    if (event.persisted) post("hello"); // back from the browser's page cache
  });
  post("hello");
}

// Tells the other tabs which file this one holds and whether it is edited.
export function tellTabs(name, edited) {
  if (mine.name === name && mine.edited === edited) return;
  mine = { name, edited };
  post("state");
}

// Whether another tab that is open now has the name `name`.
export function openElsewhere(name) {
  return others.has(name);
}

// How many other tabs hold edits of the file `name`.
export function editedElsewhere(name) {
  let tabs = 0;
  for (const other of others.values()) if (other.edited && other.name === name) tabs += 1;
  return tabs;
}
