// The language service in the editor: the very message handler of zeltls,
// built into zelt.wasm, behind CodeMirror's LSP client. Messages go to it
// as JSON texts, without the stdio framing, in a worker of its own
// (language-worker.js), so that the editor takes keys and draws them while
// the server works. The client brings diagnostics as one types
// (sent after a pause in typing), hover, completion and F12; a Ctrl+click
// goes to a label's definition too, and Ctrl+Shift+M lists the
// diagnostics, for the keyboard as for the eye. Ctrl+I shows the hover at
// the caret, and F2 renames a label through the server, which says why
// when it will not.
import { Prec } from "@codemirror/state";
import { EditorView, activateHover, hoverTooltip, keymap } from "@codemirror/view";
import { lintKeymap } from "@codemirror/lint";
import {
  LSPClient,
  LSPPlugin,
  hoverTooltips,
  jumpToDefinition,
  jumpToDefinitionKeymap,
  renameKeymap,
  serverCompletion,
  serverDiagnostics,
} from "@codemirror/lsp-client";

// The one document of the page, whatever file it came from.
export const DocumentUri = "file:///page/script.src";

const PublishDiagnostics = '"method":"textDocument/publishDiagnostics"';
const DidChange = '"method":"textDocument/didChange"';

// Where a message names its method: near its start, in what this client
// and this server write; a whole document is never searched for it.
function isMethod(message, method) {
  return message.slice(0, 200).includes(method);
}

// `timings.diagnostics` gets, for the last edit that was sent, the times
// to its diagnostics drawn from the edit (`timings.editedAt`, the pause
// before the client sends it included) and from its didChange leaving the
// client, and the server's own part.
function pageTransport(server, timings) {
  const handlers = [];
  let change = null; // { sentAt, server } of the last didChange, until its diagnostics are drawn
  server.addEventListener("message", ({ data }) => {
    if (data.answers === undefined) return;
    if (data.change && change !== null) change.server = data.ms;
    deliver(data.answers);
  });
  const deliver = (answers) => {
    for (const answer of answers) {
      for (const handler of handlers) handler(answer);
      if (change !== null && change.server !== null && isMethod(answer, PublishDiagnostics)) {
        const drawn = performance.now();
        timings.diagnostics = { sinceEdit: drawn - (timings.editedAt ?? change.sentAt),
                                sinceChange: drawn - change.sentAt, server: change.server,
                                serial: (timings.diagnostics?.serial ?? 0) + 1 };
        change = null;
      }
    }
  };
  return {
    send(message) {
      const isChange = isMethod(message, DidChange);
      if (isChange) change = { sentAt: performance.now(), server: null };
      server.postMessage({ message, change: isChange });
    },
    subscribe: (handler) => handlers.push(handler),
    unsubscribe(handler) {
      const at = handlers.indexOf(handler);
      if (at >= 0) handlers.splice(at, 1);
    },
  };
}

// The server's hovers are Markdown of its own making, but they quote the
// source's labels: only plain text structure is let through.
const AllowedTags = new Set(["P", "PRE", "CODE", "STRONG", "EM", "UL", "OL", "LI", "BR", "HR", "TABLE", "THEAD",
                             "TBODY", "TR", "TH", "TD", "SPAN"]);
function plainHtml(html) {
  const body = new DOMParser().parseFromString(html, "text/html").body;
  for (const element of [...body.querySelectorAll("*")]) {
    if (!AllowedTags.has(element.tagName)) element.replaceWith(...element.childNodes);
    else for (const attribute of [...element.attributes]) if (attribute.name !== "class") element.removeAttribute(attribute.name);
  }
  return body.innerHTML;
}

// What the pointer would tell, told at the caret for the keyboard: the
// server's hover, shown until the caret moves or the text changes. It is
// fetched first and then shown at once: a hover still waiting for its
// answer is dropped by the next update of the editor.
let caretHover = null; // { pos, tooltip } while it is being shown
const caretHoverTooltip = hoverTooltip((view, pos) => (caretHover?.pos === pos ? caretHover.tooltip : null));

