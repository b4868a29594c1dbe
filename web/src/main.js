// The page: an image opened or dropped is listed into the editor by the
// library's ListImage, a saved source goes into it as it is; Assemble runs
// AssembleSource on the editor's text, Compare runs CompareScripts between
// the opened file and that text. The
// libraries run in this page (zelt.js, zelt.wasm): no byte leaves it.
import "./style.css";
import { EditorState, RangeSet, StateEffect, StateField } from "@codemirror/state";
import {
  Decoration,
  EditorView,
  GutterMarker,
  drawSelection,
  gutterLineClass,
  highlightActiveLine,
  highlightActiveLineGutter,
  highlightSpecialChars,
  keymap,
  lineNumbers,
  placeholder,
} from "@codemirror/view";
import { defaultKeymap, history, historyKeymap, insertTab } from "@codemirror/commands";
import { highlightSelectionMatches, searchKeymap } from "@codemirror/search";
import { indentUnit } from "@codemirror/language";
import { scriptSupport } from "./script-language.js";

const encoder = new TextEncoder();
const decoder = new TextDecoder();

const $ = (id) => document.getElementById(id);
const ui = {
  open: $("open"),
  file: $("open-file"),
  assemble: $("assemble"),
  downloadListing: $("download-listing"),
  compare: $("compare"),
  fileName: $("file-name"),
  editor: $("editor"),
  drop: $("drop-overlay"),
  output: $("output"),
  outputTitle: $("output-title"),
  outputText: $("output-text"),
  gotoLine: $("goto-line"),
  status: $("status"),
  position: $("position"),
};

// --- The line a message names ---------------------------------------------
// Kept as the start of that line, mapped through edits; editing the line
// itself takes the mark away.

const markLine = StateEffect.define(); // a line number, or null
const markedLineDecoration = Decoration.line({ class: "cm-zelt-error-line" });
const markedLineGutter = new (class extends GutterMarker {
  elementClass = "cm-zelt-error-gutter";
})();

const markedLine = StateField.define({
  create: () => null,
  update(start, tr) {
    for (const effect of tr.effects) {
      if (effect.is(markLine)) return effect.value === null ? null : tr.state.doc.line(effect.value).from;
    }
    if (start === null || !tr.docChanged) return start;
    const line = tr.startState.doc.lineAt(start);
    if (tr.changes.touchesRange(line.from, line.to)) return null;
    return tr.changes.mapPos(start);
  },
  provide: (field) => [
    EditorView.decorations.compute([field], (state) => {
      const start = state.field(field);
      return start === null ? Decoration.none : Decoration.set([markedLineDecoration.range(start)]);
    }),
    gutterLineClass.compute([field], (state) => {
      const start = state.field(field);
      return start === null ? RangeSet.empty : RangeSet.of([markedLineGutter.range(start)]);
    }),
  ],
});

// --- The editor -----------------------------------------------------------

let zelt = null; // the libraries, once loaded
let view = null;
let opened = null; // { name, bytes, isSource } of the file opened last
let lastDownload = null;
const timings = {}; // page time of the last run of each action, in ms

function editorExtensions(commandNames) {
  return [
    lineNumbers(),
    highlightActiveLineGutter(),
    highlightSpecialChars(),
    history(),
    drawSelection(),
    highlightActiveLine(),
    highlightSelectionMatches(),
    // A listing is laid out with tabs: Tab types one, as in a text editor.
    indentUnit.of("\t"),
    EditorState.tabSize.of(8),
    keymap.of([
      ...shortcuts.map(([key, action]) => ({ key, run: () => (action(), true), preventDefault: true })),
      { key: "Tab", run: insertTab },
      ...defaultKeymap,
      ...historyKeymap,
      ...searchKeymap,
    ]),
    placeholder("Open a script image, or drop one here, to list it, or a saved source to edit it again. " +
                "A script source may also be typed or pasted."),
    scriptSupport(commandNames),
    markedLine,
    // A file dropped on the editor is opened by the page, not pasted in.
    EditorView.domEventHandlers({
      drop: (event) => event.dataTransfer?.types.includes("Files") ?? false,
    }),
    EditorView.updateListener.of((update) => {
      if (update.selectionSet || update.docChanged) showPosition(update.state);
    }),
  ];
}

let extensions = [];

// The toolbar's keys, in the editor and anywhere else on the page.
const shortcuts = [
  ["Mod-Enter", () => assemble()],
  ["Mod-s", () => downloadListing()],
  ["Mod-o", () => ui.file.click()],
];

function shortcutOf(event) {
  if (!(event.ctrlKey || event.metaKey) || event.altKey || event.shiftKey) return null;
  const key = event.key === "Enter" ? "Enter" : event.key.toLowerCase();
  return shortcuts.find(([name]) => name === `Mod-${key}`)?.[1] ?? null;
}

