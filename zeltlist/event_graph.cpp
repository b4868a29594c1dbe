#include "event_graph.hpp"

#include <charconv>
#include <limits>
#include <optional>
#include <string_view>

#include "flow_graph.hpp"
#include "script_defs.hpp"
#include "source_lines.hpp"
#include "source_model.hpp"
#include "zeltlist.hpp"

namespace zelt {

namespace {

// A number of decimal digits, with an optional letter before it ("U3",
// "E0"); none for any other word.
std::optional<int> NumberOf(std::string_view word, char letter)
{
    if (!word.empty() && (word[0] == letter || word[0] == letter + ('a' - 'A'))) word.remove_prefix(1);
    int number = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), number);
    if (word.empty() || error != std::errc{} || end != word.data() + word.size()) return std::nullopt;
    return number;
}

// An event by its number ("E1", "1") or by the name that the listing and
// the graphs give it ("Die"), in any case; none for any other word.
std::optional<int> SlotOf(std::string_view word)
{
    if (const std::optional<int> slot = NumberOf(word, 'E')) return slot;
    for (int slot = 0; slot < EventSlotCount; ++slot)
        if (SameTextNoCase(word, EventNames[static_cast<std::size_t>(slot)][1])) return slot;
    return std::nullopt;
}

// The unit and event a command line names, or the message on what it
// names that does not exist.
struct GraphWords {
    GraphChoice choice;
    std::string fault;
};

GraphWords ChoiceOf(std::span<const std::string> words)
{
    GraphWords read;
    if (words.empty()) return read;
    const std::optional<int> unit = NumberOf(words[0], 'U');
    if (!unit || *unit < 0 || *unit >= UnitCount) {
        read.fault = "Error: There is no unit \"" + words[0] + "\": the units are 0 to " + std::to_string(UnitCount - 1) + ".";
        return read;
    }
    read.choice.unit = unit;
    if (words.size() < 2) return read;
    const int count = EventCounts[static_cast<std::size_t>(*unit)];
    const std::optional<int> slot = SlotOf(words[1]);
    if (!slot || *slot < 0 || *slot >= count) {
        read.fault = "Error: Unit " + std::to_string(*unit) + " has no event \"" + words[1] + "\": its events are E0 to E" +
                     std::to_string(count - 1) + ".";
        return read;
    }
    read.choice.slot = slot;
    return read;
}

}  // namespace

int PrintEventGraph(std::span<const std::string> words, TextOutput& out)
{
    const GraphWords read = ChoiceOf(words.subspan(1));
    if (!read.fault.empty()) {
        WriteErrorMessage(out, ShortText(read.fault));
        return 1;
    }
    TextOutput listing;
    if (ReadAndListImage(words[0], listing, TextFile::Noted) != 0) {
        ForwardMessage(out, listing);
        out.notes = std::move(listing.notes);
        return 1;
    }
    // The graph is drawn from the listing's text, as the language service
    // reads it: the same labels, and the same rule of what runs next.
    const SourceModel model = AnalyzeSource(std::move(listing.text));
    const FlowGraph graph = EventFlowGraph(model, read.choice, std::numeric_limits<std::size_t>::max());
    // Said before dot is left to find out by itself, for minutes.
    if (std::optional<std::string> warning = LayoutWarning(graph)) out.warnings.push_back(std::move(*warning));
    Write(out, graph.dot);
    return 0;
}

}  // namespace zelt
