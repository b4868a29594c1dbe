// The outline panel: the sections of the source as the language service
// sees them (UNITS with each unit and its program, PROGRAMS with the units
// that run each, EVENTS with every block label), each entry a button that
// puts the caret on its line. A section's entries are drawn only when it
// is opened, and then a few hundred at a time as they are scrolled to:
// the largest source has some 22,000 of them. The outline follows the
// text by drawing again only the sections whose entries changed.
import { EditorView } from "@codemirror/view";
import { documentSymbols, symbolStart } from "./language-service.js";

// Entries drawn at a time: some screens' worth, which the page draws
// within a frame.
const EntriesAtATime = 300;

function entryButton(view, symbol) {
  const button = document.createElement("button");
  button.type = "button";
  button.className = "outline-entry";
  const name = Object.assign(document.createElement("span"), { textContent: symbol.name });
  button.append(name);
  if (symbol.detail) button.append(" ", Object.assign(document.createElement("span"), {
    className: "outline-detail", textContent: symbol.detail,
  }));
  button.addEventListener("click", () => {
    const at = symbolStart(view, symbol);
    view.dispatch({ selection: { anchor: at }, effects: EditorView.scrollIntoView(at, { y: "start" }) });
    view.focus();
  });
  return button;
}

function sectionOf(view, symbol, open, panel) {
  const section = document.createElement("details");
  section.open = open;
  section.dataset.name = symbol.name;
  const summary = document.createElement("summary");
  summary.textContent = `${symbol.name.replace(/:$/, "")} (${symbol.children?.length ?? 0})`;
  const list = document.createElement("ul");
  const children = symbol.children ?? [];
  // The next entries come in when the end of those drawn is scrolled near.
  const more = document.createElement("li");
  more.className = "outline-more";
  more.setAttribute("aria-hidden", "true");
  const watcher = new IntersectionObserver((seen) => {
    if (seen.some((entry) => entry.isIntersecting)) fill();
  }, { root: panel, rootMargin: "200px" });
  function fill() {
    if (!section.open) return;
    const drawn = list.childElementCount - (more.isConnected ? 1 : 0);
    if (drawn >= children.length) return;
    more.remove();
    list.append(...children.slice(drawn, drawn + EntriesAtATime).map((child) => {
      const item = document.createElement("li");
      item.append(entryButton(view, child));
      return item;
    }));
    if (list.childElementCount < children.length) list.append(more);
  }
  watcher.observe(more);
  section.addEventListener("toggle", fill);
  section.append(summary, list);
  fill();
  return section;
}

// Whether two sections list the same entries at the same places.
function sameEntries(a, b) {
  const [left, right] = [a?.children ?? [], b.children ?? []];
  if (a?.name !== b.name || left.length !== right.length) return false;
  return left.every((entry, at) => {
    const other = right[at];
    const [p, q] = [entry.selectionRange.start, other.selectionRange.start];
    return entry.name === other.name && entry.detail === other.detail && p.line === q.line && p.character === q.character;
  });
}

const drawnSymbols = new WeakMap(); // by panel: the sections drawn, as the server gave them

// Draws the outline of the editor's document into `panel`: the sections
// that were open stay open, those whose entries are the same stay as
// they are drawn.
export async function showOutline(view, panel) {
  const symbols = await documentSymbols(view);
  const list = panel.querySelector(".outline-sections");
  const before = drawnSymbols.get(panel) ?? [];
  const drawn = [...list.children];
  const sections = symbols.map((symbol, at) => {
    if (drawn[at] && sameEntries(before[at], symbol)) return drawn[at];
    return sectionOf(view, symbol, drawn.find((section) => section.dataset.name === symbol.name)?.open ?? false, panel);
  });
  drawnSymbols.set(panel, symbols);
  if (sections.some((section, at) => section !== drawn[at]) || sections.length !== drawn.length) list.replaceChildren(...sections);
  panel.querySelector(".outline-empty").hidden = sections.length > 0;
}