function showPosition(state) {
  const head = state.selection.main.head;
  const line = state.doc.lineAt(head);
  ui.position.textContent = `Ln ${line.number}, Col ${head - line.from + 1} · CR LF`;
}

function newDocument(text) {
  view.setState(EditorState.create({ doc: text, extensions }));
  showPosition(view.state);
}

// The editor keeps its lines apart; every line of the source ends with
// CR LF, as zeltlist writes them.
function sourceText() {
  return view.state.doc.sliceString(0, view.state.doc.length, "\r\n");
}

function baseName() {
  if (!opened) return "script";
  const dot = opened.name.lastIndexOf(".");
  return dot > 0 ? opened.name.slice(0, dot) : opened.name;
}

// --- What the page shows --------------------------------------------------

function setStatus(text, kind = "") {
  ui.status.textContent = text;
  ui.status.dataset.kind = kind;
}

// The panel under the editor: the messages of the last action, as the
// program printed them.
let outputSerial = 0;
function showOutput(action, exitCode, title, text, kind) {
  ui.output.dataset.serial = String(++outputSerial);
  ui.output.dataset.action = action;
  ui.output.dataset.exit = String(exitCode);
  ui.output.dataset.kind = kind;
  ui.outputTitle.textContent = title;
  ui.outputText.textContent = text;
  ui.outputText.hidden = text === "";
  ui.gotoLine.hidden = true;
}

function lines(bytes) {
  return decoder.decode(bytes).replace(/\r\n$/, "").replace(/\r\n/g, "\n");
}

function warningsText(result) {
  return result.warnings.map((warning) => `warning: ${decoder.decode(warning)}`).join("\n");
}

function milliseconds(ms) {
  return ms < 10 ? `${ms.toFixed(1)} ms` : `${Math.round(ms)} ms`;
}

function count(n, what) {
  return `${n.toLocaleString("en")} ${what}${n === 1 ? "" : "s"}`;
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

function goToLine(number) {
  const line = view.state.doc.line(number);
  view.dispatch({ selection: { anchor: line.from, head: line.to }, effects: EditorView.scrollIntoView(line.from, { y: "center" }) });
  view.focus();
}

// --- The actions ----------------------------------------------------------

// The largest image and one byte more, which tells a file that is too
// large, as zeltlist reads a file: the page keeps no more of an image.
const ImageReadLimit = 65536;

// The file is read whole: whether it is a source depends on its first line
// that says anything, which may come after any number of comments, and
// zeltmake and zeltdiff read a source whole too.
async function openFile(file) {
  if (!zelt) return;
  const started = performance.now();
  const bytes = new Uint8Array(await file.arrayBuffer());
  if (zelt.startsAsScriptSource(bytes)) openSource(file, bytes, started);
  else listImage(file, bytes.slice(0, ImageReadLimit), started);
}

// Decoded as a listing is, so that Download listing of a source with CR LF
// line ends gives its bytes back.
function openSource(file, bytes, started) {
  opened = { name: file.name, bytes, isSource: true };
  newDocument(decoder.decode(bytes));
  timings.open = { total: performance.now() - started, bytes: bytes.length };

  ui.fileName.textContent = `${file.name} · ${count(bytes.length, "byte")} · source`;
  ui.compare.disabled = false;
  showOutput("open", 0, `${file.name}: opened as a script source, not listed`, "", "ok");
  const { doc } = view.state;
  const lineCount = doc.lines - (doc.line(doc.lines).length === 0 ? 1 : 0);
  setStatus(`Opened ${file.name} as a source: ${count(lineCount, "line")} in ` +
            `${milliseconds(timings.open.total)}`, "ok");
}

function listImage(file, bytes, started) {
  const called = performance.now();
  const result = zelt.listImage(bytes);
  const returned = performance.now();
  opened = { name: file.name, bytes, isSource: false };
  newDocument(decoder.decode(result.text.subarray(0, result.messageStart)));
  const shown = performance.now();
  timings.list = { library: returned - called, total: shown - started, bytes: bytes.length };

  ui.fileName.textContent = `${file.name} · ${count(bytes.length, "byte")}`;
  ui.compare.disabled = false;
  const message = lines(result.text.subarray(result.messageStart));
  if (result.exitCode === 0) {
    showOutput("list", 0, `zeltlist ${file.name}: listed, exit 0`, "", "ok");
    setStatus(`Listed ${file.name}: ${count(view.state.doc.lines - 1, "line")} in ${milliseconds(timings.list.total)}`, "ok");
  } else {
    showOutput("list", result.exitCode, `zeltlist ${file.name}: stopped, exit ${result.exitCode}`, message, "error");
    setStatus(`${file.name} could not be listed to its end: ${message.split("\n")[0]}`, "error");
  }
}

function assemble() {
  if (!zelt) return;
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
    view.dispatch({ effects: markLine.of(null) });
    showOutput("assemble", 0, `zeltmake: ${name} written, exit 0`, warnings, warnings ? "warning" : "ok");
    setStatus(`Assembled ${count(result.image.length, "byte")} into ${name} in ${milliseconds(timings.assemble.total)}`, "ok");
    return;
  }
  const message = lines(result.text);
  const at = /^at line (\d+):/m.exec(message);
  const line = at && Number(at[1]) <= view.state.doc.lines ? Number(at[1]) : null;
  view.dispatch({ effects: markLine.of(line) });
  timings.assemble.total = performance.now() - called;
  showOutput("assemble", result.exitCode, `zeltmake: no image written, exit ${result.exitCode}`,
             [message, warnings].filter(Boolean).join("\n"), "error");
  if (line !== null) {
    ui.gotoLine.textContent = `Go to line ${line}`;
    ui.gotoLine.hidden = false;
    ui.gotoLine.onclick = () => goToLine(line);
    goToLine(line);
  }
  setStatus(`${message.split("\n")[0]}${line !== null ? ` (line ${line})` : ""}`, "error");
}

