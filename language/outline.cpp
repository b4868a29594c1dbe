// The outline of a source and its folding ranges.
#include <unordered_map>

#include "language_service.hpp"

namespace zelt {

namespace {

bool StartsPart(LineKind kind)
{
    return kind == LineKind::SectionLabel || kind == LineKind::ProgramLabel || kind == LineKind::BlockLabel;
}

// The last line of what starts at `first` and runs up to the next line
// for which `ends` holds, without the blank lines in front of that.
template <typename Ends>
std::uint32_t LastLineOf(const SourceModel& model, std::uint32_t first, Ends ends)
{
    std::uint32_t last = first;
    for (std::uint32_t line = first + 1; line < model.lines.size() && !ends(model.lines[line].kind); ++line)
        if (model.lines[line].kind != LineKind::Blank) last = line;
    return last;
}

std::uint32_t LastOfSection(const SourceModel& model, std::uint32_t first)
{
    return LastLineOf(model, first, [](LineKind kind) { return kind == LineKind::SectionLabel; });
}

std::uint32_t LastOfBlock(const SourceModel& model, std::uint32_t first)
{
    return LastLineOf(model, first, StartsPart);
}

TextRange LinesRange(const SourceModel& model, std::uint32_t first, std::uint32_t last)
{
    return {PositionOf(model, model.lines[first].whole.begin), PositionOf(model, model.lines[last].whole.end)};
}

// The names of the units that run each program label.
std::unordered_map<std::uint32_t, std::string> UnitsByProgram(const SourceModel& model)
{
    std::unordered_map<std::uint32_t, std::string> units;
    for (const ModelLine& line : model.lines) {
        if (line.kind != LineKind::UnitLine || line.label == NoIndex || line.number < 0) continue;
        std::string& names = units[line.label];
        if (!names.empty()) names += ", ";
        names += UnitNames[line.number];
    }
    return units;
}

DocumentSymbol LineSymbol(const SourceModel& model, std::uint32_t line, std::uint32_t last, SymbolKind kind,
                          std::string name, std::string detail)
{
    const ModelLine& at = model.lines[line];
    const Span selection = at.label != NoIndex && kind != SymbolKind::Unit ? at.labelSpan : at.code;
    return {std::move(name), std::move(detail), kind, LinesRange(model, line, last), RangeOf(model, selection), {}};
}

// The symbols that a section from `first` to `last` holds, so that its
// children are made in room taken once: the outline of a large source
// holds some 20,000 blocks, and a vector that grows holds its old room
// beside the new one for a while.
std::size_t SymbolsIn(const SourceModel& model, std::uint32_t first, std::uint32_t last)
{
    std::size_t count = 0;
    for (std::uint32_t line = first + 1; line <= last; ++line) {
        const ModelLine& at = model.lines[line];
        if ((at.kind == LineKind::UnitLine && at.number >= 0) || at.kind == LineKind::ProgramLabel ||
            at.kind == LineKind::BlockLabel)
            ++count;
    }
    return count;
}

}  // namespace

std::vector<DocumentSymbol> OutlineSymbols(const SourceModel& model)
{
    std::vector<DocumentSymbol> sections;
    const auto units = UnitsByProgram(model);
    for (std::uint32_t line = 0; line < model.lines.size(); ++line) {
        const ModelLine& at = model.lines[line];
        if (at.kind == LineKind::SectionLabel) {
            const std::uint32_t last = LastOfSection(model, line);
            sections.push_back(LineSymbol(model, line, last, SymbolKind::Section, std::string(TextOf(model, at.code)), {}));
            sections.back().children.reserve(SymbolsIn(model, line, last));
            continue;
        }
        if (sections.empty()) continue;
        std::vector<DocumentSymbol>& children = sections.back().children;
        const std::string labelName = at.label == NoIndex ? std::string() : model.labels[at.label].name;
        if (at.kind == LineKind::UnitLine && at.number >= 0) {
            children.push_back(LineSymbol(model, line, line, SymbolKind::Unit,
                                          "U" + std::to_string(at.number) + " " + std::string(UnitNames[at.number]),
                                          labelName));
        } else if (at.kind == LineKind::ProgramLabel) {
            const auto used = units.find(at.label);
            children.push_back(LineSymbol(model, line, LastOfBlock(model, line), SymbolKind::Program, labelName,
                                          used == units.end() ? "no unit" : used->second));
        } else if (at.kind == LineKind::BlockLabel) {
            children.push_back(LineSymbol(model, line, LastOfBlock(model, line), SymbolKind::Block, labelName,
                                          MakeLabel("$", at.address)));
        }
    }
    return sections;
}

std::vector<FoldingLines> FoldingRanges(const SourceModel& model)
{
    std::vector<FoldingLines> ranges;
    for (std::uint32_t line = 0; line < model.lines.size(); ++line) {
        const LineKind kind = model.lines[line].kind;
        if (!StartsPart(kind)) continue;
        const std::uint32_t last = kind == LineKind::SectionLabel ? LastOfSection(model, line) : LastOfBlock(model, line);
        if (last > line) ranges.push_back({line, last});
    }
    return ranges;
}

}  // namespace zelt
