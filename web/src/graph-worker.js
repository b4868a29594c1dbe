// Lays out the Graph panel's DOT with Graphviz, built to WebAssembly
// (@viz-js/viz), on a thread of its own: the editor never waits for a
// layout, and the page ends one that it no longer needs by ending this
// worker. Each message is { serial, dot }; the answer { serial, svg, ms }
// or { serial, error }.
import { instance } from "@viz-js/viz";

const viz = instance();

// Graphviz here has no fonts to measure text with, only the metrics of the
// standard PostScript fonts that it carries. For a family it does not know,
// such as monospace, it guesses widths that fit no monospaced font, and
// the lines of a box run out of it; Courier it knows, and it is as wide as
// the monospaced font that the page draws in.
const measurable = (dot) => dot.replace(/^( {2}node \[.*)fontname="monospace"/m, '$1fontname="Courier"');

self.onmessage = async ({ data: { serial, dot } }) => {
  const started = performance.now();
  try {
    const svg = (await viz).renderString(measurable(dot), { format: "svg" });
    self.postMessage({ serial, svg, ms: performance.now() - started });
  } catch (error) {
    self.postMessage({ serial, error: String(error?.message ?? error) });
  }
};
