// Tests of the TextMate grammar (editors/vscode) under vscode-textmate and
// vscode-oniguruma, the libraries VS Code highlights with.
//
//   node grammar.test.mjs --commands TABLE [--root REPOSITORY] [--zeltlist PROGRAM] [--zeltmake PROGRAM]
//
// TABLE is the command table that the build exports (command_table.json).
// Checks the extension's manifest, tokenises whole sources (the sample, the
// listings zeltlist makes of the sample images, the hand-written fragments
// of the golden tests) line by line against what zeltmake makes of each
// kind of line, and tokenises the lines of cases.json and every command
// name. With --zeltmake, every line said to be accepted or rejected is
// assembled in a small source to show that zeltmake agrees. Exits with 1
// when a check fails.

import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const require = createRequire(import.meta.url);
const vsctm = require('vscode-textmate');
const oniguruma = require('vscode-oniguruma');

const here = path.dirname(fileURLToPath(import.meta.url));
const options = parseArguments(process.argv.slice(2));
const root = path.resolve(options.root ?? path.join(here, '..', '..'));
const extensionDir = path.join(root, 'editors', 'vscode');

// ---------------------------------------------------------------- reporting

let checks = 0;
const failures = [];
let group = '';

function check(condition, message) {
  checks++;
  if (!condition) failures.push(`${group}: ${message}`);
  return condition;
}

function parseArguments(args) {
  const result = {};
  for (let i = 0; i < args.length; i += 2) {
    const name = args[i].replace(/^--/, '');
    if (!['commands', 'root', 'zeltlist', 'zeltmake'].includes(name) || i + 1 >= args.length) usage(`got ${args[i]}`);
    result[name] = args[i + 1];
  }
  if (!result.commands) usage('no --commands');
  return result;
}

function usage(problem) {
  console.error(`usage: node grammar.test.mjs --commands TABLE [--root DIR] [--zeltlist PROGRAM] [--zeltmake PROGRAM] (${problem})`);
  process.exit(2);
}

// ---------------------------------------------------------------- sources

// A source's lines as zeltmake reads them: a line ends at CR LF, CR or LF;
// a byte-order mark at the start is skipped.
function sourceLines(text) {
  const lines = text.replace(/^\uFEFF/, '').split(/\r\n|\r|\n/);
  if (lines.length > 0 && lines[lines.length - 1] === '') lines.pop();
  return lines;
}

// The command table as the build exports it: opcode, its three names, its
// operands (a number of bytes, or 'label').
function readCommandTable() {
  const { commands } = JSON.parse(readFileSync(options.commands, 'utf8'));
  return commands.map((row) => ({ opcode: row.opcode, names: row.names, operands: row.takesLabel ? 'label' : row.operandBytes }));
}

const commandTable = readCommandTable();
const commands = new Map();  // lower-case name -> row
for (const row of commandTable) for (const name of row.names) commands.set(name.toLowerCase(), row);

// ---------------------------------------------------------------- grammar

const grammarPath = path.join(extensionDir, 'syntaxes', 'zelt.tmLanguage.json');
const grammarText = readFileSync(grammarPath, 'utf8');
const grammarJson = JSON.parse(grammarText);

const wasm = readFileSync(require.resolve('vscode-oniguruma/release/onig.wasm'));
await oniguruma.loadWASM(wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.byteLength));
const registry = new vsctm.Registry({
  onigLib: Promise.resolve({
    createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
    createOnigString: (text) => new oniguruma.OnigString(text),
  }),
  loadGrammar: async (scopeName) =>
    scopeName === grammarJson.scopeName ? vsctm.parseRawGrammar(grammarText, grammarPath) : null,
});
const grammar = await registry.loadGrammar(grammarJson.scopeName);

// The tokens of each line, each with its start, end and scopes.
function tokenize(lines) {
  let state = vsctm.INITIAL;
  return lines.map((line) => {
    const result = grammar.tokenizeLine(line, state);
    state = result.ruleStack;
    return result.tokens.map((token) => ({
      start: token.startIndex,
      end: Math.min(token.endIndex, line.length),
      scopes: token.scopes,
    }));
  });
}

function hasScope(scopes, wanted) {
  return scopes.some((scope) => scope === wanted || scope.startsWith(wanted + '.'));
}

function tokensIn(tokens, start, end) {
  return tokens.filter((token) => token.start < end && token.end > start);
}

