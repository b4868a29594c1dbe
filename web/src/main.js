// The page: an image opened or dropped is listed into the editor by the
// library's ListImage, a saved source goes into it as it is; Assemble runs
// AssembleSource on the editor's text, Compare runs CompareScripts between
// the opened file and that text. The libraries run in this page (zelt.js,
// zelt.wasm): no byte leaves it. What the modder types is kept: a file that
// is not an image never replaces it, another file opened over edits asks
// first, and the edits are kept as a draft in the browser. The language
// service of zeltls answers in the editor as one types, and draws the
// outline. The Graph panel draws the flow of the event at the cursor.
import "./style.css";
import { EditorState, Text } from "@codemirror/state";
import {
  EditorView,
  drawSelection,
  highlightActiveLine,
  highlightActiveLineGutter,
  highlightSpecialChars,
  keymap,
  lineNumbers,
  placeholder,
} from "@codemirror/view";
import { defaultKeymap, history, historyKeymap } from "@codemirror/commands";
import { gotoLine, highlightSelectionMatches, openSearchPanel, searchKeymap } from "@codemirror/search";
import { indentUnit } from "@codemirror/language";
import { scriptSupport } from "./script-language.js";
import { faultField, markFault, markedLines } from "./fault-mark.js";
import { bytesOf, discardDraft, draftNamed, draftsOf, isDraftKey, keepDraft, keptDrafts, newDraftId } from "./drafts.js";
import { editedElsewhere, joinTabs, openElsewhere, tellTabs } from "./tabs.js";
import { keepReleases } from "./releases.js";
import { tabOnceEntered } from "./editor-entry.js";
import { count, whyNotAnImage } from "./stopped-listing.js";
import { DocumentUri, connectLanguageService } from "./language-service.js";
import { showOutline } from "./outline.js";
import { graphPanel } from "./graph-panel.js";
import { narrowPanes } from "./narrow-panes.js";
import { namesChoice } from "./names-choice.js";
import { chooseMergeSides } from "./merge-dialog.js";
import { nextDiagnostic } from "@codemirror/lint";

const encoder = new TextEncoder();
const decoder = new TextDecoder();

const $ = (id) => document.getElementById(id);
const ui = {
  open: $("open"),
  file: $("open-file"),
  namesByMeaning: $("names-by-meaning"),
  merge: $("merge"),
  assemble: $("assemble"),
  downloadListing: $("download-listing"),
  compare: $("compare"),
  outlineToggle: $("outline-toggle"),
  outline: $("outline"),
  graphToggle: $("graph-toggle"),
  help: $("help"),
  fileName: $("file-name"),
  start: $("start"),
  startOpen: $("start-open"),
  openSample: $("open-sample"),
  startTyping: $("start-typing"),
  drafts: $("drafts"),
  draftList: $("draft-list"),
  editor: $("editor"),
  drop: $("drop-overlay"),
  output: $("output"),
  outputTitle: $("output-title"),
  outputActions: $("output-actions"),
  outputNote: $("output-note"),
  outputNotes: $("output-notes"),
  outputText: $("output-text"),
  status: $("status"),
  position: $("position"),
  helpDialog: $("help-dialog"),
  helpClose: $("help-close"),
  confirm: $("confirm-dialog"),
  confirmTitle: $("confirm-title"),
  confirmText: $("confirm-text"),
  confirmKeep: $("confirm-keep"),
  confirmOther: $("confirm-other"),
  confirmReplace: $("confirm-replace"),
  mergeSides: {
    dialog: $("merge-dialog"), form: $("merge-form"), base: $("merge-base"), ours: $("merge-ours"),
    theirs: $("merge-theirs"), cancel: $("merge-cancel"),
  },
};

const pageTitle = document.title;

let zelt = null; // the libraries, once loaded
let view = null;
// The file the editor's text came from: { name, bytes, isSource, size,
// names }, bytes null when only its name is known (a draft kept without
// it), names "meaning" for an image listed with names by meaning; null
// when the text was typed.
let opened = null;
let cleanDoc = Text.empty; // the text as opened or last downloaded: what "edited" is measured against
let touched = false; // edited since the document was put in: only then is its draft kept
let draftId = newDraftId(); // the name of the editor's document's draft
let keptDoc = null; // the text that its draft holds, once kept
let leavingAsked = false; // the modder asked for the reload that is under way, with the draft kept
let lastDownload = null;
let graph = null; // the Graph panel, once the libraries are loaded
let panes = null; // which of the editor and the panels a narrow screen shows
let byMeaning = () => false; // whether an image opened is listed with names by meaning
const timings = {}; // page time of the last run of each action, in ms

// --- The editor -----------------------------------------------------------

// The page's keys, in the editor and anywhere else on the page. In the
// editor they come before its own (Ctrl+Enter would insert a line).
const pageKeys = [
  { key: "Mod-Enter", run: () => assemble() },
  { key: "Mod-s", run: () => downloadListing() },
  { key: "Mod-o", run: () => chooseFile() },
  { key: "Mod-f", run: () => searchSource() },
  { key: "Mod-Alt-g", run: () => askLine() },
  { key: "Mod-Alt-f", run: () => toggleGraph() },
  { key: "F1", run: () => showHelp() },
];

function keyName(event) {
  if (event.shiftKey) return null;
  const key = event.key.length === 1 ? event.key.toLowerCase() : event.key;
  return `${event.ctrlKey || event.metaKey ? "Mod-" : ""}${event.altKey ? "Alt-" : ""}${key}`;
}

