// The questions an editor asks about a source, each a plain function over
// one analysis (source_model.hpp). Positions and ranges count bytes of a
// line; the answers know nothing of any protocol.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "source_model.hpp"

namespace zelt {

// Definition and references of the label under a position.
std::optional<TextRange> FindDefinition(const SourceModel& model, TextPosition position);
std::vector<TextRange> FindReferences(const SourceModel& model, TextPosition position, bool withDefinition);

struct TextEdit {
    TextRange range;
    std::string newText;
};

// A rename: the range of the label under the position and its name, or
// why it cannot be renamed.
struct RenameTarget {
    TextRange range;
    std::string name;
    std::string refusal;  // empty when the label can be renamed
};
RenameTarget PrepareRename(const SourceModel& model, TextPosition position);

// Every mention of the label under the position renamed, or the reason
// why not.
struct RenameEdits {
    std::vector<TextEdit> edits;
    std::string refusal;
};
RenameEdits RenameLabel(const SourceModel& model, TextPosition position, std::string_view newName);

// The outline: the three sections, with units, programs and blocks.
enum class SymbolKind : std::uint8_t { Section, Unit, Program, Block };
struct DocumentSymbol {
    std::string name;
    std::string detail;
    SymbolKind kind = SymbolKind::Section;
    TextRange range;
    TextRange selection;
    std::vector<DocumentSymbol> children;
};
// One symbol at a time, in the order of the text, without holding the
// whole outline: each section (without children), then each of its
// children.
void VisitOutline(const SourceModel& model, const std::function<void(const DocumentSymbol&)>& visit);

// A hover: text on the range it is about, in Markdown or in plain text as
// the editor shows it; a name of the text shows as written in either.
enum class HoverFormat : std::uint8_t { Markdown, PlainText };
struct HoverText {
    TextRange range;
    std::string text;
};
std::optional<HoverText> HoverAt(const SourceModel& model, TextPosition position, HoverFormat format);

enum class CompletionKind : std::uint8_t { Command, Label };
struct Completion {
    std::string label;
    std::string detail;
    CompletionKind kind = CompletionKind::Command;
};
std::vector<Completion> CompleteAt(const SourceModel& model, TextPosition position);

// The edits that put every line zeltmake reads into the listing's layout;
// what the text assembles to stays the same.
std::vector<TextEdit> FormatSource(const SourceModel& model);

// Folding ranges, in lines from 0: the sections and the blocks.
struct FoldingLines {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
};
std::vector<FoldingLines> FoldingRanges(const SourceModel& model);

}  // namespace zelt