function describe(line, tokens) {
  return JSON.stringify(line) + ' -> ' +
    tokens.map((t) => `${JSON.stringify(line.slice(t.start, t.end))}[${t.scopes.slice(1).join(' ')}]`).join(' ');
}

// Every token of text[start, end) carries `scope`, or with "!scope" none does.
function expectScope(line, tokens, start, end, scope, what) {
  const covering = tokensIn(tokens, start, end);
  const negated = scope.startsWith('!');
  const name = negated ? scope.slice(1) : scope;
  const ok = covering.length > 0 && covering.every((token) => hasScope(token.scopes, name) !== negated);
  return check(ok, `${what} ${JSON.stringify(line.slice(start, end))} should ${negated ? 'not ' : ''}be ${name}: ${describe(line, tokens)}`);
}

function invalidTokens(line, tokens) {
  return tokens.filter((token) => token.end > token.start && hasScope(token.scopes, 'invalid'));
}

// ---------------------------------------------------------------- zeltmake

// Puts a line into the listing of the smallest sample image and assembles
// it: accepted, or rejected with a message naming that line.
function makeOracle() {
  if (!options.zeltlist || !options.zeltmake) return null;
  const listing = execFileSync(options.zeltlist, [path.join(root, 'samples', 'minimal_example.img')], { encoding: 'latin1' });
  const lines = listing.split('\r\n');
  const scratch = mkdtempSync(path.join(os.tmpdir(), 'zelt-editors-'));
  process.on('exit', () => rmSync(scratch, { recursive: true, force: true }));
  let count = 0;
  return (text, section = 'events', slot = 0) => {
    const copy = lines.slice();
    let at;
    if (section === 'events') {
      at = copy.indexOf('EVENTS:') + 1;
      copy.splice(at, 0, text);
    } else {
      const programs = copy.indexOf('PROGRAMS:');
      const pattern = section === 'units' ? new RegExp(`^\\tU${slot}\\t`) : new RegExp(`^\\tE${slot}\\t`);
      at = copy.findIndex((line, index) => pattern.test(line) && (section === 'units') === (index < programs));
      if (at < 0) throw new Error(`no line for ${section} ${slot} in the listing`);
      copy[at] = text;
    }
    const source = path.join(scratch, `case${++count}.src`);
    writeFileSync(source, copy.join('\r\n'), 'latin1');
    const run = spawnSync(options.zeltmake, [source, path.join(scratch, `case${count}.img`)], { encoding: 'latin1' });
    return { status: run.status, namesLine: run.stdout.includes(`at line ${at + 1}:`), output: run.stdout };
  };
}

const oracle = makeOracle();

function expectVerdict(text, verdict, section, slot) {
  if (!oracle || !verdict) return;
  const result = oracle(text, section, slot);
  if (verdict === 'accepts') {
    check(result.status === 0, `zeltmake should accept ${JSON.stringify(text)}: exit ${result.status}, ${JSON.stringify(result.output)}`);
  } else {
    check(result.status === 1 && result.namesLine,
          `zeltmake should reject ${JSON.stringify(text)} at its line: exit ${result.status}, ${JSON.stringify(result.output)}`);
  }
}

// ================================================================ checks

