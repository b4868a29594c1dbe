// The outline of a source and its folding ranges.
#include <array>
#include <functional>
#include <unordered_map>
#include <utility>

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

// The names of the units that run each program label. A unit runs the
// program of its first line, as zeltmake refuses a second: so a program's
// names are at most the units, however often a text repeats their lines
// or defines the program again.
std::unordered_map<std::uint32_t, std::string> UnitsByProgram(const SourceModel& model)
{
    std::unordered_map<std::uint32_t, std::string> units;
    std::array<bool, UnitCount> assigned{};
    for (const ModelLine& line : model.lines) {
        if (line.kind != LineKind::UnitLine || line.label == NoIndex || line.number < 0) continue;
        if (std::exchange(assigned[static_cast<std::size_t>(line.number)], true)) continue;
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

}  // namespace

void VisitOutline(const SourceModel& model, const std::function<void(const DocumentSymbol&)>& visit)
{
    const auto units = UnitsByProgram(model);
    bool inSection = false;
    for (std::uint32_t line = 0; line < model.lines.size(); ++line) {
        const ModelLine& at = model.lines[line];
        if (at.kind == LineKind::SectionLabel) {
            const std::uint32_t last = LastOfSection(model, line);
            visit(LineSymbol(model, line, last, SymbolKind::Section, std::string(TextOf(model, at.code)), {}));
            inSection = true;
            continue;
        }
        if (!inSection) continue;
        const std::string labelName = at.label == NoIndex ? std::string() : model.labels[at.label].name;
        if (at.kind == LineKind::UnitLine && at.number >= 0) {
            visit(LineSymbol(model, line, line, SymbolKind::Unit,
                             "U" + std::to_string(at.number) + " " + std::string(UnitNames[at.number]), labelName));
        } else if (at.kind == LineKind::ProgramLabel) {
            const auto used = units.find(at.label);
            visit(LineSymbol(model, line, LastOfBlock(model, line), SymbolKind::Program, labelName,
                             used == units.end() ? "no unit" : used->second));
        } else if (at.kind == LineKind::BlockLabel) {
            visit(LineSymbol(model, line, LastOfBlock(model, line), SymbolKind::Block, labelName,
                             MakeLabel("$", at.address)));
        }
    }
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
