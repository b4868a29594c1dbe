// Lays out the Graph panel's DOT with Graphviz, built to WebAssembly
// (@viz-js/viz), on a thread of its own: the editor never waits for a
// layout, and the page ends one that it no longer needs by ending this
// worker. Each message is { serial, dot }, a DOT whose font the library
// wrote as the page asked (LayoutFont); the answer { serial, svg, ms } or
// { serial, error }.
import { instance } from "@viz-js/viz";

const viz = instance();

self.onmessage = async ({ data: { serial, dot } }) => {
  const started = performance.now();
  try {
    const svg = (await viz).renderString(dot, { format: "svg" });
    self.postMessage({ serial, svg, ms: performance.now() - started });
  } catch (error) {
    self.postMessage({ serial, error: String(error?.message ?? error) });
  }
};