function editorExtensions(commands, lineKind, languageService) {
  return [
    lineNumbers(),
    highlightActiveLineGutter(),
    highlightSpecialChars(),
    history(),
    drawSelection(),
    highlightActiveLine(),
    highlightSelectionMatches(),
    // A listing is laid out with tabs: Tab types one, as in a text editor,
    // once the editor was entered; Esc then Tab leaves it.
    indentUnit.of("\t"),
    EditorState.tabSize.of(8),
    tabOnceEntered,
    keymap.of([
      ...pageKeys.map(({ key, run }) => ({ key, run: () => (run(), true), preventDefault: true })),
      ...defaultKeymap,
      ...historyKeymap,
      ...searchKeymap,
    ]),
    // The editable text is focusable anyway; saying so lets checkers see
    // that its scrolling region can be reached by keyboard.
    EditorView.contentAttributes.of({
      tabindex: "0",
      "aria-label": "Script source",
      "aria-describedby": "editor-keys",
      "aria-keyshortcuts": "Control+Enter Control+S Control+O Control+F Control+Alt+G Control+Alt+F F1 F12 Control+Space " +
        "Control+Shift+M F8 Control+I F2",
    }),
    placeholder("Type or paste a script source, or open a script image to list it."),
    scriptSupport(commands, lineKind),
    languageService,
    faultField,
    // A file dropped on the editor is opened by the page, not pasted in.
    EditorView.domEventHandlers({
      drop: (event) => event.dataTransfer?.types.includes("Files") ?? false,
    }),
    EditorView.updateListener.of((update) => {
      if (update.docChanged) documentEdited();
      if (update.selectionSet || update.docChanged || update.focusChanged) showPosition(update.state);
      if (update.docChanged) graph?.textChanged();
      else if (update.selectionSet) graph?.cursorMoved();
    }),
  ];
}

let extensions = [];

function showPosition(state) {
  const head = state.selection.main.head;
  const line = state.doc.lineAt(head);
  const leave = view?.hasFocus ? " · Esc, Tab: leave the editor" : "";
  ui.position.textContent = `Ln ${line.number}, Col ${head - line.from + 1} · CR LF${leave}`;
}

// The editor keeps its lines apart; every line of the source ends with
// CR LF, as zeltlist writes them.
function sourceText() {
  return savedText(view.state.doc);
}

function savedText(doc) {
  return doc.sliceString(0, doc.length, "\r\n");
}

// The lines of a text as a file of it holds them: a last line end closes
// the last line and starts none. Every count of lines that the page shows
// is this one.
function lineCount(doc) {
  return doc.lines - (doc.line(doc.lines).length === 0 ? 1 : 0);
}

function baseName() {
  if (!opened) return "script";
  const dot = opened.name.lastIndexOf(".");
  return dot > 0 ? opened.name.slice(0, dot) : opened.name;
}

function displayName(name) {
  return name === "" ? "the untitled source" : name;
}

// --- The document: what the editor holds, whether it is edited ------------

function isEdited() {
  return view !== null && !view.state.doc.eq(cleanDoc);
}

// Puts a new document into the editor, with a history of its own.
function showDocument(text, file, clean = text) {
  opened = file;
  view.setState(EditorState.create({ doc: text, extensions }));
  // The very document when it is the clean text: comparing the two then
  // skips every part that an edit left alone.
  cleanDoc = clean === text ? view.state.doc : Text.of(clean.split(/\r\n|\r|\n/));
  touched = false;
  draftId = newDraftId();
  keptDoc = null;
  hideStart();
  scheduleOutline(0);
  graph?.documentReplaced();
  documentChanged();
  showPosition(view.state);
  // A new document starts at its top, where the caret is, whatever the
  // last one's scroll offset was; the keyboard goes on from there.
  view.scrollDOM.scrollTop = 0;
  view.scrollDOM.scrollLeft = 0;
  view.focus();
}

function documentEdited() {
  timings.editedAt = performance.now();
  touched = true;
  scheduleDraft();
  scheduleOutline();
  scheduleRecheck();
  documentChanged();
}

// The marks of the document's state: the title and the file name tell an
// edited text, the actions whether they have anything to work on.
function documentChanged() {
  const edited = isEdited();
  const name = opened ? opened.name : "untitled source";
  const shown = opened !== null || edited;
  document.title = shown ? `${edited ? "● " : ""}${name}${edited ? " (edited)" : ""} · zelt` : pageTitle;
  const details = opened ? [name, ...(opened.bytes ? [count(opened.size, "byte")] : []), ...(opened.isSource ? ["source"] : [])] : [name];
  ui.fileName.textContent = shown ? details.join(" · ") : "nothing opened";
  if (edited) ui.fileName.append(" · ", badge("edited"));
  tellTabs(opened?.name ?? "", edited);
  if (opened && editedElsewhere(opened.name) > 0) ui.fileName.append(" · ", badge("also edited in another tab"));
  showAvailability();
}

function badge(text) {
  return Object.assign(document.createElement("span"), { className: "edited", textContent: text });
}

// Another tab began or stopped editing a file: the file name tells when it
// is this tab's, and the status says so once when it begins.
let sharedEdits = 0;
function otherTabsChanged() {
  if (!view) return;
  const elsewhere = opened ? editedElsewhere(opened.name) : 0;
  if (elsewhere > 0 && sharedEdits === 0) {
    setStatus(`${opened.name} is being edited in another tab. Each tab keeps its own draft of it.`);
  }
  sharedEdits = elsewhere;
  documentChanged();
}

// --- Drafts: the edited text kept in the browser --------------------------

let draftTimer = 0;

function scheduleDraft() {
  clearTimeout(draftTimer);
  draftTimer = setTimeout(saveDraft, 400);
}

