// The page's highlighter (src/script-language.js) on the lines of
// editors/test/cases.json, parsed by CodeMirror as the page parses them,
// with the command table that the build exports in the rows the page gets
// from the library, and the libraries of the built page (SITE: zelt.js and
// zelt.wasm), which say what a line is as zeltmake reads it.
//
//   node highlighter.test.mjs --commands TABLE --cases CASES --site SITE
//
// Each piece of a case with a "page" field is checked: the highlighter's
// token type at each of its characters but blanks. Exits with 1 when a
// check fails.
import { ensureSyntaxTree } from "@codemirror/language";
import { EditorState } from "@codemirror/state";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join, resolve } from "node:path";
import { scriptSupport } from "../src/script-language.js";

function parseArguments(args) {
  const result = {};
  for (let i = 0; i + 1 < args.length; i += 2) result[args[i].replace(/^--/, "")] = args[i + 1];
  if (!result.commands || !result.cases || !result.site || args.length !== 6) {
    console.error("usage: node highlighter.test.mjs --commands TABLE --cases CASES --site SITE");
    process.exit(2);
  }
  return result;
}

const options = parseArguments(process.argv.slice(2));
const { commands } = JSON.parse(readFileSync(options.commands, "utf8"));
const { cases } = JSON.parse(readFileSync(options.cases, "utf8"));
// The wasm handed over as bytes: the module then fetches nothing.
const createZeltModule = createRequire(import.meta.url)(resolve(options.site, "zelt.js"));
const zelt = await createZeltModule({ wasmBinary: readFileSync(join(options.site, "zelt.wasm")) });

// The token type at each character of each line ("" where none).
function tokenTypes(lines) {
  const state = EditorState.create({ doc: lines.join("\n"), extensions: scriptSupport(commands, zelt.lineKind) });
  const tree = ensureSyntaxTree(state, state.doc.length, 10000);
  if (!tree) throw new Error("the highlighter did not finish the lines");
  const types = Array.from(state.doc.toString(), () => "");
  tree.iterate({
    enter(node) {
      if (node.type.isTop) return;
      for (let at = node.from; at < node.to; at++) types[at] = node.type.name;
    },
  });
  let from = 0;
  return lines.map((line) => {
    const lineTypes = types.slice(from, from + line.length);
    from += line.length + 1;
    return lineTypes;
  });
}

// "" none, "x" that type, "!x" any but that type, at each character that
// is no blank.
function matches(type, expected) {
  return expected.startsWith("!") ? type !== expected.slice(1) : type === expected;
}

const failures = [];
let checks = 0;
const lines = cases.map((c) => c.line);
const types = tokenTypes(lines);
cases.forEach((c, index) => {
  let from = 0;
  for (const piece of c.tokens) {
    const start = c.line.indexOf(piece.text, from);
    if (start < 0) {
      failures.push(`case "${c.name}": ${JSON.stringify(piece.text)} does not stand in the line after column ${from}`);
      continue;
    }
    from = start;
    if (typeof piece.page !== "string") continue;
    checks++;
    const found = [];
    for (let at = start; at < start + piece.text.length; at++) {
      if (!/[ \t]/.test(c.line[at])) found.push(types[index][at]);
    }
    if (found.length === 0 || !found.every((type) => matches(type, piece.page))) {
      failures.push(`case "${c.name}": ${JSON.stringify(piece.text)} should be ${JSON.stringify(piece.page)}, ` +
                    `is ${JSON.stringify([...new Set(found)])}`);
    }
  }
});

if (checks === 0) failures.push("no piece of cases.json says what the page shows");
if (failures.length > 0) {
  console.log(`${failures.length} of ${checks} checks failed:`);
  for (const failure of failures) console.log(`  ${failure}`);
  process.exit(1);
}
console.log(`all ${checks} checks of ${cases.length} cases passed`);
