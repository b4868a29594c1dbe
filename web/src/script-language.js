// The highlighting of the script source: the section labels, label lines,
// the unit and event lines, commands under any of their names, the labels
// that lines name, numbers and comments. It colours what it recognises and
// judges nothing: zeltmake tells what it refuses when the page assembles.
// Which lines are label lines zeltmake's reading says (`lineKind`), so that
// a line it refuses, such as "A:B:", is never coloured as one.
import { HighlightStyle, StreamLanguage, syntaxHighlighting } from "@codemirror/language";
import { Tag, tags } from "@lezer/highlight";

const labelReference = Tag.define(tags.labelName);

// A label line's name and colon, the name holding no colon.
const labelWord = /^[^:]*:/;
const slotWord = /^[UE][+-]?(\$[0-9a-f]+|[0-9]+)(?=[\s;]|$)/i;
const number = /^[+-]?(\$[0-9a-f]+|[0-9]+)(?=[\s,;]|$)/i;
const word = /^[^\s,;]+/;

// `commands`: the rows of the library's command table, each with its three
// names and whether the command takes a label; `lineKind(line)`: the
// library's "section", "label" or "" for a line.
function scriptParser(commands, lineKind) {
  const takesLabel = new Map(commands.flatMap((row) => row.names.map((name) => [name.toUpperCase(), row.takesLabel])));
  return {
    name: "zelt-script",
    // What the line started with decides what its later words are.
    startState: () => ({ lineStart: "none" }),
    copyState: (state) => ({ ...state }),
    token(stream, state) {
      if (stream.sol()) state.lineStart = "none";
      if (stream.eatSpace()) return null;
      if (stream.peek() === ";") {
        stream.skipToEnd();
        return "comment";
      }
      if (stream.eat(",")) return "punctuation";
      if (state.lineStart === "none") {
        const kind = lineKind(stream.string);
        if (kind !== "") {
          stream.match(labelWord);
          state.lineStart = "label";
          return kind === "section" ? "heading" : "labelName";
        }
        if (stream.match(slotWord)) {
          state.lineStart = "slot";
          return "atom";
        }
        const first = stream.match(word);
        const name = first ? first[0].toUpperCase() : (stream.next(), "");
        if (!takesLabel.has(name)) {
          state.lineStart = "other";
          return null;
        }
        state.lineStart = takesLabel.get(name) ? "goto" : "command";
        return "keyword";
      }
      if (state.lineStart === "slot" || state.lineStart === "goto") {
        stream.match(word);
        state.lineStart = "other";
        return "labelReference";
      }
      if (stream.match(number)) return "number";
      stream.match(word) || stream.next();
      return null;
    },
    tokenTable: { labelReference },
    languageData: { commentTokens: { line: ";" } },
  };
}

const scriptHighlighting = HighlightStyle.define([
  { tag: tags.comment, color: "#57606a", fontStyle: "italic" },
  { tag: tags.heading, color: "#6639ba", fontWeight: "bold" },
  { tag: tags.labelName, color: "#0550ae", fontWeight: "bold" },
  { tag: labelReference, color: "#0550ae" },
  { tag: tags.keyword, color: "#a40e26" },
  { tag: tags.atom, color: "#953800" },
  { tag: tags.number, color: "#116329" },
  { tag: tags.punctuation, color: "#57606a" },
]);

export function scriptSupport(commands, lineKind) {
  return [StreamLanguage.define(scriptParser(commands, lineKind)), syntaxHighlighting(scriptHighlighting)];
}