// Keeps the edited text as its document's draft. A text that is back as it
// was opened leaves the draft as it stands: its edits may be what the
// modder undid too far. A draft is kept again only when its text changed,
// so that its time is that of its last edit. Says whether the edits are
// safe in the browser.
function saveDraft(savedAt = Date.now()) {
  clearTimeout(draftTimer);
  draftTimer = 0;
  if (!view || !touched || !isEdited() || view.state.doc === keptDoc) return true;
  const how = keepDraft(draftId, opened, view.state.doc.toString(), savedAt);
  if (how !== "not kept") {
    keptDoc = view.state.doc;
  } else {
    setStatus("The browser did not keep a draft of the edits (its storage is full or off): download the listing " +
              "to keep them.", "error");
  }
  return how !== "not kept";
}

// A kept draft as the editor's document again: its text, the file it was
// made from and, when that file came along, its text as opened, so that
// "edited" and Compare mean what they meant before. The draft becomes this
// tab's, unless the tab that keeps it is open: that one goes on with it,
// and this tab keeps a copy of its own.
async function restoreDraft(offered) {
  if (!(await mayReplace(`the draft of ${displayName(offered.name)}`))) return;
  const draft = draftNamed(offered.id) ?? offered; // as kept now, else as offered
  const bytes = draft.opened ? bytesOf(draft.opened.bytes) : null;
  const file = draft.name === "" ? null :
    { name: draft.name, bytes, isSource: draft.opened?.isSource ?? false, size: draft.opened?.size ?? 0,
      names: draft.opened?.names ?? null };
  showDocument(draft.text, file, bytes ? openedText(file) : "");
  if (!openElsewhere(draft.tab) && draftNamed(draft.id)) draftId = draft.id;
  touched = true;
  saveDraft(draft.savedAt);
  showOutput("restore", 0, `Restored the draft of ${displayName(draft.name)}, kept ${keptAt(draft)}`,
             "", "ok");
  setStatus(`Restored the draft of ${displayName(draft.name)}: ${count(lineCount(view.state.doc), "line")}`, "ok");
}

function keptAt(draft) {
  return new Date(draft.savedAt).toLocaleString("en-GB", { dateStyle: "medium", timeStyle: "short" });
}

function dropDraft(draft) {
  discardDraft(draft.id);
  showDrafts();
  setStatus(`Discarded the draft of ${displayName(draft.name)}`);
}

// The drafts kept from earlier visits, offered on the first screen.
function showDrafts() {
  const drafts = keptDrafts();
  ui.draftList.replaceChildren(...drafts.map(draftItem));
  ui.drafts.hidden = drafts.length === 0;
}

// How large a draft is, as its file would be.
function draftSize(draft) {
  const doc = Text.of(draft.text.split("\n"));
  return `${count(lineCount(doc), "line")}, ${count(encoder.encode(savedText(doc)).length, "byte")}`;
}

function draftItem(draft) {
  const item = document.createElement("li");
  item.dataset.name = draft.name;
  const what = document.createElement("span");
  const where = openElsewhere(draft.tab) ? ", being edited in another tab" : "";
  what.append(Object.assign(document.createElement("strong"), { textContent: displayName(draft.name) }),
              `, ${draftSize(draft)}, kept ${keptAt(draft)}${where}`);
  item.append(what, actionButton("Restore", () => restoreDraft(draft), `Restore the draft of ${displayName(draft.name)}`),
              actionButton("Discard", () => dropDraft(draft), `Discard the draft of ${displayName(draft.name)}`));
  return item;
}

function actionButton(label, run, description) {
  const button = document.createElement("button");
  button.type = "button";
  button.textContent = label;
  if (description) button.setAttribute("aria-label", description);
  button.addEventListener("click", run);
  return button;
}

// --- The outline ----------------------------------------------------------

let outlineTimer = 0;

// The outline follows the text while it is shown, a little after the
// language service has been told of the last edit.
function scheduleOutline(delay = 700) {
  clearTimeout(outlineTimer);
  if (ui.outline.hidden) return;
  outlineTimer = setTimeout(() => {
    showOutline(view, ui.outline).catch((error) => setStatus(`The outline could not be made: ${error.message}`, "error"));
  }, delay);
}

function toggleOutline() {
  if (!view) return;
  panes.toggle("outline", () => {
    const show = ui.outline.hidden;
    ui.outline.hidden = !show;
    ui.outlineToggle.setAttribute("aria-expanded", String(show));
    if (show) {
      hideStart();
      scheduleOutline(0);
    }
    view.requestMeasure();
  });
}

// --- The Graph panel ------------------------------------------------------

function toggleGraph() {
  if (!graph) return;
  hideStart();
  panes.toggle("graph", () => graph.toggle());
}

// --- Asking before edits are replaced -------------------------------------

// Gives "replace", "other" (the answer `otherLabel` names, when there is
// one) or null for keeping on editing.
function ask(title, text, replaceLabel, otherLabel = "") {
  ui.confirmTitle.textContent = title;
  ui.confirmText.textContent = text;
  ui.confirmReplace.textContent = replaceLabel;
  ui.confirmOther.textContent = otherLabel;
  ui.confirmOther.hidden = otherLabel === "";
  ui.confirm.showModal();
  return new Promise((resolve) => {
    const answer = (choice) => {
      ui.confirm.close();
      resolve(choice);
    };
    ui.confirmReplace.onclick = () => answer("replace");
    ui.confirmOther.onclick = () => answer("other");
    ui.confirmKeep.onclick = () => answer(null);
    ui.confirm.oncancel = (event) => {
      event.preventDefault();
      answer(null);
    };
  });
}

