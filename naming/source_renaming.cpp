#include <algorithm>

#include "naming.hpp"
#include "naming_rules.hpp"
#include "zeltmake.hpp"

namespace zelt {

namespace {

std::vector<std::uint8_t> ImageOf(std::string_view text)
{
    TextOutput discarded;
    discarded.discard = true;
    return AssembleSource(text, discarded).image;
}

// By label of the model: the name it takes, or none where it keeps its own.
// A program's label and the first block label of a listed block take the
// listing's names by meaning, which avoid every name that is kept.
std::vector<std::optional<std::string>> NewNames(const SourceModel& model, const std::vector<std::uint8_t>& image)
{
    const std::vector<OffsetEntry> blocks = ListingLabels(image);
    std::vector<bool> isBlock(OffsetSpace, false);
    for (const OffsetEntry& block : blocks) isBlock[block.Offset] = true;
    std::vector<bool> isProgram(OffsetSpace, false);
    for (UnitId unit = 0; unit < UnitCount; ++unit) isProgram[ProgramOf(image, unit)] = true;

    std::vector<bool> renamed(model.labels.size(), false);
    std::vector<bool> placeNamed(OffsetSpace * 2, false);  // a program's place, then a block's
    for (std::size_t label = 0; label < model.labels.size(); ++label) {
        const ModelLabel& entry = model.labels[label];
        if (entry.definition == NoIndex) continue;
        const bool program = entry.role == LabelRole::Program;
        if (!(program ? isProgram : isBlock)[entry.value]) continue;
        const std::size_t place = (program ? 0 : OffsetSpace) + entry.value;
        renamed[label] = !placeNamed[place];
        placeNamed[place] = true;
    }
    NameSet taken = MakeNameSet();
    for (std::size_t label = 0; label < model.labels.size(); ++label)
        if (!renamed[label]) TakeName(taken, model.labels[label].name);
    ListingNames names;
    NameTheRest(image, blocks, taken, names);

    std::vector<std::optional<std::string>> newNames(model.labels.size());
    for (std::size_t label = 0; label < model.labels.size(); ++label) {
        if (!renamed[label]) continue;
        const ModelLabel& entry = model.labels[label];
        const std::string* name = FindByOffset(entry.role == LabelRole::Program ? names.programs : names.blocks, entry.value);
        if (name != nullptr && *name != TextOf(model, model.lines[entry.definition].labelSpan)) newNames[label] = *name;
    }
    return newNames;
}

}  // namespace

std::vector<TextEdit> EditsNamingByMeaning(const SourceModel& model)
{
    if (!model.assembles) return {};
    const std::vector<std::uint8_t> image = ImageOf(model.text);
    if (FindListingStop(image)) return {};
    const std::vector<std::optional<std::string>> newNames = NewNames(model, image);

    std::vector<TextEdit> edits;
    std::string renamed;  // the text with the edits made, to be assembled again
    std::size_t copied = 0;
    for (const LabelMention& mention : model.mentions) {
        const std::optional<std::string>& name = newNames[mention.label];
        if (!name) continue;
        edits.push_back({RangeOf(model, mention.span), *name});
        renamed.append(model.text, copied, mention.span.begin - copied);
        renamed += *name;
        copied = mention.span.end;
    }
    renamed.append(model.text, copied);
    // A line that the new names make longer than zeltmake reads, or any
    // other way in which the text would mean something else, offers no edit.
    if (edits.empty() || ImageOf(renamed) != image) return {};
    return edits;
}

}  // namespace zelt
