// The edited text kept in this browser's local storage, one draft per
// opened file name, so that a reload, a closed tab or another file opened
// over it loses nothing. Local storage, not IndexedDB: it writes at once,
// so a draft kept while the page is being left is really kept.
//
// A draft is { name, text, savedAt, opened }: `opened` is the file it was
// made from ({ isSource, size, bytes } with the bytes in base64), or null when
// it was too large to keep beside the text, or nothing was opened.
const prefix = "zelt.draft:";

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

// Keeps `text` as the draft of `opened` (the file the editor holds, or
// null). Says how: "kept", "text only" when the file itself did not fit
// too, or "not kept".
export function keepDraft(opened, text) {
  const name = opened?.name ?? "";
  const draft = { name, text, savedAt: Date.now(), opened: null };
  if (opened?.bytes) {
    const withFile = { ...draft, opened: { isSource: opened.isSource, size: opened.size, bytes: base64Of(opened.bytes) } };
    if (store(prefix + name, withFile)) return "kept";
  }
  return store(prefix + name, draft) ? (opened?.bytes ? "text only" : "kept") : "not kept";
}

export function discardDraft(name) {
  try {
    localStorage.removeItem(prefix + name);
  } catch {
    // storage is off: there is no draft either
  }
}

function readDraft(key) {
  try {
    const draft = JSON.parse(localStorage.getItem(key));
    return typeof draft?.text === "string" && typeof draft.name === "string" ? draft : null;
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

export function draftOf(name) {
  try {
    return readDraft(prefix + name);
  } catch {
    return null;
  }
}