// What becomes of the edits when the editor's text gives way, for the
// questions that ask first.
function fateOfEdits() {
  const name = displayName(opened?.name ?? "");
  return saveDraft() ? `The edits stay kept in this browser as the draft of ${name}, offered when it is opened again.` :
    "The browser could not keep them as a draft: they will be lost.";
}

// Whether the editor's text may give way to `what`: at once when it is not
// edited, else when the modder says so.
async function mayReplace(what) {
  if (!isEdited()) return true;
  const name = displayName(opened?.name ?? "");
  const replace = await ask("Replace the edited text?",
                            `The editor holds edits of ${name} that are not downloaded. Open ${what} in their place? ` +
                            fateOfEdits(), `Open ${what}`) === "replace";
  if (!replace) setStatus(`Kept editing ${name}; ${what} was not opened.`);
  return replace;
}

// A source the modder has worked on: edited text, or a source opened as it
// is. An image listed over it may keep its names and comments.
function holdsSource() {
  return view.state.doc.length > 0 && (isEdited() || opened?.isSource === true);
}

// The name that the editor's source goes by in zeltlist's note on what it
// kept: the opened source's, else the name Download listing gives it.
function heldSourceName() {
  return opened?.isSource ? opened.name : `${baseName()}.src`;
}

// Whether the image `name` is listed keeping the held source's names and
// comments ("keep"), with names of its own ("own"), or not at all (null).
async function howToListOver(name) {
  const held = heldSourceName();
  const edits = isEdited() ? ` ${fateOfEdits()}` : "";
  const choice = await ask(`Keep the names and comments of ${held}?`,
                           `The editor holds ${isEdited() ? "edits of" : "the source"} ${held}. List ${name} keeping ` +
                           `its label names and comments wherever ${name} runs the same code, or with names of its ` +
                           `own?${edits}`, "Keep names and comments", "List with its own names");
  if (choice === null) setStatus(`Kept editing ${held}; ${name} was not opened.`);
  return choice === "replace" ? "keep" : choice === "other" ? "own" : null;
}

// --- What the page shows --------------------------------------------------

function setStatus(text, kind = "") {
  ui.status.textContent = text;
  ui.status.dataset.kind = kind;
}

// Assemble and Compare say why they cannot run yet rather than vanish: the
// buttons stay focusable, with the reason as their description.
function setReason(button, reason) {
  button.disabled = false;
  button.dataset.action ??= button.title;
  if (reason) {
    button.setAttribute("aria-disabled", "true");
    button.title = reason;
  } else {
    button.removeAttribute("aria-disabled");
    button.title = button.dataset.action;
  }
}

function showAvailability() {
  const empty = view.state.doc.length === 0;
  const nothing = "Nothing to assemble yet: open a script image or source, or type one.";
  setReason(ui.assemble, empty ? nothing : "");
  setReason(ui.downloadListing, empty ? "Nothing to download yet: the editor is empty." : "");
  setReason(ui.compare, !opened ? "Compare needs an opened image or source to compare the edited text with." :
    !opened.bytes ? `Compare needs ${opened.name} itself, which the draft could not keep: open it again.` :
    empty ? nothing : "");
}

// True, with the reason in the status line, when `button` cannot run now.
function unavailable(button) {
  if (button.getAttribute("aria-disabled") !== "true") return false;
  setStatus(button.title, "error");
  return true;
}

// The panel under the editor: the messages of the last action, as the
// program printed them, a sentence about them and what can be done next.
let outputSerial = 0;
// `notes` are what the program says on standard error besides its
// message, as it prints them.
// A follow-up (`followUp`) tells anew of the last action's outcome, and is
// no outcome of its own.
function showOutput(action, exitCode, title, text, kind, { note = "", notes = [], actions = [], followUp = false } = {}) {
  if (!followUp) {
    ui.output.dataset.serial = String(++outputSerial);
    delete ui.output.dataset.following;
    clearTimeout(recheckTimer);
  }
  ui.output.dataset.action = action;
  ui.output.dataset.exit = String(exitCode);
  ui.output.dataset.kind = kind;
  ui.outputTitle.textContent = title;
  ui.outputText.textContent = text;
  ui.outputText.hidden = text === "";
  ui.outputNote.textContent = note;
  ui.outputNote.hidden = note === "";
  ui.outputNotes.replaceChildren(...notes.map((line) => Object.assign(document.createElement("p"), { textContent: line })));
  ui.outputNotes.hidden = notes.length === 0;
  ui.outputActions.replaceChildren(...actions.map(({ label, run, id }) =>
    Object.assign(actionButton(label, run), id ? { id } : {})));
}

function lines(bytes) {
  return decoder.decode(bytes).replace(/\r\n$/, "").replace(/\r\n/g, "\n");
}

// The first line of the message that ended a run, as the library keeps it.
function firstMessageLine(result) {
  return result.messageLines.length > 0 ? decoder.decode(result.messageLines[0]) : "";
}

function notesOf(program, result) {
  return result.notes.map((note) => `${program}: ${decoder.decode(note)}`);
}

function warningsText(result) {
  return result.warnings.map((warning) => `warning: ${decoder.decode(warning)}`).join("\n");
}

function milliseconds(ms) {
  return ms < 10 ? `${ms.toFixed(1)} ms` : `${Math.round(ms)} ms`;
}

function download(bytes, name, type) {
  if (lastDownload) URL.revokeObjectURL(lastDownload);
  lastDownload = URL.createObjectURL(new Blob([bytes], { type }));
  const link = document.createElement("a");
  link.href = lastDownload;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
}

// The first screen stands where the editor will be until a document, or
// the modder's typing, takes its place.
function hideStart() {
  if (ui.start.hidden) return;
  ui.start.hidden = true;
  ui.editor.hidden = false;
  view.requestMeasure();
}

