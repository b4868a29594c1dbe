// zeltls driven by the protocol library that VS Code's client is built on
// (vscode-languageserver-protocol over vscode-jsonrpc), through a table of
// requests on the sample and on broken sources.
//
//   node lsp_client.test.mjs --root REPOSITORY --zeltls PROGRAM --zeltmake PROGRAM
//
// Exits with 1 when a check fails.

import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';

const require = createRequire(import.meta.url);
const rpc = require('vscode-languageserver-protocol/node');

const options = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) options[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
if (!options.root || !options.zeltls || !options.zeltmake) {
  console.error('usage: node lsp_client.test.mjs --root DIR --zeltls PROGRAM --zeltmake PROGRAM');
  process.exit(2);
}

const failures = [];
let checks = 0;
function check(condition, message) {
  checks++;
  if (!condition) failures.push(message);
}

const sample = readFileSync(path.join(options.root, 'samples', 'units.src'), 'latin1');
const uri = 'file:///work/units.src';
const lines = sample.split(/\r\n|\r|\n/);
const lineOf = (text) => lines.findIndex((line) => line.includes(text));

// What zeltmake says of a source as an editor shows it: its first line of
// output, then its notes, which standard error holds behind its copy of
// the output.
const scratch = mkdtempSync(path.join(os.tmpdir(), 'zeltls-'));
function zeltmake(text) {
  const source = path.join(scratch, 'case.src');
  writeFileSync(source, text, 'latin1');
  const run = spawnSync(options.zeltmake, [source, path.join(scratch, 'case.img')]);
  const output = run.stdout.toString('latin1').split('\r\n').filter(Boolean);
  const notes = run.stderr.toString('latin1').split('\n').filter(Boolean).slice(output.length)
    .map((line) => line.replace(/^zeltmake: /, ''));
  return { status: run.status, first: [output[0], ...notes].join('\n') };
}

// The text with a list of edits made, the last first.
function withEdits(text, edits) {
  const starts = [0];
  for (const match of text.matchAll(/\r\n|\r|\n/g)) starts.push(match.index + match[0].length);
  const sorted = [...edits].sort((a, b) => b.range.start.line - a.range.start.line || b.range.start.character - a.range.start.character);
  for (const edit of sorted) {
    const from = starts[edit.range.start.line] + edit.range.start.character;
    const to = starts[edit.range.end.line] + edit.range.end.character;
    text = text.slice(0, from) + edit.newText + text.slice(to);
  }
  return text;
}

const server = spawn(options.zeltls, [], { stdio: ['pipe', 'pipe', 'inherit'] });
const connection = rpc.createProtocolConnection(new rpc.StreamMessageReader(server.stdout), new rpc.StreamMessageWriter(server.stdin));
const published = [];
let wake = null;
connection.onNotification(rpc.PublishDiagnosticsNotification.type, (params) => {
  published.push(params);
  if (wake) wake();
});
connection.listen();

async function nextDiagnostics() {
  if (published.length === 0) await new Promise((resolve) => (wake = resolve));
  wake = null;
  return published.shift();
}

const document = { uri };
const at = (line, character) => ({ textDocument: document, position: { line, character } });
const jumpLine = lineOf('\tGOTO\tFootman_Idle');

// Each case: a request, its parameters, and what the answer must show.
const cases = [
  ['hover on a command', 'textDocument/hover', at(jumpLine, 2),
   (r) => r.contents.value.startsWith('`GOTO`, also `GOTO` and `CMD_3`: opcode 3')],
  ['definition of a GOTO target', 'textDocument/definition', at(jumpLine, 8),
   (r) => r.uri === uri && r.range.start.line === 558 && r.range.start.character === 0 && r.range.end.character === 12],
  ['definition of a label written in other capitals', 'textDocument/definition', at(596, 8), (r) => r.range.start.line === 558],
  ['references, the definition among them', 'textDocument/references',
   { ...at(558, 3), context: { includeDeclaration: true } }, (r) => r.length >= 4 && r.some((l) => l.range.start.line === 596)],
  ['hover on a label: the units that run it', 'textDocument/hover', at(558, 3),
   (r) => /offset \$[0-9A-F]{4} when assembled now/.test(r.contents.value) && r.contents.value.includes('Footman (U0)')],
  ['outline: the three sections', 'textDocument/documentSymbol', { textDocument: document },
   (r) => r.map((s) => s.name).join(' ') === 'UNITS: PROGRAMS: EVENTS:' && r[0].children.length === 139],
  ['completion of commands', 'textDocument/completion', at(jumpLine, 1),
   (r) => r.some((item) => item.label === 'WAIT_HSTSLW' && item.detail === 'opcode 7, 1 operand bytes')],
  ['completion of labels after GOTO', 'textDocument/completion', at(jumpLine, 6),
   (r) => r.some((item) => item.label === 'Footman_Idle') && !r.some((item) => item.label === 'Prog_Footman')],
  ['folding ranges', 'textDocument/foldingRange', { textDocument: document },
   (r) => r.some((f) => f.startLine === 20 && f.endLine === 171)],
  ['prepareRename', 'textDocument/prepareRename', at(558, 3), (r) => r.placeholder === 'Footman_Idle'],
  ['rename keeps the image', 'textDocument/rename', { ...at(558, 3), newName: 'Footman_Rest' },
   (r) => {
     const renamed = withEdits(sample, r.changes[uri]);
     return !/footman_idle/i.test(renamed) && zeltmake(renamed).status === 0 &&
       readFileSync(path.join(scratch, 'case.img')).equals(readFileSync(path.join(options.root, 'samples', 'units.img')));
   }],
  ['formatting keeps the image', 'textDocument/formatting', { textDocument: document, options: { tabSize: 8, insertSpaces: false } },
   (r) => {
     const formatted = withEdits(sample, r);
     return r.length > 0 && formatted.includes('\tGOTO        Footman_Idle') && zeltmake(formatted).status === 0 &&
       readFileSync(path.join(scratch, 'case.img')).equals(readFileSync(path.join(options.root, 'samples', 'units.img')));
   }],
];

// Broken sources: the first diagnostic is zeltmake's first line and its
// note, on the line zeltmake names.
const broken = [
  ['a bad operand', (text) => text.replace('\tWAIT\t', '\tWAIT\t999 ; was ')],
  ['a missing label', (text) => text.replace('\tGOTO\tFootman_Idle', '\tGOTO\tFootman_Gone')],
  ['an unknown command', (text) => text.replace('\tGOTO\tFootman_Idle', '\tGOTOO\tFootman_Idle')],
  ['a broken label line', (text) => text.replace('Footman_Idle:', 'Footman Idle:')],
];

try {
  const init = await connection.sendRequest(rpc.InitializeRequest.type, { processId: process.pid, rootUri: null, capabilities: {} });
  check(init.capabilities.positionEncoding === 'utf-16' && init.capabilities.textDocumentSync.change === 2, 'initialize: capabilities');
  connection.sendNotification(rpc.InitializedNotification.type, {});
  connection.sendNotification(rpc.DidOpenTextDocumentNotification.type,
    { textDocument: { uri, languageId: 'zelt-script', version: 1, text: sample } });
  const opened = await nextDiagnostics();
  check(!opened.diagnostics.some((d) => d.severity === 1), `the sample has no error: ${JSON.stringify(opened.diagnostics[0])}`);

  for (const [name, method, params, expected] of cases) {
    let answer;
    try {
      answer = await connection.sendRequest(method, params);
    } catch (error) {
      answer = error;
    }
    check(answer && expected(answer), `${name}: ${JSON.stringify(answer).slice(0, 300)}`);
  }

  let version = 1;
  for (const [name, breakIt] of broken) {
    const text = breakIt(sample);
    connection.sendNotification(rpc.DidChangeTextDocumentNotification.type,
      { textDocument: { uri, version: ++version }, contentChanges: [{ text }] });
    const diagnostics = (await nextDiagnostics()).diagnostics.filter((d) => d.severity === 1);
    const said = zeltmake(text);
    const line = Number(/^at line (\d+):/m.exec(spawnSync(options.zeltmake, [path.join(scratch, 'case.src'), path.join(scratch, 'case.img')]).stdout.toString('latin1'))?.[1]);
    check(said.status === 1 && diagnostics.length > 0 && diagnostics[0].message === said.first &&
          diagnostics[0].range.start.line === line - 1, `${name}: ${JSON.stringify(diagnostics[0])} against "${said.first}" at line ${line}`);
  }

  // An incremental edit mends the last break: the label line again.
  const labelLine = lineOf('Footman_Idle:');
  connection.sendNotification(rpc.DidChangeTextDocumentNotification.type,
    { textDocument: { uri, version: ++version },
      contentChanges: [{ range: { start: { line: labelLine, character: 7 }, end: { line: labelLine, character: 8 } }, text: '_' }] });
  const mended = await nextDiagnostics();
  check(!mended.diagnostics.some((d) => d.severity === 1), `an incremental edit mends the source: ${JSON.stringify(mended.diagnostics[0])}`);

  try {
    await connection.sendRequest('textDocument/unknownThing', {});
    check(false, 'an unknown method is answered with an error');
  } catch (error) {
    check(error.code === -32601, `an unknown method: ${error.code}`);
  }

  await connection.sendRequest(rpc.ShutdownRequest.type);
  const exited = new Promise((resolve) => server.on('exit', resolve));
  connection.sendNotification(rpc.ExitNotification.type);
  check((await exited) === 0, 'exit after shutdown ends with 0');
} finally {
  connection.dispose();
  server.kill();
  rmSync(scratch, { recursive: true, force: true });
}

if (failures.length > 0) {
  for (const failure of failures) console.error(`FAIL ${failure}`);
  console.error(`${failures.length} of ${checks} checks failed`);
  process.exit(1);
}
console.log(`zeltls: ${checks} checks passed`);
