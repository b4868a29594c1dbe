// The fault that stopped the last Assemble, marked in the editor: its line
// (a tint and the gutter) and the word its message is about (underlined).
// Both are kept through edits elsewhere; editing the line itself takes the
// mark away. The tint is translucent so that a selection on the line shows.
import { RangeSet, StateEffect, StateField } from "@codemirror/state";
import { Decoration, EditorView, GutterMarker, gutterLineClass } from "@codemirror/view";

const encoder = new TextEncoder();

// { line, column, length } of the fault, column and length in the bytes of
// the line as it went to the assembler; or null to take the mark away.
export const markFault = StateEffect.define();

const lineDecoration = Decoration.line({ class: "cm-zelt-error-line" });
const wordDecoration = Decoration.mark({ class: "cm-zelt-fault" });
const gutterMarker = new (class extends GutterMarker {
  elementClass = "cm-zelt-error-gutter";
})();

// Where `bytes` UTF-8 bytes of `text` end, in the editor's UTF-16 units.
function offsetOfByte(text, bytes) {
  let offset = 0;
  let counted = 0;
  for (const character of text) {
    if (counted >= bytes) break;
    counted += encoder.encode(character).length;
    offset += character.length;
  }
  return offset;
}

// The fault as positions in a document: its line's start, and the word.
export function faultRange(doc, place) {
  const line = doc.line(place.line);
  const from = line.from + offsetOfByte(line.text, place.column);
  const to = line.from + offsetOfByte(line.text, place.column + place.length);
  return { line: line.from, from, to };
}

function mapped(mark, tr) {
  const line = tr.startState.doc.lineAt(mark.line);
  if (tr.changes.touchesRange(line.from, line.to)) return null;
  return { line: tr.changes.mapPos(mark.line), from: tr.changes.mapPos(mark.from), to: tr.changes.mapPos(mark.to) };
}

export const faultField = StateField.define({
  create: () => null,
  update(mark, tr) {
    for (const effect of tr.effects) {
      if (effect.is(markFault)) return effect.value === null ? null : faultRange(tr.state.doc, effect.value);
    }
    return mark === null || !tr.docChanged ? mark : mapped(mark, tr);
  },
  provide: (field) => [
    EditorView.decorations.compute([field], (state) => {
      const mark = state.field(field);
      if (mark === null) return Decoration.none;
      const ranges = [lineDecoration.range(mark.line)];
      if (mark.to > mark.from) ranges.push(wordDecoration.range(mark.from, mark.to));
      return Decoration.set(ranges);
    }),
    gutterLineClass.compute([field], (state) => {
      const mark = state.field(field);
      return mark === null ? RangeSet.empty : RangeSet.of([gutterMarker.range(mark.line)]);
    }),
  ],
});

// The numbers of the marked lines (none or one).
export function markedLines(state) {
  const mark = state.field(faultField, false);
  return mark ? [state.doc.lineAt(mark.line).number] : [];
}