function downloadListing() {
  if (!view) return;
  const name = `${baseName()}.src`;
  download(encoder.encode(sourceText()), name, "text/plain");
  const { doc } = view.state;
  const lineCount = doc.lines - (doc.line(doc.lines).length === 0 ? 1 : 0);
  setStatus(`Saved the listing as ${name} (${count(lineCount, "line")}, CR LF)`, "ok");
}

const compareMeanings = {
  0: "the same",
  1: "different",
  2: "not compared",
};

// Each hunk heading's place in the edited listing ("units.src:514") as a
// link to that line of the editor.
function linkEditedLines(editedName) {
  const text = ui.outputText.textContent;
  const place = new RegExp(`${editedName.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}:(\\d+)`, "g");
  ui.outputText.replaceChildren();
  let at = 0;
  for (const match of text.matchAll(place)) {
    const link = document.createElement("a");
    link.href = "#";
    link.textContent = match[0];
    const line = Math.min(Number(match[1]), view.state.doc.lines);
    link.addEventListener("click", (event) => {
      event.preventDefault();
      goToLine(line);
    });
    ui.outputText.append(text.slice(at, match.index), link);
    at = match.index + match[0].length;
  }
  ui.outputText.append(text.slice(at));
}

function compare() {
  if (!zelt || !opened) return;
  // An opened source's own name would otherwise name both sides in the
  // report's messages.
  const editedName = `${baseName()}${opened.isSource ? ".edited" : ""}.src`;
  const called = performance.now();
  const result = zelt.compareScripts(opened.name, opened.bytes, editedName, encoder.encode(sourceText()));
  timings.compare = { library: performance.now() - called };
  const meaning = compareMeanings[result.exitCode] ?? "unknown";
  const report = [lines(result.text), warningsText(result)].filter(Boolean).join("\n");
  const kind = result.exitCode === 0 ? "ok" : result.exitCode === 1 ? "warning" : "error";
  showOutput("compare", result.exitCode, `zeltdiff ${opened.name} ↔ the edited listing: ${meaning}, exit ${result.exitCode}`,
             report, kind);
  linkEditedLines(editedName);
  setStatus(`Compared ${opened.name} with the edited listing: ${meaning}`, kind);
}

// --- Start ----------------------------------------------------------------

function pickFile(files) {
  if (files && files.length > 0) openFile(files[0]);
}

function wireUp() {
  ui.open.addEventListener("click", () => ui.file.click());
  ui.file.addEventListener("change", () => {
    pickFile(ui.file.files);
    ui.file.value = ""; // the same file opened again is opened again
  });
  ui.assemble.addEventListener("click", assemble);
  ui.downloadListing.addEventListener("click", downloadListing);
  ui.compare.addEventListener("click", compare);
  window.addEventListener("keydown", (event) => {
    const action = event.defaultPrevented || !view ? null : shortcutOf(event);
    if (!action) return;
    event.preventDefault();
    action();
  });

  // A file dragged anywhere over the page is dropped into it.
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

async function start() {
  wireUp();
  try {
    zelt = await createZeltModule();
  } catch (error) {
    setStatus(`The libraries could not be loaded: ${error}`, "error");
    throw error;
  }
  extensions = editorExtensions(zelt.commandNames());
  view = new EditorView({ parent: ui.editor, state: EditorState.create({ doc: "", extensions }) });
  showPosition(view.state);
  for (const button of [ui.open, ui.assemble, ui.downloadListing]) button.disabled = false;
  setStatus("Ready. Open a script image to list it, or a saved source; nothing you open leaves this page.");
}

// What the browser tests read: the editor, the marked line and the times.
window.zeltPage = {
  ready: start(),
  get view() {
    return view;
  },
  markedLines() {
    const start = view.state.field(markedLine);
    return start === null ? [] : [view.state.doc.lineAt(start).number];
  },
  timings,
};
