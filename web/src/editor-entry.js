// Tab types a tab in the editor only once the modder has entered it: a
// click in it, or a key that types or moves the caret there. Focus that
// comes by the keyboard, or that the page puts there after Open, leaves Tab
// and Shift+Tab to move on through the page, so that a keyboard user who
// passes by never types into the listing; Esc leaves the editor again.
import { ViewPlugin, keymap } from "@codemirror/view";
import { insertTab } from "@codemirror/commands";

// Keys that neither type nor move the caret: they enter nothing.
const passing = new Set(["Tab", "Shift", "Control", "Alt", "Meta", "AltGraph", "CapsLock", "Escape"]);

// One for each document: a new document is not entered yet.
const entry = ViewPlugin.fromClass(
  class {
    entered = false;
    pointer = false; // a button is down in the editor: the focus that follows comes from a click
  },
  {
    eventHandlers: {
      mousedown() {
        this.entered = true;
        this.pointer = true;
      },
      focus() {
        this.entered = this.pointer;
        this.pointer = false;
      },
      blur() {
        this.pointer = false;
      },
      keydown(event) {
        if (event.key === "Escape") this.entered = false;
        else if (!passing.has(event.key) && !event.ctrlKey && !event.metaKey && !event.altKey) this.entered = true;
      },
    },
  },
);

// Not entered, Tab is left to the browser, which moves the focus on.
export const tabOnceEntered = [
  entry,
  keymap.of([{ key: "Tab", run: (view) => (view.plugin(entry)?.entered ? insertTab(view) : false) }]),
];
