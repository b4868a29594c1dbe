#include "code_graph.hpp"

#include <algorithm>
#include <map>
#include <span>
#include <unordered_map>

namespace zelt {

namespace {

std::size_t NextOffset(const std::vector<std::uint8_t>& image, std::size_t offset)
{
    const Opcode op = image[offset];
    return op == GotoOpcode ? ReadWord(image, offset + 1) : offset + InstructionLength(op);
}

// The shortest p such that the cycle's labels repeat every p places, for a
// p that divides the cycle's length: a cycle that runs the same part twice
// runs the same as that part alone.
std::size_t PrimitivePeriod(const std::vector<std::uint32_t>& labels)
{
    const std::size_t length = labels.size();
    std::vector<std::size_t> border(length + 1, 0);  // longest proper border of each prefix
    for (std::size_t i = 1, k = 0; i < length; ++i) {
        while (k > 0 && labels[i] != labels[k]) k = border[k];
        if (labels[i] == labels[k]) ++k;
        border[i + 1] = k;
    }
    const std::size_t period = length - border[length];
    return length % period == 0 ? period : length;
}

// Where the rotation of `word` that is least in the order of labels starts.
std::size_t LeastRotation(const std::vector<std::uint32_t>& word)
{
    const std::size_t length = word.size();
    std::size_t i = 0, j = 1, k = 0;
    while (i < length && j < length && k < length) {
        const std::uint32_t a = word[(i + k) % length];
        const std::uint32_t b = word[(j + k) % length];
        if (a == b) {
            ++k;
            continue;
        }
        if (a > b) i += k + 1; else j += k + 1;
        if (i == j) ++j;
        k = 0;
    }
    return std::min(i, j);
}

struct Classifier {
    CodeGraph& graph;
    std::int32_t classCount = 0;
    // A class for every pair of a label and the class of what follows it.
    std::unordered_map<std::uint64_t, std::int32_t> byLabelAndNext;
    // The first class of every least rotation of a cycle's primitive part.
    std::map<std::vector<std::uint32_t>, std::int32_t> byCycle;
};

std::uint64_t KeyOf(std::uint32_t label, std::int32_t nextClass)
{
    return static_cast<std::uint64_t>(label) << 32 | static_cast<std::uint32_t>(nextClass);
}

// The nodes of a cycle run its primitive part from some place of it on, for
// ever: nodes of any cycles share a class when they run the same part from
// the same place of its least rotation.
void ClassifyCycle(Classifier& run, std::span<const NodeId> cycle)
{
    std::vector<CodeNode>& nodes = run.graph.nodes;
    std::vector<std::uint32_t> labels;
    for (NodeId node : cycle) labels.push_back(nodes[node].label);
    const std::size_t period = PrimitivePeriod(labels);
    labels.resize(period);
    const std::size_t least = LeastRotation(labels);
    std::vector<std::uint32_t> canonical(period);
    for (std::size_t i = 0; i < period; ++i) canonical[i] = labels[(least + i) % period];
    const auto [entry, added] = run.byCycle.emplace(std::move(canonical), run.classCount);
    if (added) run.classCount += static_cast<std::int32_t>(period);
    for (std::size_t k = 0; k < cycle.size(); ++k)
        nodes[cycle[k]].codeClass = entry->second + static_cast<std::int32_t>((k + period - least % period) % period);
    // Code outside any cycle that runs the same as a cycle's node meets its
    // class under the node's label and successor.
    for (NodeId node : cycle)
        run.byLabelAndNext.emplace(KeyOf(nodes[node].label, nodes[nodes[node].next].codeClass), nodes[node].codeClass);
}

void ClassifyBehind(Classifier& run, NodeId node)
{
    CodeNode& code = run.graph.nodes[node];
    const auto [entry, added] =
        run.byLabelAndNext.emplace(KeyOf(code.label, run.graph.nodes[code.next].codeClass), run.classCount);
    if (added) ++run.classCount;
    code.codeClass = entry->second;
}

}  // namespace

std::vector<ImageOffset> EventStartsOf(const std::vector<std::uint8_t>& image)
{
    std::vector<ImageOffset> starts;
    for (UnitId unit = 0; unit < UnitCount; ++unit) {
        const ImageOffset program = ReadWord(image, UnitTableOffset + 2 * static_cast<std::size_t>(unit));
        for (EventSlot slot = 0; slot < EventCounts[unit]; ++slot)
            starts.push_back(ReadWord(image, program + 2 * static_cast<std::size_t>(slot)));
    }
    for (std::size_t place : GlobalEventOffsets)
        starts.push_back(static_cast<ImageOffset>(image.size() - GlobalAreaSize + place));
    return starts;
}

void AddImageCode(CodeGraph& graph, Side side, const std::vector<std::uint8_t>& image)
{
    std::vector<NodeId>& nodeAt = graph.nodeAt[static_cast<int>(side)];
    nodeAt.assign(MaxImageSize + 1, NoNode);
    std::vector<std::pair<NodeId, std::size_t>> successors;  // each new node and the offset that runs next
    for (std::size_t offset : EventStartsOf(image)) {
        while (nodeAt[offset] == NoNode) {
            const auto node = static_cast<NodeId>(graph.nodes.size());
            nodeAt[offset] = node;
            graph.nodes.push_back({LabelAt(image, offset), NoNode, -1});
            offset = NextOffset(image, offset);
            successors.emplace_back(node, offset);
        }
    }
    for (const auto& [node, offset] : successors) graph.nodes[node].next = nodeAt[offset];
}

// Every node follows one path, which ends in a cycle: the nodes of each
// cycle are classed first, then those in front of it from the cycle back.
void ClassifyCode(CodeGraph& graph)
{
    Classifier run{graph, 0, {}, {}};
    std::vector<CodeNode>& nodes = graph.nodes;
    run.byLabelAndNext.reserve(nodes.size());
    constexpr std::int32_t Done = -2;
    std::vector<std::int32_t> placeOnPath(nodes.size(), -1);  // Done once classed
    std::vector<NodeId> path;
    for (NodeId first = 0; first < static_cast<NodeId>(nodes.size()); ++first) {
        path.clear();
        NodeId node = first;
        while (placeOnPath[node] == -1) {
            placeOnPath[node] = static_cast<std::int32_t>(path.size());
            path.push_back(node);
            node = nodes[node].next;
        }
        if (placeOnPath[node] != Done) {  // the path has closed a new cycle
            const auto cycleStart = path.begin() + placeOnPath[node];
            ClassifyCycle(run, std::span<const NodeId>(cycleStart, path.end()));
            for (auto member = cycleStart; member != path.end(); ++member) placeOnPath[*member] = Done;
            path.erase(cycleStart, path.end());
        }
        for (auto at = path.rbegin(); at != path.rend(); ++at) {
            ClassifyBehind(run, *at);
            placeOnPath[*at] = Done;
        }
    }
}

}  // namespace zelt