function startTyping() {
  hideStart();
  panes.showEditor();
  view.focus();
}

function searchSource() {
  if (!view) return;
  hideStart();
  panes.showEditor();
  openSearchPanel(view);
}

function askLine() {
  if (!view) return;
  hideStart();
  panes.showEditor();
  gotoLine(view);
}

function showHelp() {
  if (!ui.helpDialog.open) ui.helpDialog.showModal();
}

// The caret goes where the fault is, with nothing selected: what the modder
// types next mends it, and one Backspace removes one character.
function goToFault() {
  const mark = view.state.field(faultField);
  if (mark === null) return;
  panes.showEditor();
  view.dispatch({ selection: { anchor: mark.from }, effects: EditorView.scrollIntoView(mark.from, { y: "center" }) });
  view.focus();
}

// The caret at the start of a line, as a link to a line puts it.
function goToLine(line) {
  panes.showEditor();
  const at = view.state.doc.line(line).from;
  view.dispatch({ selection: { anchor: at }, effects: EditorView.scrollIntoView(at, { y: "center" }) });
  view.focus();
}

// --- Opening --------------------------------------------------------------

function chooseFile() {
  if (zelt) ui.file.click();
}

// The file is read whole: whether it is a source depends on its first line
// that says anything, which may come after any number of comments, and
// zeltmake and zeltdiff read a source whole too.
async function openFile(file) {
  if (!zelt) return;
  const started = performance.now();
  const bytes = new Uint8Array(await file.arrayBuffer());
  if (zelt.startsAsScriptSource(bytes)) await openSource(file, bytes, started);
  else await listImage(file, bytes, started);
}

// The text of an opened file as it first stands in the editor.
function openedText(file) {
  if (file.isSource) return decoder.decode(file.bytes);
  const result = file.names === "meaning" ? zelt.listImageByMeaning(file.name, file.bytes) : zelt.listImage(file.bytes);
  return listingOf(result);
}

// What a listing run wrote before its message, if any.
function listingOf(result) {
  return decoder.decode(result.text.subarray(0, result.messageStart));
}

// Decoded as a listing is, so that Download listing of a source with CR LF
// line ends gives its bytes back.
async function openSource(file, bytes, started) {
  const asked = performance.now();
  if (!(await mayReplace(file.name))) return;
  const waited = performance.now() - asked;
  showDocument(decoder.decode(bytes), { name: file.name, bytes, isSource: true, size: file.size });
  timings.open = { total: performance.now() - started - waited, bytes: bytes.length };
  showOutput("open", 0, `${file.name}: opened as a script source, not listed`, "", "ok", draftOffer(file.name));
  setStatus(`Opened ${file.name} as a source: ${count(lineCount(view.state.doc), "line")} in ` +
            `${milliseconds(timings.open.total)}`, "ok");
}

async function listImage(file, bytes, started) {
  // The largest image and one byte more, which tells a file that is too
  // large, as zeltlist reads a file: the page keeps no more of an image.
  const image = bytes.slice(0, zelt.largestImage() + 1);
  const names = byMeaning() ? "meaning" : null;
  const called = performance.now();
  let result = names ? zelt.listImageByMeaning(file.name, image) : zelt.listImageFile(file.name, image);
  let returned = performance.now();
  const source = { name: file.name, bytes: image, isSource: false, size: file.size, names };
  if (result.exitCode !== 0) {
    refuseImage(source, result, listingOf(result));
    return;
  }
  // The time that the question waited for the modder is no time of the page's.
  const asked = performance.now();
  const how = holdsSource() ? await howToListOver(file.name) : (await mayReplace(file.name)) ? "own" : null;
  if (how === null) return;
  const waited = performance.now() - asked;
  let command = `zeltlist${names ? " --names" : ""} ${file.name}`;
  if (how === "keep") {
    const held = heldSourceName();
    command = `zeltlist --names-from ${held} ${file.name}`;
    const keptFrom = performance.now();
    result = zelt.listImageKeepingNames(held, encoder.encode(sourceText()), file.name, image);
    returned += performance.now() - keptFrom;
    if (result.exitCode !== 0) {
      refuseOldSource(command, held, result);
      return;
    }
    source.names = null; // the names of a source that the draft does not keep
  }
  showDocument(listingOf(result), source);
  timings.list = { library: returned - called, total: performance.now() - started - waited, bytes: image.length };
  const lineCounted = `${count(lineCount(view.state.doc), "line")} in ${milliseconds(timings.list.total)}`;
  const offer = draftOffer(file.name);
  if (how === "keep") {
    showOutput("list", 0, `${command}: listed, exit 0`, "", "ok", { ...offer, notes: [`zeltlist: ${result.keptNote}`] });
    setStatus(`Listed ${file.name}: ${result.keptNote}; ${lineCounted}`, "ok");
    return;
  }
  showOutput("list", 0, `${command}: listed, exit 0`, "", "ok", offer);
  setStatus(`Listed ${file.name}${names ? " with names by meaning" : ""}: ${lineCounted}`, "ok");
}

// The source whose names were to be kept does not assemble: nothing is
// listed, and the editor keeps it, with zeltmake's message on it.
function refuseOldSource(command, held, result) {
  const message = lines(result.text);
  showOutput("list", result.exitCode, `${command}: not listed, exit ${result.exitCode}`, message, "error",
             { note: `The names of ${held} can be kept only once it assembles. The editor keeps its text.`,
               notes: notesOf("zeltlist", result) });
  setStatus(`${held} does not assemble, so its names were not kept: ${message.split("\n")[0]}`, "error");
}