export function showHoverAtCaret(view) {
  const plugin = LSPPlugin.get(view);
  if (!plugin) return false;
  const { state } = view;
  const { head } = state.selection.main;
  plugin.client.sync();
  plugin.client.request("textDocument/hover", { position: plugin.toPosition(head), textDocument: { uri: plugin.uri } })
    .then((hover) => {
      if (!hover || view.state.doc !== state.doc || view.state.selection.main.head !== head) return;
      const [from, to] = hover.range ? [hover.range.start, hover.range.end].map((at) => plugin.fromPosition(at)) : [head, head];
      const create = () => {
        const dom = Object.assign(document.createElement("div"), { className: "cm-lsp-hover-tooltip cm-lsp-documentation" });
        dom.innerHTML = plugin.docToHTML(hover.contents, "markdown");
        return { dom };
      };
      caretHover = { pos: head, tooltip: { pos: from, end: to, above: true, create } };
      activateHover(view, head, 1, { tooltip: caretHoverTooltip,
                                     until: (transaction) => transaction.docChanged || transaction.selection !== undefined });
      caretHover = null;
    }, (error) => plugin.reportError("Hover request failed", error));
  return true;
}
// Before the editor's own keys, which give Ctrl+I to selecting the syntax
// around the caret.
const hoverKey = Prec.high(keymap.of([{ key: "Mod-i", run: showHoverAtCaret, preventDefault: true }]));

// Ctrl+click (Cmd+click on a Mac) on a label goes to its definition.
const definitionClick = EditorView.domEventHandlers({
  mousedown(event, view) {
    if (event.button !== 0 || !(event.ctrlKey || event.metaKey)) return false;
    const pos = view.posAtCoords({ x: event.clientX, y: event.clientY });
    if (pos === null) return false;
    view.dispatch({ selection: { anchor: pos } });
    event.preventDefault();
    return jumpToDefinition(view);
  },
});

// The functions of the libraries that the worker runs for the page, each
// call answered by its id. They read the server's model of the document,
// so the document and the edits that the client still holds go first: the
// client sends its notifications once the server is initialized, each in
// a callback of that promise, and a callback put on it after them runs
// after them; the worker takes its messages in order.
function libraryCalls(server, client) {
  const waiting = new Map();
  let last = 0;
  server.addEventListener("message", ({ data }) => {
    if (data.id === undefined) return;
    waiting.get(data.id)(data.result);
    waiting.delete(data.id);
  });
  return (call, ...args) => new Promise((resolve) => {
    client.sync();
    client.initializing.then(() => {
      waiting.set(++last, resolve);
      server.postMessage({ call, args, id: last });
    });
  });
}

// The client, connected to the page's server, the editor extension that
// attaches an editor's document to it, and `call`, which runs a function of
// the libraries in the server's worker on the document as the editor has it.
export function connectLanguageService(timings) {
  const server = new Worker("language-worker.js");
  const client = new LSPClient({
    rootUri: "file:///page/",
    sanitizeHTML: plainHtml,
    extensions: [serverCompletion(), hoverTooltips(),
                 keymap.of([...jumpToDefinitionKeymap, ...lintKeymap, ...renameKeymap]), hoverKey, caretHoverTooltip,
                 serverDiagnostics(), definitionClick],
  }).connect(pageTransport(server, timings));
  return { client, extension: () => client.plugin(DocumentUri, "zelt"), call: libraryCalls(server, client) };
}

// The outline of the document as the server has it now: units, programs
// and events, each with its children.
export async function documentSymbols(view) {
  const plugin = LSPPlugin.get(view);
  if (!plugin) return [];
  plugin.client.sync();
  const symbols = await plugin.client.request("textDocument/documentSymbol", { textDocument: { uri: plugin.uri } });
  return symbols ?? [];
}

// Where a symbol's name starts in the editor's document now.
export function symbolStart(view, symbol) {
  const plugin = LSPPlugin.get(view);
  return plugin ? plugin.fromPosition(symbol.selectionRange.start, view.state.doc) : 0;
}
