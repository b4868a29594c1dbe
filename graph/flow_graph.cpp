/*
 * Turns an analysed source model into what DrawFlowGraph takes, and decides which graph belongs to
 * a line. EventRunsOf pairs unit lines with the event lines of their programs, and FlowCodeOf puts
 * those runs beside per-line tables of blocks, successors and instruction text. GraphAtLine goes
 * from a line to a choice of graph, asking StartsReaching which event starts lead there. The
 * model's reach has to be filled in first, as successors and starts come from it.
 */
#include "flow_graph.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "code_reach.hpp"
#include "script_defs.hpp"

namespace zelt {

std::vector<EventRun> EventRunsOf(const SourceModel& model)
{
    // The events of each program, by the program's label.
    std::vector<std::vector<EventRun>> programEvents(model.labels.size());
    // An event line names a program, not a unit, so GlobalRun only holds the unit's place until
    // the next loop overwrites it in a copy.
    for (const ModelLine& line : model.lines)
        if (line.kind == LineKind::EventLine && line.program != NoIndex && line.number >= 0)
            programEvents[line.program].push_back({GlobalRun, line.number, BlockStart(model, line.label)});

    std::vector<EventRun> runs;
    for (const ModelLine& line : model.lines) {
        if (line.kind != LineKind::UnitLine || line.number < 0 || line.label == NoIndex) continue;
        // Each unit line gets its own copy of its program's events: a program with slots 0 and 2,
        // named by units 5 and 1, gives (1,0), (1,2), (5,0), (5,2) after the sort.
        for (EventRun run : programEvents[line.label]) {
            run.unit = line.number;
            runs.push_back(run);
        }
    }
    std::stable_sort(runs.begin(), runs.end(),
                     [](const EventRun& a, const EventRun& b) { return a.unit != b.unit ? a.unit < b.unit : a.slot < b.slot; });
    const std::array<std::uint32_t, 3> globals = GlobalEventStarts(model);
    // The global events go in behind the sorted runs, so they stay last whatever number GlobalRun
    // is, and their slot is their index in the array.
    for (int global = 0; global < static_cast<int>(globals.size()); ++global)
        runs.push_back({GlobalRun, global, globals[static_cast<std::size_t>(global)]});
    runs.erase(std::remove_if(runs.begin(), runs.end(), [](const EventRun& run) { return run.start == NoIndex; }),
               runs.end());
    return runs;
}

namespace {

// The label line of the block that a line of the EVENTS section belongs
// to, or NoIndex.
std::uint32_t BlockOfLine(const SourceModel& model, std::uint32_t line)
{
    for (;; --line) {
        const ModelLine& at = model.lines[line];
        if (at.section != Section::Events) return NoIndex;
        if (at.kind == LineKind::BlockLabel) return line;
        if (line == 0) return NoIndex;
    }
}

}  // namespace

FlowCode FlowCodeOf(const SourceModel& model)
{
    FlowCode code;
    const std::size_t count = model.lines.size();
    code.blockOf.assign(count, NoIndex);
    code.successors.assign(count, NoIndex);
    code.jumps.assign(count, false);
    code.instructions.resize(count);
    std::uint32_t block = NoIndex;
    for (std::uint32_t line = 0; line < count; ++line) {
        const ModelLine& at = model.lines[line];
        if (at.kind == LineKind::BlockLabel) block = line;
        // Comes after the label test so that a block label outside the EVENTS section opens no
        // block, and a block never carries over into another section.
        if (at.section != Section::Events) block = NoIndex;
        if (at.kind == LineKind::BlockLabel && block != NoIndex) code.blocks.push_back({line, model.labels[at.label].name});
        if (at.kind != LineKind::Instruction || block == NoIndex) continue;
        code.blockOf[line] = block;
        code.successors[line] = SuccessorOf(model, line);
        code.jumps[line] = at.op == GotoOpcode;
        code.instructions[line] = TextOf(model, at.code);
    }
    code.runs = EventRunsOf(model);
    return code;
}

FlowGraph EventFlowGraph(const SourceModel& model, const GraphChoice& choice, std::size_t largest, const NearPart& near,
                         std::string_view font)
{
    return DrawFlowGraph(FlowCodeOf(model), choice, largest, near, font);
}

std::string EventFlowDot(const SourceModel& model, const GraphChoice& choice)
{
    return EventFlowGraph(model, choice, std::numeric_limits<std::size_t>::max()).dot;
}

namespace {

// The unit of lowest number whose unit line names the program, or none.
std::optional<int> FirstUnitOf(const SourceModel& model, std::uint32_t program)
{
    // Compares numbers, not places in the text: with lines for units 7 and then 3 the answer is 3.
    std::optional<int> first;
    for (const ModelLine& line : model.lines)
        if (line.kind == LineKind::UnitLine && line.number >= 0 && line.label == program && (!first || line.number < *first))
            first = line.number;
    return first;
}

// The first run, by unit and slot and then the global events, that
// reaches an instruction line; the line's own code when none does.
GraphChoice FirstRunReaching(const SourceModel& model, std::uint32_t line)
{
    // Stays in ascending order, which the binary search below needs.
    const std::vector<std::uint32_t> starts = StartsReaching(model, line);
    for (const EventRun& run : EventRunsOf(model)) {
        if (!std::binary_search(starts.begin(), starts.end(), run.start)) continue;
        if (run.unit == GlobalRun) return {std::nullopt, std::nullopt, run.start};
        return {run.unit, run.slot, std::nullopt};
    }
    return {std::nullopt, std::nullopt, line};
}

}  // namespace

LineGraph GraphAtLine(const SourceModel& model, std::uint32_t line, const std::optional<GraphChoice>& shown)
{
    LineGraph at;
    if (line >= model.lines.size()) return at;
    const ModelLine& here = model.lines[line];
    if (here.kind == LineKind::UnitLine && here.number >= 0 && here.label != NoIndex) {
        at.choice = GraphChoice{here.number, std::nullopt, std::nullopt};
        return at;
    }
    if (here.kind == LineKind::EventLine && here.program != NoIndex && here.number >= 0) {
        // With no unit running the program, the event has no unit and slot to be chosen by, so the
        // graph starts at its block's first instruction instead.
        if (const std::optional<int> unit = FirstUnitOf(model, here.program)) {
            at.choice = GraphChoice{unit, here.number, std::nullopt};
            // A unit and slot fit whatever the code: none is built for them.
            if (!ChoiceFits(FlowCode{}, *at.choice)) at.choice.reset();
        } else if (const std::uint32_t start = BlockStart(model, here.label); start != NoIndex) {
            at.choice = GraphChoice{std::nullopt, std::nullopt, start};
        }
        return at;
    }
    if (here.section != Section::Events || BlockOfLine(model, line) == NoIndex) return at;
    // A label with no instruction line under it names the block below it.
    const std::uint32_t first = FirstInstructionFrom(model, BlockOfLine(model, line));
    if (first == NoIndex) return at;
    at.block = BlockOfLine(model, first);
    if (shown) {
        const std::vector<std::uint32_t> blocks = ReachedBlocks(FlowCodeOf(model), *shown);
        if (std::binary_search(blocks.begin(), blocks.end(), at.block)) {
            at.choice = shown;
            return at;
        }
    }
    // Searching from the block's first instruction, not from the given line, gives every line of a
    // block the same graph.
    at.choice = FirstRunReaching(model, first);
    return at;
}

}  // namespace zelt
