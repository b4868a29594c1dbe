// The page's language server on a thread of its own: the message handler
// of zeltls in zelt.wasm, which takes some tens of milliseconds over the
// largest source for each edit and each completion. Here the editor takes
// keys and draws them meanwhile. Each message is { message, change }, one
// JSON text, `change` whether it is a didChange; the answer is { answers,
// change, ms }, the server's answers and notifications and the time it took.
importScripts("zelt.js");

const libraries = createZeltModule();

self.onmessage = async ({ data: { message, change } }) => {
  const zelt = await libraries;
  const started = performance.now();
  const answers = zelt.handleServerMessage(message);
  self.postMessage({ answers, change, ms: performance.now() - started });
};
