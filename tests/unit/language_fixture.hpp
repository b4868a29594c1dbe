// A small source that assembles: all 139 units on three programs, one
// idle event, and the global events last. Tests put their lines into its
// EVENTS section.
#pragma once

#include <string>
#include <string_view>

#include "language_service.hpp"
#include "script_defs.hpp"

namespace zelt {

inline constexpr std::string_view IdleEvent = "Event_Idle:\n\tWAIT\t5\n\tGOTO\tEvent_Idle\n";

inline constexpr std::string_view GlobalEvents =
    "Global_A:\n\tWALK_SHOW\t1,2\n\tGOTO\tEvent_Idle\n"
    "Global_B:\n\tTASK_WAIT\n\tGOTO\tEvent_Idle\n"
    "Global_C:\n\tWALK_SHOW\t1,2\n\tGOTO\tEvent_Idle\n";

inline std::string ProgramOf(int unit) { return unit < 105 ? "Prog_Seven" : unit < 110 ? "Prog_Six" : "Prog_Three"; }

inline std::string SmallSource(std::string_view events = IdleEvent, std::string_view globals = GlobalEvents)
{
    std::string source = "UNITS:\n";
    for (int unit = 0; unit < UnitCount; ++unit) source += "\tU" + std::to_string(unit) + "\t" + ProgramOf(unit) + "\n";
    source += "PROGRAMS:\n";
    for (const auto& [name, count] : {std::pair{"Prog_Seven", 7}, {"Prog_Six", 6}, {"Prog_Three", 3}}) {
        source += std::string(name) + ":\n";
        for (int slot = 0; slot < count; ++slot) source += "\tE" + std::to_string(slot) + "\tEvent_Idle\n";
    }
    source += "EVENTS:\n";
    source += events;
    source += globals;
    return source;
}

// The number (from 0) of the first line that holds `part`.
inline std::uint32_t LineHolding(std::string_view text, std::string_view part)
{
    const std::size_t at = text.find(part);
    std::uint32_t line = 0;
    for (std::size_t i = 0; i < at && i < text.size(); ++i) line += text[i] == '\n';
    return line;
}

// The text a range covers.
inline std::string_view TextIn(const SourceModel& model, const TextRange& range)
{
    const std::size_t begin = OffsetOf(model, range.start);
    return std::string_view(model.text).substr(begin, OffsetOf(model, range.end) - begin);
}

// The text with the edits made, last first so earlier offsets hold.
inline std::string WithEdits(const SourceModel& model, std::vector<TextEdit> edits)
{
    std::string text = model.text;
    for (auto edit = edits.rbegin(); edit != edits.rend(); ++edit) {
        const std::size_t begin = OffsetOf(model, edit->range.start);
        text.replace(begin, OffsetOf(model, edit->range.end) - begin, edit->newText);
    }
    return text;
}

}  // namespace zelt