group = 'manifest';
{
  const manifest = JSON.parse(readFileSync(path.join(extensionDir, 'package.json'), 'utf8'));
  const language = manifest.contributes?.languages?.[0] ?? {};
  const contributed = manifest.contributes?.grammars?.[0] ?? {};
  check(manifest.engines?.vscode, 'package.json names the VS Code versions it takes');
  check(language.id === 'zelt-script' && contributed.language === language.id, 'the grammar is given to the language zelt-script');
  check(contributed.scopeName === grammarJson.scopeName && grammarJson.scopeName === 'source.zelt',
        `the scope names agree: ${contributed.scopeName} and ${grammarJson.scopeName}`);
  check(path.resolve(extensionDir, contributed.path ?? '') === grammarPath, `the grammar's path ${contributed.path}`);
  check(language.extensions?.includes('.src'), 'the extension .src');
  const configurationPath = path.resolve(extensionDir, language.configuration ?? '');
  if (check(existsSync(configurationPath), `the language configuration ${language.configuration} exists`)) {
    const configuration = JSON.parse(readFileSync(configurationPath, 'utf8'));
    check(configuration.comments?.lineComment === ';', 'line comments start with ;');
    if (configuration.wordPattern) {
      const word = new RegExp(configuration.wordPattern);
      for (const text of ['Prog_011C', '$0C', 'WALK_SHOW', '-5'])
        check(word.exec(`\t${text},x`)?.[0] === text, `the word pattern takes ${text} as one word`);
    }
    for (const rule of configuration.onEnterRules ?? []) {
      const before = new RegExp(rule.beforeText);
      check(before.test('Event_013C:\t; x') && !before.test('\tWAIT 5 ; a: b'), 'Enter indents after label lines only');
    }
  }

  // VS Code tries firstLine (a JavaScript expression) on the first line of a
  // file; the grammar's firstLineMatch says the same to other editors.
  const firstLine = new RegExp(language.firstLine);
  const firstLineMatch = new oniguruma.OnigScanner([grammarJson.firstLineMatch]);
  const listingHead = options.zeltlist
    ? sourceLines(execFileSync(options.zeltlist, [path.join(root, 'samples', 'units.img')], { encoding: 'latin1' }))[0]
    : '; ----------------- Section 1/3: Program pointers ------------------';
  const firstLines = [
    [listingHead, true], ['UNITS:', true], ['units:\t; the units', true], ['  Units:  ', true],
    ['; units.src - unit scripts for all 139 unit types', false], ['UNITS', false], ['UNITS: U0', false],
    ['; Section 1/3', false], ['\tWAIT 5', false], ['Prog_011C:', false],
  ];
  for (const [text, detected] of firstLines) {
    check(firstLine.test(text) === detected, `firstLine ${detected ? 'detects' : 'does not detect'} ${JSON.stringify(text)}`);
    const string = new oniguruma.OnigString(text);
    check((firstLineMatch.findNextMatchSync(string, 0) !== null) === detected,
          `firstLineMatch ${detected ? 'detects' : 'does not detect'} ${JSON.stringify(text)}`);
    string.dispose();
  }
  firstLineMatch.dispose();
}

group = 'grammar file';
{
  // vscode-textmate passes over an include of a missing rule without a word.
  const used = new Set();
  const walk = (node) => {
    if (Array.isArray(node)) return node.forEach(walk);
    if (node && typeof node === 'object') {
      if (typeof node.include === 'string') {
        const name = node.include.replace(/^#/, '');
        used.add(name);
        check(name in grammarJson.repository, `the rule ${node.include} exists`);
      }
      Object.values(node).forEach(walk);
    }
  };
  walk(grammarJson.patterns);
  walk(grammarJson.repository);
  for (const name of Object.keys(grammarJson.repository)) check(used.has(name), `the rule ${name} is used`);

  // Each command rule lists exactly the names of the table that take its
  // number of operands.
  const listed = (rule) => (grammarJson.repository[rule].match.match(/\(\?i:([^)]*)\)/)?.[1] ?? '').split('|').sort();
  const named = (operands) => [...new Set(commandTable.filter((row) => row.operands === operands)
    .flatMap((row) => row.names.map((name) => name.toLowerCase())))].sort();
  check(commandTable.length === 16, `the table has the 16 commands (read ${commandTable.length})`);
  for (const [rule, operands] of [['command-0', 0], ['command-1', 1], ['command-2', 2], ['goto', 'label']]) {
    check(JSON.stringify(listed(rule)) === JSON.stringify(named(operands)),
          `${rule} lists ${named(operands).join(' ')}; it has ${listed(rule).join(' ')}`);
  }
}