// A file whose listing stopped is not an image to edit: the editor keeps
// its text, and the partial listing comes only when asked for.
function refuseImage(file, result, listing) {
  const message = lines(result.text.subarray(result.messageStart));
  const why = whyNotAnImage(zelt.listingStop(file.bytes), file.size, zelt.largestImage());
  const keeps = view.state.doc.length === 0 ? "The editor is left as it was." :
    `The editor keeps ${opened ? `the text of ${opened.name}` : "its text"}.`;
  const actions = listing === "" ? [] :
    [{ label: "Show the partial listing", id: "show-partial", run: () => showPartialListing(file, result, listing, why) }];
  showOutput("list", result.exitCode, `zeltlist ${file.name} (${count(file.size, "byte")}): stopped, exit ` +
             `${result.exitCode}; not opened`, message, "error",
             { note: `${why} ${keeps}`, notes: notesOf("zeltlist", result), actions });
  setStatus(`${file.name} is not a script image: ${firstMessageLine(result)}`, "error");
}


async function showPartialListing(file, result, listing, why) {
  if (!(await mayReplace(`the partial listing of ${file.name}`))) return;
  showDocument(listing, file);
  showOutput("list", result.exitCode, `zeltlist ${file.name}: the partial listing, exit ${result.exitCode}`,
             lines(result.text.subarray(result.messageStart)), "error",
             { note: `The listing as far as zeltlist got, with its message. ${why}`,
               notes: notesOf("zeltlist", result) });
  setStatus(`Showing the partial listing of ${file.name}, which is not a script image`, "error");
}

// The drafts kept of the file just opened, by any tab, are offered back
// beside the outcome, the newest first.
function draftOffer(name) {
  const drafts = draftsOf(name);
  if (drafts.length === 0) return {};
  const kept = drafts.length === 1 ? `A draft of ${name} is kept in this browser` :
    `${drafts.length} drafts of ${name} are kept in this browser, the newest first`;
  return {
    note: `${kept}; editing this text keeps a draft of its own beside ${drafts.length === 1 ? "it" : "them"}.`,
    actions: drafts.map((draft, index) => ({
      label: `Restore the draft of ${keptAt(draft)}: ${draftSize(draft)}`,
      id: index === 0 ? "restore-draft" : `restore-draft-${index + 1}`,
      run: () => restoreDraft(draft),
    })),
  };
}

async function openSample() {
  try {
    const response = await fetch("samples/units.img");
    if (!response.ok) throw new Error(`${response.status} ${response.statusText}`);
    await openFile(new File([await response.blob()], "units.img"));
  } catch (error) {
    setStatus(`The sample could not be loaded: ${error.message}`, "error");
  }
}

// --- Assemble, Download listing, Compare ----------------------------------

function assemble() {
  if (!zelt || unavailable(ui.assemble)) return;
  const source = encoder.encode(sourceText());
  const called = performance.now();
  const result = zelt.assembleSource(source);
  const returned = performance.now();
  timings.assemble = { library: returned - called, bytes: source.length };
  const warnings = warningsText(result);
  if (result.exitCode === 0) {
    const name = `${baseName()}.new.img`;
    download(result.image, name, "application/octet-stream");
    timings.assemble.total = performance.now() - called;
    view.dispatch({ effects: markFault.of(null) });
    showOutput("assemble", 0, `zeltmake: ${name} written, exit 0`, warnings, warnings ? "warning" : "ok",
               { notes: notesOf("zeltmake", result) });
    setStatus(`Assembled ${count(result.image.length, "byte")} into ${name} in ${milliseconds(timings.assemble.total)}`, "ok");
    return;
  }
  refuseSource(result, warnings, called);
}

// `called` is null when the source was assembled again only to follow the
// text: then the caret stays where the modder has it.
function refuseSource(result, warnings, called) {
  const message = lines(result.text);
  const place = result.faultPlace && result.faultPlace.line <= view.state.doc.lines ? result.faultPlace : null;
  view.dispatch({ effects: markFault.of(place) });
  if (called !== null) timings.assemble.total = performance.now() - called;
  const actions = place ? [{ label: `Go to line ${place.line}`, id: "goto-line", run: goToFault }] : [];
  showOutput("assemble", result.exitCode, `zeltmake: no image written, exit ${result.exitCode}`,
             [message, warnings].filter(Boolean).join("\n"), "error",
             { notes: notesOf("zeltmake", result), actions, followUp: called === null });
  ui.output.dataset.following = "true";
  if (place && called !== null) goToFault();
  setStatus(`${firstMessageLine(result)}${place ? ` (line ${place.line})` : ""}`, "error");
}

// While the panel shows why Assemble refused the source, it follows the
// text: once the modder pauses, the source is assembled again (nothing is
// written) and the panel and the status tell what stands now.
let recheckTimer = 0;

function scheduleRecheck() {
  clearTimeout(recheckTimer);
  if (ui.output.dataset.following !== "true") return;
  recheckTimer = setTimeout(recheckFault, 500);
}

function recheckFault() {
  const result = zelt.assembleSource(encoder.encode(sourceText()));
  const warnings = warningsText(result);
  if (result.exitCode !== 0) {
    const shown = [lines(result.text), warnings].filter(Boolean).join("\n");
    if (shown !== ui.outputText.textContent) refuseSource(result, warnings, null);
    return;
  }
  view.dispatch({ effects: markFault.of(null) });
  showOutput("assemble", 0, "zeltmake: the source assembles now; Assemble writes the image", warnings,
             warnings ? "warning" : "ok", { notes: notesOf("zeltmake", result), followUp: true });
  setStatus("The fault is mended: the source assembles now. Assemble writes the image.", "ok");
}

