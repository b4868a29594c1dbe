#include "code_reach.hpp"

#include <algorithm>

namespace zelt {

std::uint32_t BlockStart(const SourceModel& model, std::uint32_t label)
{
    if (label == NoIndex) return NoIndex;
    const std::uint32_t definition = model.labels[label].definition;
    if (definition == NoIndex || model.lines[definition].kind != LineKind::BlockLabel) return NoIndex;
    return FirstInstructionFrom(model, definition);
}

namespace {

// The instruction line whose bytes start at `address`, or NoIndex.
std::uint32_t InstructionAt(const SourceModel& model, const std::vector<std::uint32_t>& instructions,
                            std::size_t address)
{
    const auto found = std::lower_bound(instructions.begin(), instructions.end(), address,
                                        [&](std::uint32_t line, std::size_t at) { return model.lines[line].address < at; });
    return found != instructions.end() && model.lines[*found].address == address ? *found : NoIndex;
}

}  // namespace

std::uint32_t SuccessorOf(const SourceModel& model, std::uint32_t line)
{
    const ModelLine& instruction = model.lines[line];
    if (instruction.op == GotoOpcode) return BlockStart(model, instruction.label);
    return FirstInstructionFrom(model, line + 1);
}

std::array<std::uint32_t, 3> GlobalEventStarts(const SourceModel& model)
{
    std::array<std::uint32_t, 3> starts{NoIndex, NoIndex, NoIndex};
    if (model.imageSize <= ProgramsOffset + GlobalAreaSize) return starts;
    std::vector<std::uint32_t> instructions;
    for (std::uint32_t line = 0; line < model.lines.size(); ++line)
        if (model.lines[line].kind == LineKind::Instruction) instructions.push_back(line);
    for (std::size_t global = 0; global < starts.size(); ++global)
        starts[global] =
            InstructionAt(model, instructions, model.imageSize - GlobalAreaSize + GlobalEventOffsets[global]);
    return starts;
}

std::vector<std::uint32_t> EventStarts(const SourceModel& model)
{
    std::vector<std::uint32_t> starts;
    for (const ModelLine& at : model.lines)
        if (at.kind == LineKind::EventLine) starts.push_back(BlockStart(model, at.label));
    for (std::uint32_t global : GlobalEventStarts(model)) starts.push_back(global);
    starts.erase(std::remove(starts.begin(), starts.end(), NoIndex), starts.end());
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    return starts;
}

std::vector<bool> ReachedLines(const SourceModel& model, const std::vector<std::uint32_t>& starts)
{
    std::vector<bool> reached(model.lines.size());
    for (std::uint32_t line : starts) {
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