// What zeltmake makes of a line of a source, and the scopes that follow
// from it: checked on every line of sources that zeltmake accepts.
function checkSourceLine(line, tokens, where) {
  const semicolon = line.indexOf(';');
  if (semicolon >= 0) expectScope(line, tokens, semicolon, line.length, 'comment.line.semicolon', `${where}: the comment`);
  const code = semicolon >= 0 ? line.slice(0, semicolon) : line;
  const words = [...code.matchAll(/[^ \t]+/g)].map((m) => ({ text: m[0], start: m.index, end: m.index + m[0].length }));
  const invalid = invalidTokens(line, tokens);
  check(invalid.length === 0, `${where}: nothing in a line that zeltmake accepts is invalid: ${describe(line, tokens)}`);
  if (words.length === 0) return 'blank or comment';

  const first = words[0];
  if (code.includes(':')) {
    const name = first.text.slice(0, -1);
    const section = /^(units|programs|events)$/i.test(name);
    expectScope(line, tokens, first.start, first.end - 1, section ? 'entity.name.section' : 'entity.name.function.label', `${where}: the label`);
    expectScope(line, tokens, first.end - 1, first.end, 'punctuation.separator.label', `${where}: the colon`);
    return section ? 'section' : 'label';
  }
  const letter = first.text[0].toUpperCase();
  if (letter === 'U' || letter === 'E') {
    const kind = letter === 'U' ? 'unit' : 'event';
    expectScope(line, tokens, first.start, first.start + 1, `storage.type.${kind}`, `${where}: the ${kind} word`);
    expectScope(line, tokens, first.start + 1, first.end, 'constant.numeric', `${where}: the ${kind} number`);
    if (words[1]) expectScope(line, tokens, words[1].start, words[1].end, 'variable.other.label', `${where}: the label`);
    return kind;
  }
  const row = commands.get(first.text.toLowerCase());
  if (!check(row, `${where}: ${JSON.stringify(first.text)} is a command`)) return 'unknown';
  if (row.operands === 'label') {
    expectScope(line, tokens, first.start, first.end, 'keyword.control.goto', `${where}: the command`);
    expectScope(line, tokens, words[1].start, words[1].end, 'variable.other.label', `${where}: the target`);
    return 'goto';
  }
  expectScope(line, tokens, first.start, first.end, 'keyword.other.command', `${where}: the command`);
  // The operands that the command takes, cut at the commas and trimmed as
  // zeltmake cuts them.
  let at = first.end;
  for (let operand = 0; operand < row.operands; operand++) {
    const comma = code.indexOf(',', at);
    const text = code.slice(at, comma < 0 ? code.length : comma);
    const start = at + (text.length - text.trimStart().length);
    if (text.trim() === '') break;
    expectScope(line, tokens, start, start + text.trim().length, 'constant.numeric', `${where}: operand ${operand + 1}`);
    if (comma < 0) break;
    at = comma + 1;
  }
  return 'instruction';
}

function checkWholeSource(name, text, { assemble }) {
  group = `source ${name}`;
  const lines = sourceLines(text);
  const tokens = tokenize(lines);
  const kinds = {};
  lines.forEach((line, index) => {
    const kind = checkSourceLine(line, tokens[index], `line ${index + 1}`);
    kinds[kind] = (kinds[kind] ?? 0) + 1;
  });
  if (assemble && options.zeltmake) {
    const scratch = mkdtempSync(path.join(os.tmpdir(), 'zelt-editors-'));
    try {
      writeFileSync(path.join(scratch, 'whole.src'), text, 'latin1');
      const run = spawnSync(options.zeltmake, [path.join(scratch, 'whole.src'), path.join(scratch, 'whole.img')], { encoding: 'latin1' });
      check(run.status === 0, `zeltmake accepts the whole source: ${run.stdout}`);
    } finally {
      rmSync(scratch, { recursive: true, force: true });
    }
  }
  console.log(`  ${name}: ${lines.length} lines (${Object.entries(kinds).map(([k, n]) => `${n} ${k}`).join(', ')})`);
  return kinds;
}

console.log('whole sources:');
{
  const sample = readFileSync(path.join(root, 'samples', 'units.src'), 'latin1');
  const kinds = checkWholeSource('samples/units.src', sample, { assemble: true });
  check((kinds.instruction ?? 0) + (kinds.goto ?? 0) > 400 && kinds.unit === 139, 'the sample is read as a source');
  if (options.zeltlist) {
    for (const image of ['units.img', 'minimal_example.img']) {
      const listing = execFileSync(options.zeltlist, [path.join(root, 'samples', image)], { encoding: 'latin1' });
      checkWholeSource(`the listing of samples/${image}`, listing, { assemble: true });
    }
  } else {
    console.log('  (no --zeltlist: the listings of the sample images are left out)');
  }
  // Fragments of accepted sources, written by hand for the golden tests.
  for (const fragment of ['varied_units.src', 'varied_sections.src', 'all_command_names.src']) {
    const file = path.join(root, 'tests', 'golden', 'make', fragment);
    group = `source tests/golden/make/${fragment}`;
    if (check(existsSync(file), `the fragment ${file} exists`)) {
      checkWholeSource(`tests/golden/make/${fragment}`, readFileSync(file, 'utf8'), { assemble: false });
    }
  }
}

