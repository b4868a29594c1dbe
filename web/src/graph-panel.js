// The Graph panel: the flow of the event at the editor's cursor, block by
// block. The libraries say which event or block the cursor's line is
// about and write its graph in DOT (graph/, the same as zeltlist --dot
// but for the font), with its blocks and arrows as data; Graphviz lays it
// out in a worker; the panel draws the picture, with each block a button
// that puts the caret on its label line. The graph is of the text as it
// is now, and only while it assembles.
const encoder = new TextEncoder();

// The most blocks laid out: in a worker of Chromium a layout of some 1,000
// blocks takes about half a second, one of 1,400 may run Graphviz out of
// stack, and one of 20,000 would take minutes.
export const LargestLaidOut = 1000;

// Of a larger graph, the part near the cursor's block is drawn instead,
// this many blocks: small enough that the part follows the cursor from
// block to block without a wait.
export const NearLaidOut = 300;

// Graphviz here has no fonts to measure text with, only the metrics of the
// standard PostScript fonts that it carries. For a family it does not know,
// such as the monospace of zeltlist --dot, it guesses widths that fit no
// monospaced font, and the lines of a box run out of it; Courier it knows,
// and it is as wide as the monospaced font that the page draws in.
export const LayoutFont = "Courier";

// Graphviz writes its text 14 units high, and the picture is drawn a unit
// to the pixel at zoom 1: below this zoom the text is smaller than 10 px.
const ReadableZoom = 10 / 14;

const sameChoice = (a, b) => a !== null && b !== null && a.unit === b.unit && a.slot === b.slot && a.start === b.start;

const plural = (n, word) => `${n.toLocaleString("en-GB")} ${word}${n === 1 ? "" : "s"}`;

