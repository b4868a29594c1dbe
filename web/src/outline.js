// The outline panel: the sections of the source as the language service
// sees them (UNITS with each unit and its program, PROGRAMS with the units
// that run each, EVENTS with every block label), each entry a button that
// puts the caret on its line. A section's entries are drawn only when it
// is opened: the largest source has some 22,000 of them.
import { EditorView } from "@codemirror/view";
import { documentSymbols, symbolStart } from "./language-service.js";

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

function sectionOf(view, symbol, open) {
  const section = document.createElement("details");
  section.open = open;
  const summary = document.createElement("summary");
  summary.textContent = `${symbol.name.replace(/:$/, "")} (${symbol.children?.length ?? 0})`;
  const list = document.createElement("ul");
  const fill = () => {
    if (!section.open || list.childElementCount > 0) return;
    list.append(...(symbol.children ?? []).map((child) => {
      const item = document.createElement("li");
      item.append(entryButton(view, child));
      return item;
    }));
  };
  section.addEventListener("toggle", fill);
  section.append(summary, list);
  fill();
  return section;
}

// Draws the outline of the editor's document into `panel`; the sections
// that were open stay open.
export async function showOutline(view, panel) {
  const wasOpen = new Set([...panel.querySelectorAll("details[open]")].map((section) => section.dataset.name));
  const symbols = await documentSymbols(view);
  const sections = symbols.map((symbol) => {
    const section = sectionOf(view, symbol, wasOpen.has(symbol.name));
    section.dataset.name = symbol.name;
    return section;
  });
  const list = panel.querySelector(".outline-sections");
  list.replaceChildren(...sections);
  panel.querySelector(".outline-empty").hidden = sections.length > 0;
}