// Once downloaded the text is safe: it is the new measure of "edited", and
// its draft is dropped.
function downloadListing() {
  if (!view || unavailable(ui.downloadListing)) return;
  const name = `${baseName()}.src`;
  download(encoder.encode(sourceText()), name, "text/plain");
  cleanDoc = view.state.doc;
  discardDraft(draftId);
  documentChanged();
  setStatus(`Saved the listing as ${name} (${count(lineCount(view.state.doc), "line")}, CR LF)`, "ok");
}

const compareMeanings = {
  0: "the same",
  1: "different",
  2: "not compared",
};

// The report shown with each place of the edited listing that a hunk's
// heading names ("units.src:514") a link to that line of the editor: the
// library says where in its text (in bytes) each place stands and which
// line it is. The warnings follow as they are.
function linkEditedLines(result, warnings) {
  const shown = (bytes) => decoder.decode(bytes).replace(/\r\n/g, "\n");
  const parts = [];
  let at = 0;
  for (const { start, length, side, line } of result.places) {
    if (side !== "new") continue;
    const link = document.createElement("a");
    link.href = "#";
    link.textContent = decoder.decode(result.text.subarray(start, start + length));
    const target = Math.min(line, view.state.doc.lines);
    link.addEventListener("click", (event) => {
      event.preventDefault();
      goToLine(target);
    });
    parts.push(shown(result.text.subarray(at, start)), link);
    at = start + length;
  }
  const tail = lines(result.text.subarray(at));
  parts.push(tail);
  if (warnings) parts.push(`${at > 0 || tail !== "" ? "\n" : ""}${warnings}`);
  ui.outputText.replaceChildren(...parts);
}

function compare() {
  if (!zelt || unavailable(ui.compare)) return;
  // An opened source's own name would otherwise name both sides in the
  // report's messages.
  const editedName = `${baseName()}${opened.isSource ? ".edited" : ""}.src`;
  const called = performance.now();
  const result = zelt.compareScripts(opened.name, opened.bytes, editedName, encoder.encode(sourceText()));
  timings.compare = { library: performance.now() - called };
  const meaning = compareMeanings[result.exitCode] ?? "unknown";
  const warnings = warningsText(result);
  const report = [lines(result.text), warnings].filter(Boolean).join("\n");
  const kind = result.exitCode === 0 ? "ok" : result.exitCode === 1 ? "warning" : "error";
  showOutput("compare", result.exitCode, `zeltdiff ${opened.name} ↔ the edited listing: ${meaning}, exit ${result.exitCode}`,
             report, kind, { notes: notesOf("zeltdiff", result) });
  linkEditedLines(result, warnings);
  setStatus(`Compared ${opened.name} with the edited listing: ${meaning}`, kind);
}

// --- Merge ----------------------------------------------------------------

// The three files merged by zeltmerge's library: the merged source goes
// into the editor as a source of its own, named after ours, with each
// conflict between its markers; the language service marks every conflict
// as an error, so F8 goes from one to the next, and Assemble takes the
// source once none is left.
async function merge() {
  if (!zelt) return;
  const sides = await chooseMergeSides(ui.mergeSides);
  if (!sides) {
    setStatus("Nothing was merged.");
    return;
  }
  const started = performance.now();
  const [base, ours, theirs] = await Promise.all([sides.base, sides.ours, sides.theirs].map(async (file) =>
    new Uint8Array(await file.arrayBuffer())));
  const called = performance.now();
  const result = zelt.mergeScripts(sides.base.name, base, sides.ours.name, ours, sides.theirs.name, theirs);
  const library = performance.now() - called;
  const command = `zeltmerge ${sides.base.name} ${sides.ours.name} ${sides.theirs.name}`;
  if (result.exitCode === 2) {
    const message = lines(result.text);
    showOutput("merge", 2, `${command}: not merged, exit 2`, [message, warningsText(result)].filter(Boolean).join("\n"),
               "error", { note: "The editor keeps its text.", notes: notesOf("zeltmerge", result) });
    setStatus(`Not merged: ${message.split("\n")[0]}`, "error");
    return;
  }
  const asked = performance.now();
  const name = `${sides.ours.name.replace(/\.[^.]*$/, "") || sides.ours.name}.merged.src`;
  if (!(await mayReplace(`the merge as ${name}`))) return;
  const waited = performance.now() - asked;
  showDocument(decoder.decode(result.source), { name, bytes: result.source, isSource: true, size: result.source.length });
  timings.merge = { library, total: performance.now() - started - waited };
  const conflicts = result.conflicts.length;
  const summary = result.summary.map((line) => decoder.decode(line)).join("\n");
  const report = [summary, warningsText(result)].filter(Boolean).join("\n");
  if (conflicts === 0) {
    showOutput("merge", 0, `${command}: merged, exit 0`, report, "ok", { notes: notesOf("zeltmerge", result) });
    setStatus(`Merged into ${name} without conflicts in ${milliseconds(timings.merge.total)}; Assemble makes the image`, "ok");
    return;
  }
  showOutput("merge", 1, `${command}: ${count(conflicts, "conflict")}, exit 1`, report, "warning", {
    note: `Keep one side of each conflict and delete the other two and the four marker lines: F8 goes to the next ` +
          `conflict. Assemble takes the source once no conflict is left.`,
    notes: notesOf("zeltmerge", result),
    actions: [{ label: "Next conflict (F8)", id: "next-conflict", run: () => (panes.showEditor(), view.focus(), nextDiagnostic(view)) }],
  });
  setStatus(`Merged into ${name} with ${count(conflicts, "conflict")}: keep one side of each (F8 goes to the next), ` +
            `then Assemble`, "warning");
}

// --- Start ----------------------------------------------------------------

function pickFile(files) {
  if (files && files.length > 0) openFile(files[0]);
}

