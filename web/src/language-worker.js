// The page's language server on a thread of its own: the message handler
// of zeltls in zelt.wasm, which takes some tens of milliseconds over the
// largest source for each edit and each completion, and the Graph panel's
// questions about the server's model of the document. Here the editor
// takes keys and draws them meanwhile.
//
// A message { message, change } is one JSON text for the server, `change`
// whether it is a didChange; the answer is { answers, change, ms }, the
// server's answers and notifications and the time it took. A message
// { call, args, id } runs a function of the libraries; the answer is
// { id, result }.
importScripts("zelt.js");

const libraries = createZeltModule();

// What the page may call here.
const Calls = new Set(["graphAt", "eventGraph"]);

self.onmessage = async ({ data }) => {
  const zelt = await libraries;
  if (data.call !== undefined) {
    if (!Calls.has(data.call)) throw new Error(`no library call ${data.call}`);
    self.postMessage({ id: data.id, result: zelt[data.call](...data.args) });
    return;
  }
  const started = performance.now();
  const answers = zelt.handleServerMessage(data.message);
  self.postMessage({ answers, change: data.change, ms: performance.now() - started });
};
