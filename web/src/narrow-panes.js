// On a narrow screen there is no room beside the editor: an open panel,
// the Outline or the Graph, takes the editor's place with the whole
// height, and tabs above it say which of them is shown. A box of the
// graph or an entry of the outline, once pressed, shows the editor again,
// with the caret where it sent it. On a wide screen the panels stand
// beside the editor and the tabs are not drawn; which one is "shown"
// then means nothing.

// Which screen is narrow is style.css's to say (its media query): there
// the tabs are drawn while a panel is open.

export function narrowPanes({ workspace, strip, tabs, panels, view }) {
  const isNarrow = () => !strip.hidden && getComputedStyle(strip).display !== "none";
  const isOpen = (name) => name === "editor" || !panels[name].hidden;

  function show(name) {
    workspace.dataset.pane = name;
    for (const [which, tab] of Object.entries(tabs)) {
      const selected = which === name;
      tab.setAttribute("aria-selected", String(selected));
      tab.tabIndex = selected ? 0 : -1;
      tab.hidden = !isOpen(which);
    }
    strip.hidden = !Object.keys(panels).some(isOpen);
    // The editor measures itself again once it is drawn again.
    view()?.requestMeasure();
  }

  // A toolbar's toggle: on a narrow screen a panel open behind another is
  // brought forward rather than closed.
  function toggle(name, flip) {
    if (isOpen(name) && isNarrow() && workspace.dataset.pane !== name) {
      show(name);
      return;
    }
    flip();
    show(isOpen(name) ? name : "editor");
  }

  for (const [name, tab] of Object.entries(tabs)) tab.addEventListener("click", () => show(name));
  // Left and Right go from tab to tab, as in any row of tabs.
  strip.addEventListener("keydown", (event) => {
    if (event.key !== "ArrowLeft" && event.key !== "ArrowRight") return;
    const shown = Object.entries(tabs).filter(([, tab]) => !tab.hidden);
    const at = shown.findIndex(([name]) => name === workspace.dataset.pane);
    const [name, tab] = shown[(at + (event.key === "ArrowRight" ? 1 : shown.length - 1)) % shown.length];
    show(name);
    tab.focus();
    event.preventDefault();
  });

  return {
    toggle,
    // The caret was sent somewhere from a panel: the editor shows it.
    showEditor: () => show("editor"),
  };
}