// `call(name, ...args)` runs a function of the libraries (graphAt,
// eventGraph) on the language server's model of the editor's document
// (`documentUri`), away from the page's thread, and answers with its result.
export function graphPanel({ call, documentUri, ui, view, baseName, download, timings, showEditor }) {
  let worker = null;
  let serial = 0; // of the last layout asked for
  let pending = false; // a layout is running in the worker
  let shown = null; // { choice, doc, blocks, arrows, title, name, svg } of the graph drawn or being drawn
  let zoom = 1;
  let natural = { width: 0, height: 0 };
  let timer = 0;
  let asked = 0; // of the last update begun: an earlier one's answers come too late

  const isOpen = () => !ui.panel.hidden;

  function say(text) {
    ui.note.textContent = text;
  }

  // Nothing of an earlier graph stays once the panel says why there is none.
  function clear(subject, why) {
    serial += 1;
    shown = null;
    ui.subject.textContent = subject;
    ui.view.replaceChildren();
    ui.view.classList.remove("stale");
    ui.download.disabled = true;
    say(why);
  }

  function startWorker() {
    worker = new Worker("graph-worker.js");
    worker.onmessage = ({ data }) => {
      pending = false;
      if (data.serial !== serial || !shown) return;
      if (data.error) {
        timings.graph = { blocks: shown.blocks.length, error: data.error, serial };
        say(`Graphviz could not lay out ${shown.title}: ${data.error}`);
        worker.terminate(); // its memory may be spoilt
        worker = null;
        return;
      }
      draw(data);
    };
  }

  function layOut(dot) {
    // A layout still running is of a graph no longer wanted.
    if (pending) {
      worker.terminate();
      worker = null;
    }
    if (!worker) startWorker();
    serial += 1;
    pending = true;
    worker.postMessage({ serial, dot });
  }

  // The current block of the cursor, marked and brought into view; of a
  // part, its centre is brought into view when the cursor is in no block.
  function markBlock(line) {
    for (const box of ui.view.querySelectorAll(".block.current")) box.classList.remove("current");
    const box = ui.view.querySelector(`.block[data-line="${line}"]`);
    if (!box) {
      const centre = shown?.part ? ui.view.querySelector(`.block[data-line="${shown.centreLine}"]`) : null;
      centre?.scrollIntoView({ block: "center", inline: "center" });
      return;
    }
    box.classList.add("current");
    box.scrollIntoView({ block: "nearest", inline: "nearest" });
  }

  function goToBlock(line) {
    // A box of an earlier text may no longer stand for that line.
    if (view().state.doc !== shown?.doc) {
      update();
      return;
    }
    const { state } = view();
    if (line + 1 > state.doc.lines) return;
    showEditor();
    const at = state.doc.line(line + 1).from;
    view().dispatch({ selection: { anchor: at }, scrollIntoView: true });
    view().focus();
  }

  // Each block's group a button named by its label, the entries plain.
  // Graphviz titles a box with the name of its node, which is the label's
  // name only while it holds no backslash and no control character.
  function decorate(svg) {
    const blockOf = new Map(shown.blocks.map((block) => [block.node, block]));
    svg.removeAttribute("width");
    svg.removeAttribute("height");
    svg.setAttribute("role", "group");
    svg.setAttribute("aria-label", `The flow of ${shown.title}`);
    for (const group of svg.querySelectorAll("g.node")) {
      const block = blockOf.get(group.querySelector("title")?.textContent ?? "");
      if (!block) continue;
      const { line, name } = block;
      group.classList.add("block");
      group.dataset.line = String(line);
      group.dataset.name = name;
      // Named by its text, as it reads; what a press does is told once.
      group.setAttribute("tabindex", "0");
      group.setAttribute("role", "button");
      group.setAttribute("aria-describedby", "graph-box-help");
      group.addEventListener("click", () => goToBlock(line));
      group.addEventListener("keydown", (event) => {
        if (event.key !== "Enter" && event.key !== " ") return;
        event.preventDefault();
        goToBlock(line);
      });
    }
    // Graphviz titles an arrow by its ends' nodes, as the library says; its
    // ends are kept as data, by the names the DOT gives the nodes, for the
    // same reason as the boxes' titles go: the buttons' names say it all.
    const arrowOf = new Map(shown.arrows.map((arrow) => [arrow.title, arrow]));
    for (const group of svg.querySelectorAll("g.edge")) {
      const arrow = arrowOf.get(group.querySelector("title")?.textContent ?? "");
      Object.assign(group.dataset, { from: arrow?.from ?? "", to: arrow?.to ?? "" });
    }
    for (const title of svg.querySelectorAll("title")) title.remove();
  }

  function draw({ svg: text, ms }) {
    const svg = new DOMParser().parseFromString(text, "image/svg+xml").documentElement;
    if (svg.nodeName !== "svg") {
      say(`Graphviz gave no picture of ${shown.title}.`);
      return;
    }
    const box = svg.viewBox.baseVal;
    natural = { width: box.width, height: box.height };
    shown.svg = text;
    decorate(svg);
    // Sized before it goes in, so that the page lays it out once: whole
    // when it fits, else as small as it can be read, with scrolling.
    zoom = Math.min(1, Math.max(ReadableZoom, fitting()));
    applyZoom(svg);
    ui.view.replaceChildren(document.adoptNode(svg));
    ui.download.disabled = false;
    const arrows = shown.arrows.filter(({ kind }) => kind !== "entry").length;
    const total = performance.now() - shown.startedAt;
    timings.graph = { blocks: shown.blocks.length, reached: shown.reached, part: shown.part, library: shown.library,
                      layout: ms, total, serial };
    const which = shown.part
      ? `The ${plural(shown.blocks.length, "block")} nearest the cursor's of the ${plural(shown.reached, "block")} ` +
        "that the event reaches, the rest behind the dotted arrows; the part follows the cursor from block to block. "
      : "";
    say(`${which}${plural(shown.blocks.length, "block")}, ${plural(arrows, "arrow")}, laid out in ${Math.round(total)} ms. ` +
        "A box puts the caret on its label; a dashed arrow is a fall-through into the next block.");
    markBlock(shown.block);
  }

  function applyZoom(svg = ui.view.querySelector("svg")) {
    if (!svg) return;
    svg.style.width = `${natural.width * zoom}px`;
    svg.style.height = `${natural.height * zoom}px`;
  }

  function zoomBy(factor) {
    zoom = Math.min(4, Math.max(0.05, zoom * factor));
    applyZoom();
  }

  // The zoom at which the whole graph fits the panel.
  function fitting() {
    return Math.min((ui.view.clientWidth - 8) / natural.width, (ui.view.clientHeight - 8) / natural.height);
  }

  function fit() {
    if (!natural.width) return;
    zoom = Math.min(1, fitting());
    applyZoom();
  }

  // The graph of the cursor's event, drawn anew only when the event or the
  // text changed.
  async function update() {
    clearTimeout(timer);
    timer = 0;
    if (!isOpen() || !view()) return;
    const ask = ++asked;
    const startedAt = performance.now();
    const { state } = view();
    if (state.doc.length === 0) {
      clear("", "Nothing to draw: the editor is empty.");
      return;
    }
    const line = state.doc.lineAt(state.selection.main.head).number - 1;
    // An answer about a text that has changed since is of no use: the
    // change asks again.
    const current = () => ask === asked && view().state.doc === state.doc;
    const at = await call("graphAt", documentUri, line, shown?.choice ?? null);
    if (!current()) return;
    if (!at.assembles) {
      const fault = at.fault ? ` ${at.fault.message} (line ${at.fault.line})` : "";
      clear("the source does not assemble", `No graph: the source does not assemble, and the graph is of a source that does.${fault}`);
      return;
    }
    // A part of a large graph is drawn anew around each block the cursor
    // moves into.
    const partMoves = shown?.part && at.block !== -1 && at.block !== shown.centre;
    if (shown && shown.doc === state.doc && (at.choice === null || sameChoice(at.choice, shown.choice)) && !partMoves) {
      shown.block = at.block;
      markBlock(at.block);
      return;
    }
    const choice = at.choice ?? shown?.choice ?? null;
    if (choice === null) {
      clear("", "Put the cursor on a unit, an event or a block to see the flow of its code.");
      return;
    }
    const graph = await call("eventGraph", documentUri, choice, LargestLaidOut, at.block, NearLaidOut, LayoutFont);
    if (!current()) return;
    const library = performance.now() - startedAt;
    if (graph.reached === 0) {
      clear("", "Put the cursor on a unit, an event or a block to see the flow of its code.");
      return;
    }
    // An edit that leaves the picture as it is drawn, its boxes on the same
    // lines, needs no layout: only the text it stands for is new.
    const sameLines = graph.blocks.length === shown?.blocks.length &&
      graph.blocks.every(({ line }, index) => line === shown.blocks[index].line);
    if (shown?.svg && graph.dot !== "" && graph.dot === shown.dot && sameLines) {
      Object.assign(shown, { choice, doc: state.doc, block: at.block, title: graph.title, name: graph.name });
      ui.view.classList.remove("stale");
      markBlock(at.block);
      return;
    }
    shown = { choice, doc: state.doc, dot: graph.dot, blocks: graph.blocks, arrows: graph.arrows, title: graph.title,
              name: graph.name, block: at.block, startedAt, library, reached: graph.reached, part: graph.part,
              centre: at.block, centreLine: graph.centre };
    ui.subject.textContent = graph.title;
    ui.download.disabled = true;
    if (graph.dot === "") {
      serial += 1;
      ui.view.replaceChildren();
      ui.view.classList.remove("stale");
      timings.graph = { blocks: graph.reached, library, total: performance.now() - startedAt, tooLarge: true, serial };
      say(`${graph.title} reaches ${plural(graph.reached, "block")}, more than the ` +
          `${LargestLaidOut.toLocaleString("en-GB")} that the page lays out: Graphviz would take minutes or run out ` +
          "of stack. zeltlist --dot writes the graph for Graphviz's own dot.");
      return;
    }
    say(`Laying out ${plural(graph.blocks.length, "block")}…`);
    ui.view.replaceChildren();
    ui.view.classList.remove("stale");
    layOut(graph.dot);
  }

  function schedule(delay) {
    if (!isOpen()) return;
    clearTimeout(timer);
    timer = setTimeout(update, delay);
  }

  function toggle() {
    const open = ui.panel.hidden;
    ui.panel.hidden = !open;
    ui.toggle.setAttribute("aria-expanded", String(open));
    if (open) {
      if (!worker) startWorker(); // Graphviz gets ready while the cursor moves
      update();
    }
    view()?.requestMeasure();
    return open;
  }

  function downloadSvg() {
    if (!shown?.svg) return;
    const name = `${baseName()}-${shown.name.replace(/[^A-Za-z0-9]+/g, "-").replace(/^-|-$/g, "")}.svg`;
    download(encoder.encode(shown.svg), name, "image/svg+xml");
  }

  // Dragging the background pans; Ctrl and the wheel zoom.
  function wirePanning() {
    let drag = null;
    ui.view.addEventListener("pointerdown", (event) => {
      if (event.button !== 0 || event.target.closest?.(".block")) return;
      drag = { x: event.clientX, y: event.clientY, left: ui.view.scrollLeft, top: ui.view.scrollTop };
      ui.view.setPointerCapture(event.pointerId);
    });
    ui.view.addEventListener("pointermove", (event) => {
      if (!drag) return;
      ui.view.scrollLeft = drag.left - (event.clientX - drag.x);
      ui.view.scrollTop = drag.top - (event.clientY - drag.y);
    });
    const stop = () => { drag = null; };
    ui.view.addEventListener("pointerup", stop);
    ui.view.addEventListener("pointercancel", stop);
    ui.view.addEventListener("wheel", (event) => {
      if (!event.ctrlKey) return;
      event.preventDefault();
      zoomBy(event.deltaY < 0 ? 1.15 : 1 / 1.15);
    }, { passive: false });
    ui.view.addEventListener("keydown", (event) => {
      if (event.target !== ui.view) return;
      if (event.key === "+" || event.key === "=") zoomBy(1.25);
      else if (event.key === "-") zoomBy(1 / 1.25);
      else if (event.key === "0") fit();
      else return;
      event.preventDefault();
    });
  }

  ui.zoomIn.addEventListener("click", () => zoomBy(1.25));
  ui.zoomOut.addEventListener("click", () => zoomBy(1 / 1.25));
  ui.fit.addEventListener("click", fit);
  ui.download.addEventListener("click", downloadSvg);
  wirePanning();

  return {
    toggle,
    // The cursor moved: a short pause, so that keys held down draw once.
    cursorMoved: () => schedule(150),
    // The text changed: a pause in typing first, as for the diagnostics;
    // until then the graph drawn is shown as one of an earlier text.
    textChanged: () => {
      if (shown) ui.view.classList.add("stale");
      schedule(500);
    },
    documentReplaced: () => {
      shown = null;
      schedule(0);
    },
  };
}
