// Definition, references and rename of labels.
#include <algorithm>

#include "language_service.hpp"
#include "source_lines.hpp"

namespace zelt {

namespace {

// The result indexes `model.labels`. MentionAt also accepts the offset right behind a mention's
// last character, so a cursor at the end of a name still finds its label.
std::uint32_t LabelUnder(const SourceModel& model, TextPosition position)
{
    const LabelMention* mention = MentionAt(model, position);
    return mention == nullptr ? NoIndex : mention->label;
}

// A word zeltmake reads as a label in every place one stands: no blank,
// tab, colon, comment or control character, and no name of a section.
std::string RefusalOfName(std::string_view name)
{
    if (name.empty()) return "A label needs a name.";
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // The upper bound refuses DEL and every byte of a multi-byte UTF-8 character.
        if (byte <= ' ' || byte >= 0x7F || c == ':' || c == ';')
            return "A label name is one word of printable ASCII characters without ':' or ';'.";
    }
    // Case is ignored, so "Units" is refused too.
    for (std::string_view section : {"UNITS", "PROGRAMS", "EVENTS"})
        if (SameTextNoCase(name, section)) return "A label cannot be named " + std::string(section) + ".";
    return {};
}

}  // namespace

std::optional<TextRange> FindDefinition(const SourceModel& model, TextPosition position)
{
    const std::uint32_t label = LabelUnder(model, position);
    // A label that is only used has no defining line. If several lines define it, the model keeps
    // the first.
    if (label == NoIndex || model.labels[label].definition == NoIndex) return std::nullopt;
    return RangeOf(model, model.lines[model.labels[label].definition].labelSpan);
}

std::vector<TextRange> FindReferences(const SourceModel& model, TextPosition position, bool withDefinition)
{
    std::vector<TextRange> ranges;
    const std::uint32_t label = LabelUnder(model, position);
    if (label == NoIndex) return ranges;
    // Without `withDefinition`, repeated definitions are left out as well, since each is marked as
    // one.
    for (const LabelMention& mention : model.mentions)
        if (mention.label == label && (withDefinition || !mention.definition))
            ranges.push_back(RangeOf(model, mention.span));
    return ranges;
}

RenameTarget PrepareRename(const SourceModel& model, TextPosition position)
{
    const LabelMention* mention = MentionAt(model, position);
    if (mention == nullptr) return {{}, {}, "Only a label can be renamed."};
    // The name comes from this mention, whose case may differ from the first spelling kept in the
    // label.
    return {RangeOf(model, mention->span), std::string(TextOf(model, mention->span)), {}};
}

RenameEdits RenameLabel(const SourceModel& model, TextPosition position, std::string_view newName)
{
    const std::uint32_t label = LabelUnder(model, position);
    if (label == NoIndex) return {{}, "Only a label can be renamed."};
    if (std::string refusal = RefusalOfName(newName); !refusal.empty()) return {{}, std::move(refusal)};
    const std::uint32_t other = FindModelLabel(model, newName);
    // The look-up ignores case, so changing "loop" to "LOOP" finds the label itself and must be
    // let through.
    if (other != NoIndex && other != label) return {{}, "Label " + std::string(newName) + " exists already."};
    RenameEdits rename;
    for (const LabelMention& mention : model.mentions) {
        if (mention.label != label) continue;
        // zeltmake reads the first 255 characters of a line.
        const Span whole = model.lines[mention.line].whole;
        // A line holds at most one mention, so each can be checked alone. With 250 bytes and a
        // 5-byte label, a 10-byte name gives 255 and fits; 11 bytes give 256, and the whole rename
        // is refused without any edits.
        if (whole.end - whole.begin - (mention.span.end - mention.span.begin) + newName.size() > ShortTextCapacity)
            return {{}, "The new name would make line " + std::to_string(mention.line + 1) +
                            " longer than the 255 characters zeltmake reads."};
        rename.edits.push_back({RangeOf(model, mention.span), std::string(newName)});
    }
    return rename;
}

}  // namespace zelt
