/*
 * Maps the assembled image's flow of control back to text lines and answers questions about it.
 * MapCodeReach builds the tables; the other functions read them from model.reach, forward through
 * SuccessorOf or backward in StartsReaching. A line has at most one successor but may have many
 * predecessors, which is why the two directions are walked so differently.
 */
#include "code_reach.hpp"

#include <algorithm>

#include "code_flow.hpp"
#include "source_model.hpp"

namespace zelt {

std::uint32_t BlockStart(const SourceModel& model, std::uint32_t label)
{
    if (label == NoIndex) return NoIndex;
    const std::uint32_t definition = model.labels[label].definition;
    if (definition == NoIndex || model.lines[definition].kind != LineKind::BlockLabel) return NoIndex;
    return FirstInstructionFrom(model, definition);
}

CodeReach MapCodeReach(std::size_t lineCount, std::span<const std::uint8_t> image, const SourcePlaces& places)
{
    CodeReach reach;
    reach.successors.assign(lineCount, NoIndex);
    // By offset: the line whose instruction starts there.
    std::vector<std::uint32_t> lineAt(OffsetSpace, NoIndex);
    for (const auto& [offset, number] : places.lines)
        if (number >= 1 && number <= lineCount) lineAt[offset] = static_cast<std::uint32_t>(number - 1);
    auto lineOf = [&](std::size_t offset) { return offset < OffsetSpace ? lineAt[offset] : NoIndex; };
    for (const auto& [offset, number] : places.lines) {
        const Instruction instruction = DecodeInstruction(image, offset);
        if (instruction.fault == InstructionFault::None && number >= 1 && number <= lineCount)
            reach.successors[number - 1] = lineOf(NextOffset(instruction, offset));
    }
    for (ImageOffset start : EventStartsOf(image))
        if (lineOf(start) != NoIndex) reach.eventStarts.push_back(lineOf(start));
    // Events may share a first instruction; each start is kept once and in ascending order, which
    // StartsReaching passes on to callers that use a binary search.
    std::sort(reach.eventStarts.begin(), reach.eventStarts.end());
    reach.eventStarts.erase(std::unique(reach.eventStarts.begin(), reach.eventStarts.end()), reach.eventStarts.end());
    for (std::size_t global = 0; global < reach.globalStarts.size(); ++global)
        reach.globalStarts[global] = lineOf(GlobalStartOf(image, global));
    return reach;
}

std::uint32_t SuccessorOf(const SourceModel& model, std::uint32_t line)
{
    return line < model.reach.successors.size() ? model.reach.successors[line] : NoIndex;
}

std::array<std::uint32_t, 3> GlobalEventStarts(const SourceModel& model) { return model.reach.globalStarts; }

std::vector<std::uint32_t> EventStarts(const SourceModel& model) { return model.reach.eventStarts; }

std::vector<bool> ReachedLines(const SourceModel& model, const std::vector<std::uint32_t>& starts)
{
    std::vector<bool> reached(model.lines.size());
    for (std::uint32_t line : starts) {
        // Stopping at a line already reached ends GOTO loops and keeps the work to one visit per
        // line, since all behind it is marked too.
        while (line != NoIndex && !reached[line]) {
            reached[line] = true;
            line = SuccessorOf(model, line);
        }
    }
    return reached;
}

std::vector<std::uint32_t> StartsReaching(const SourceModel& model, std::uint32_t line)
{
    // The lines that run right before each line, as one list per line.
    const std::size_t count = model.lines.size();
    std::vector<std::uint32_t> firstBefore(count + 1, 0);
    std::vector<std::uint32_t> successors(count, NoIndex);
    for (std::uint32_t at = 0; at < count; ++at) {
        if (model.lines[at].kind != LineKind::Instruction) continue;
        successors[at] = SuccessorOf(model, at);
        if (successors[at] != NoIndex) ++firstBefore[successors[at] + 1];
    }
    for (std::size_t at = 0; at < count; ++at) firstBefore[at + 1] += firstBefore[at];
    std::vector<std::uint32_t> before(firstBefore[count]);
    // A moving write position per line; firstBefore itself stays unchanged, as the walk below
    // reads its bounds.
    std::vector<std::uint32_t> filled(firstBefore.begin(), firstBefore.end() - 1);
    for (std::uint32_t at = 0; at < count; ++at)
        if (successors[at] != NoIndex) before[filled[successors[at]]++] = at;

    std::vector<bool> seen(count);
    std::vector<std::uint32_t> waiting{line};
    seen[line] = true;
    while (!waiting.empty()) {
        const std::uint32_t at = waiting.back();
        waiting.pop_back();
        for (std::uint32_t i = firstBefore[at]; i < firstBefore[at + 1]; ++i)
            if (!seen[before[i]]) {
                // Marked when queued, not when taken, so no line waits twice and loops end.
                seen[before[i]] = true;
                waiting.push_back(before[i]);
            }
    }
    std::vector<std::uint32_t> starts = EventStarts(model);
    starts.erase(std::remove_if(starts.begin(), starts.end(), [&](std::uint32_t start) { return !seen[start]; }),
                 starts.end());
    return starts;
}

}  // namespace zelt
