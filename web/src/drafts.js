// The edited text kept in this browser's local storage, so that a reload,
// a closed tab or another file opened over it loses nothing. Local
// storage, not IndexedDB: it writes at once, so a draft kept while the
// page is being left is really kept.
//
// Each document that a tab puts into its editor has a draft of its own,
// under a key made of the tab's name and a name of the document's: two
// tabs editing the same file, or one tab that opens it twice, never write
// over each other's draft. A draft is dropped only when asked to (its tab
// saved the text, or the modder discarded it), never because another tab
// saved or undid something.
//
// A draft is { id, tab, name, text, savedAt, opened }: `tab` is the tab
// that keeps it, `name` the opened file's, `opened` the file it was made
// from ({ isSource, size, names, bytes } with the bytes in base64, names
// "meaning" for an image listed with names by meaning), or null when
// it was too large to keep beside the text, or nothing was opened.
import { thisTab } from "./tabs.js";

const prefix = "zelt.draft:";

// A name for the draft of a document just put into the editor.
export function newDraftId() {
  return `${thisTab()}:${crypto.randomUUID()}`;
}

export function isDraftKey(key) {
  return key === null || key.startsWith(prefix);
}

// The opened file's bytes change only when another file is opened: kept
// once in base64, not again on every keystroke.
const encoded = new WeakMap();

function base64Of(bytes) {
  if (encoded.has(bytes)) return encoded.get(bytes);
  let binary = "";
  const chunk = 0x8000;
  for (let at = 0; at < bytes.length; at += chunk) {
    binary += String.fromCharCode(...bytes.subarray(at, at + chunk));
  }
  encoded.set(bytes, btoa(binary));
  return encoded.get(bytes);
}

export function bytesOf(base64) {
  return Uint8Array.from(atob(base64), (character) => character.charCodeAt(0));
}

function store(key, draft) {
  try {
    localStorage.setItem(key, JSON.stringify(draft));
    return true;
  } catch {
    return false; // over the browser's quota, or storage is off
  }
}

// Keeps `text` as the draft `id` of `opened` (the file the editor holds,
// or null), this tab's, edited at `savedAt`. Says how: "kept", "text only"
// when the file itself did not fit too, or "not kept".
export function keepDraft(id, opened, text, savedAt) {
  const name = opened?.name ?? "";
  const draft = { tab: thisTab(), name, text, savedAt, opened: null };
  if (opened?.bytes) {
    const withFile = { ...draft, opened: { isSource: opened.isSource, size: opened.size, names: opened.names ?? null,
                                           bytes: base64Of(opened.bytes) } };
    if (store(prefix + id, withFile)) return "kept";
  }
  return store(prefix + id, draft) ? (opened?.bytes ? "text only" : "kept") : "not kept";
}

export function discardDraft(id) {
  try {
    localStorage.removeItem(prefix + id);
  } catch {
    // storage is off: there is no draft either
  }
}

// A draft kept before drafts had tabs has its file name for an id and no
// tab: it is offered as any other, as one whose tab is closed.
function readDraft(key) {
  try {
    const draft = JSON.parse(localStorage.getItem(key));
    if (typeof draft?.text !== "string" || typeof draft.name !== "string") return null;
    return { ...draft, id: key.slice(prefix.length), tab: typeof draft.tab === "string" ? draft.tab : "" };
  } catch {
    return null;
  }
}

// Every kept draft, the newest first.
export function keptDrafts() {
  let keys = [];
  try {
    keys = Object.keys(localStorage).filter((key) => key.startsWith(prefix));
  } catch {
    return [];
  }
  return keys.map(readDraft).filter(Boolean).sort((a, b) => b.savedAt - a.savedAt);
}

// The drafts of the file `name`, the newest first.
export function draftsOf(name) {
  return keptDrafts().filter((draft) => draft.name === name);
}

// The draft `id` as it is kept now (another tab may have taken it since it
// was offered), or null.
export function draftNamed(id) {
  return readDraft(prefix + id);
}