function wireButtons() {
  ui.open.addEventListener("click", chooseFile);
  ui.startOpen.addEventListener("click", chooseFile);
  ui.openSample.addEventListener("click", openSample);
  ui.startTyping.addEventListener("click", startTyping);
  ui.file.addEventListener("change", () => {
    pickFile(ui.file.files);
    ui.file.value = ""; // the same file opened again is opened again
  });
  ui.assemble.addEventListener("click", assemble);
  ui.downloadListing.addEventListener("click", downloadListing);
  ui.compare.addEventListener("click", compare);
  ui.merge.addEventListener("click", merge);
  ui.outlineToggle.addEventListener("click", toggleOutline);
  ui.graphToggle.addEventListener("click", toggleGraph);
  ui.help.addEventListener("click", showHelp);
  ui.helpClose.addEventListener("click", () => ui.helpDialog.close());
}

function wireKeys() {
  window.addEventListener("keydown", (event) => {
    if (event.defaultPrevented || !view || ui.confirm.open || ui.mergeSides.dialog.open) return;
    const name = keyName(event);
    const binding = pageKeys.find(({ key }) => key === name);
    if (!binding) return;
    event.preventDefault();
    binding.run();
  });
}

// A file dragged anywhere over the page is dropped into it.
function wireDrop() {
  let depth = 0;
  window.addEventListener("dragenter", (event) => {
    if (!event.dataTransfer?.types.includes("Files")) return;
    depth += 1;
    ui.drop.hidden = false;
  });
  window.addEventListener("dragleave", () => {
    depth = Math.max(0, depth - 1);
    if (depth === 0) ui.drop.hidden = true;
  });
  window.addEventListener("dragover", (event) => event.preventDefault());
  window.addEventListener("drop", (event) => {
    event.preventDefault();
    depth = 0;
    ui.drop.hidden = true;
    pickFile(event.dataTransfer?.files);
  });
}

// Leaving the page keeps the draft, and asks while there are edits that
// are not downloaded.
function wireLeaving() {
  window.addEventListener("beforeunload", (event) => {
    saveDraft();
    if (!isEdited() || leavingAsked) return;
    event.preventDefault();
    event.returnValue = "";
  });
  window.addEventListener("pagehide", () => saveDraft());
  document.addEventListener("visibilitychange", () => {
    if (document.visibilityState === "hidden") saveDraft();
  });
}

// The service worker keeps the site for a reload without a network, one
// release at a time; a new release runs when the modder asks for it, with
// the draft kept and no question.
function keepOffline() {
  return keepReleases({
    bar: $("new-version"),
    reload: $("new-version-reload"),
    beforeReload: () => {
      leavingAsked = saveDraft();
    },
    problem: (error) => setStatus(`The page could not be kept for offline use: ${error.message}`),
  });
}

// Tabs of the page hear each other: whether another edits this tab's file,
// and when the drafts that the first screen offers change.
function wireTabs() {
  joinTabs(otherTabsChanged);
  window.addEventListener("storage", (event) => {
    if (isDraftKey(event.key) && view && !ui.start.hidden) showDrafts();
  });
}

async function start() {
  wireButtons();
  wireKeys();
  wireDrop();
  wireLeaving();
  wireTabs();
  const offline = keepOffline();
  try {
    zelt = await createZeltModule();
  } catch (error) {
    setStatus(`The libraries could not be loaded: ${error}`, "error");
    throw error;
  }
  const languageService = connectLanguageService(timings);
  extensions = editorExtensions(zelt.commandTable(), zelt.lineKind, languageService.extension());
  view = new EditorView({ parent: ui.editor, state: EditorState.create({ doc: "", extensions }) });
  panes = narrowPanes({
    workspace: document.querySelector(".workspace"),
    strip: $("panes"),
    tabs: { editor: $("pane-editor"), outline: $("pane-outline"), graph: $("pane-graph") },
    panels: { outline: ui.outline, graph: $("graph") },
    view: () => view,
  });
  // An entry of the outline puts the caret in the editor, which is shown
  // first so that it can take the focus.
  ui.outline.addEventListener("click", (event) => {
    if (event.target.closest(".outline-entry")) panes.showEditor();
  }, { capture: true });
  graph = graphPanel({
    call: languageService.call,
    documentUri: DocumentUri,
    ui: {
      panel: $("graph"), toggle: ui.graphToggle, subject: $("graph-subject"), note: $("graph-note"), view: $("graph-view"),
      zoomIn: $("graph-zoom-in"), zoomOut: $("graph-zoom-out"), fit: $("graph-fit"), download: $("graph-download"),
    },
    view: () => view,
    baseName,
    download,
    timings,
    showEditor: () => panes.showEditor(),
  });
  showPosition(view.state);
  $("version").textContent = `zelt ${zelt.version()}`;
  byMeaning = namesChoice(ui.namesByMeaning, (checked) =>
    setStatus(checked ? "Names by meaning: each image opened from now on is listed with labels named by what they " +
                        "are for, as zeltlist --names lists it." :
      "Each image opened from now on is listed with the labels of its offsets, as zeltlist lists it."));
  for (const button of [ui.open, ui.namesByMeaning, ui.merge, ui.startOpen, ui.openSample, ui.startTyping,
                        ui.outlineToggle, ui.graphToggle]) {
    button.disabled = false;
  }
  documentChanged();
  showDrafts();
  setStatus("Ready. Open a script image to list it, or a saved source; nothing you open leaves this page.");
  await offline;
}

// What the browser tests read: the editor, the marked line and the times.
window.zeltPage = {
  ready: start(),
  get view() {
    return view;
  },
  markedLines: () => markedLines(view.state),
  timings,
};