group = 'cases.json';
{
  const { cases } = JSON.parse(readFileSync(path.join(here, 'cases.json'), 'utf8'));
  const tokens = tokenize(cases.map((c) => c.line));
  cases.forEach((c, index) => {
    group = `case "${c.name}"`;
    const lineTokens = tokens[index];
    let from = 0;
    for (const piece of c.tokens) {
      const start = c.line.indexOf(piece.text, from);
      if (!check(start >= 0, `${JSON.stringify(piece.text)} stands in the line after column ${from}`)) continue;
      if (piece.scope) expectScope(c.line, lineTokens, start, start + piece.text.length, piece.scope, 'the piece');
      from = start;
    }
    const invalid = invalidTokens(c.line, lineTokens);
    check((invalid.length > 0) === c.invalid, `${c.invalid ? 'shows' : 'shows no'} error: ${describe(c.line, lineTokens)}`);
    check(!c.invalid || c.zeltmake === 'rejects', 'a line shown as an error is one that zeltmake rejects');
    expectVerdict(c.line, c.zeltmake, c.section, c.slot);
  });
  console.log(`cases.json: ${cases.length} lines`);
}

group = 'command names';
{
  // Every name in three letter cases, with the operands it takes.
  const spellings = (name) => [...new Set([name.toUpperCase(), name.toLowerCase(),
    name[0].toUpperCase() + name.slice(1).toLowerCase()])];
  const operandsFor = { 0: '', 1: ' 7', 2: ' 1,$0C', label: ' Event_013C' };
  const lines = [];
  for (const row of commandTable)
    for (const name of new Set(row.names))
      for (const spelling of spellings(name)) lines.push({ row, spelling, line: `\t${spelling}${operandsFor[row.operands]}\t; ${name}` });
  const tokens = tokenize(lines.map((l) => l.line));
  lines.forEach(({ row, spelling, line }, index) => {
    const kind = checkSourceLine(line, tokens[index], `${JSON.stringify(line)}`);
    check(kind === (row.operands === 'label' ? 'goto' : 'instruction'), `${spelling} is read as a command`);
    expectVerdict(line, 'accepts');
  });

  // The operands that each command takes are checked, the ones beyond them
  // are not: 300 is shown as an error only where zeltmake takes it.
  for (const row of commandTable) {
    const name = row.names[2];
    const takes = row.operands === 'label' ? 0 : row.operands;
    const probes = [
      { line: `\t${name} 300`, invalid: takes >= 1 },
      { line: `\t${name} 1,300`, invalid: takes >= 2 },
    ];
    const probeTokens = tokenize(probes.map((p) => p.line));
    probes.forEach((probe, index) => {
      const invalid = invalidTokens(probe.line, probeTokens[index]);
      check((invalid.length > 0) === probe.invalid,
            `${probe.line.trim()} ${probe.invalid ? 'shows' : 'shows no'} error: ${describe(probe.line, probeTokens[index])}`);
      // A GOTO takes "300" and "1,300" for label names, which the small
      // source lacks: zeltmake rejects those lines too.
      expectVerdict(probe.line, probe.invalid || row.operands === 'label' ? 'rejects' : 'accepts');
    });
  }

  // A name with one letter more or less names no command.
  const near = [];
  for (const row of commandTable) for (const name of row.names) near.push(`${name}X`, `X${name}`, name.slice(0, -1));
  const others = near.filter((word) => !commands.has(word.toLowerCase()));
  const nearTokens = tokenize(others.map((word) => `\t${word} 1`));
  others.forEach((word, index) => {
    const line = `\t${word} 1`;
    expectScope(line, nearTokens[index], 1, 1 + word.length, '!keyword', 'a word that is no command name');
    expectScope(line, nearTokens[index], 1, 1 + word.length, 'invalid.illegal.unknown-command', 'a word that is no command name');
  });
  console.log(`command names: ${lines.length} spellings, ${commandTable.length * 2} operand probes, ${others.length} near names`);
}

if (!oracle) console.log('(no --zeltlist and --zeltmake: the lines were not assembled)');
if (failures.length > 0) {
  console.log(`\n${failures.length} of ${checks} checks failed:`);
  for (const failure of failures.slice(0, 200)) console.log(`  ${failure}`);
  if (failures.length > 200) console.log(`  ... and ${failures.length - 200} more`);
  process.exit(1);
}
console.log(`all ${checks} checks passed`);
