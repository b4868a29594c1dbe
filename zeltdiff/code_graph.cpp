#include "code_graph.hpp"

#include <algorithm>
#include <cassert>
#include <map>
#include <span>

#include "code_flow.hpp"
#include "zeltlist.hpp"

// How the classes are found. Every node has one successor, so the nodes
// that one node runs form a path that ends in a cycle. A cycle runs its
// keys round for ever, so two nodes on cycles run the same exactly when
// their cycles reduce to the same primitive part (the shortest piece that
// the cycle repeats, found from the longest border of the keys: the
// longest proper prefix that is also a suffix, as Knuth, Morris and Pratt
// compute it) and they stand at the same place of that part's least
// rotation. Every node in front of a cycle runs its key and then what its
// successor runs: its class is the pair of its key and its successor's
// class, kept unique in a hash table (hash-consing), so that equal pairs
// get one class. The nodes in front of a cycle are classed from it back.
//
// Six nodes: SHOW 2, then the loop SHOW 1; GOTO written out twice, and a
// second SHOW 2 that enters the loop at its second copy.
//
//   node  0       1       2     3       4     5
//   key   SHOW 2  SHOW 1  GOTO  SHOW 1  GOTO  SHOW 2
//   next  1       2       3     4       1     3
//
// From node 0 the path 0 1 2 3 4 closes the cycle 1 2 3 4, whose keys
// SHOW 1, GOTO, SHOW 1, GOTO have the longest border SHOW 1, GOTO (two
// keys): the cycle repeats every 4 - 2 = 2 keys, which divides 4, so its
// primitive part is SHOW 1, GOTO. That part's least rotation starts at its
// GOTO (key 3, below SHOW 1's 4 + 1 * 256): GOTO is class 0, SHOW 1 class 1,
// so nodes 2 and 4 get class 0, nodes 1 and 3 class 1. Node 0 is the pair
// (SHOW 2, class 1), new: class 2. Node 5 is the pair (SHOW 2, class of
// node 3), which is (SHOW 2, class 1) again: class 2, as node 5 runs the
// same as node 0 for ever.

namespace zelt {

namespace {

// The instruction at `offset` of an image that lists: every offset that
// its events reach holds a whole instruction.
Instruction ListedInstructionAt(const std::vector<std::uint8_t>& image, std::size_t offset)
{
    const Instruction instruction = DecodeInstruction(image, offset);
    assert(instruction.fault == InstructionFault::None);
    return instruction;
}

// The primitive period of a cycle's keys: the shortest p such that they
// repeat every p places, for a p that divides the cycle's length, as a
// cycle that runs the same part twice runs the same as that part alone.
// The longest border of the whole sequence gives the shortest period of
// any kind (its length less the border); the borders of all prefixes
// are found in one pass, each from the borders of shorter ones.
std::size_t PrimitivePeriod(const std::vector<std::uint32_t>& keys)
{
    const std::size_t length = keys.size();
    std::vector<std::size_t> border(length + 1, 0);  // longest proper border of each prefix
    for (std::size_t i = 1, k = 0; i < length; ++i) {
        while (k > 0 && keys[i] != keys[k]) k = border[k];
        if (keys[i] == keys[k]) ++k;
        border[i + 1] = k;
    }
    const std::size_t period = length - border[length];
    return length % period == 0 ? period : length;
}

// Where the rotation of `word` that is least in the order of keys starts
// (its least rotation). Two candidate starts, i and j, are compared k keys
// on. Where they differ, the candidate with the greater key and the k
// starts after it cannot start the least rotation, each being beaten by
// the start as far after the other candidate: it moves past them all, so
// the search is linear in the length.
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

// The hash-consing of classes: the nodes that stand for the classes met so
// far, found by a node's key and the class of its successor, as a class is
// what runs from a node on, and that is its key and then what runs from its
// successor on. Open addressing over a power of two of places, at most
// three quarters taken.
struct ClassIndex {
    std::vector<NodeId> places;
    int bits = 4;  // log2 of the number of places
};

ClassIndex MakeClassIndex(std::size_t nodeCount)
{
    ClassIndex index;
    while ((std::size_t{1} << index.bits) / 4 * 3 < nodeCount) ++index.bits;
    index.places.assign(std::size_t{1} << index.bits, NoNode);
    return index;
}

// The first place to try for a key and a class: the high bits of their
// product with an odd constant, to which every bit of both contributes.
std::size_t FirstPlace(const ClassIndex& index, std::uint32_t key, std::int32_t nextClass)
{
    const std::uint64_t pair = static_cast<std::uint64_t>(key) << 32 | static_cast<std::uint32_t>(nextClass);
    return static_cast<std::size_t>((pair * 0x9E3779B97F4A7C15) >> (64 - index.bits));
}

struct Classifier {
    CodeGraph& graph;
    ClassIndex index;
    std::int32_t classCount = 0;
    // The first class of every least rotation of a cycle's primitive part.
    std::map<std::vector<std::uint32_t>, std::int32_t> byCycle;
};

std::int32_t NextClass(const CodeGraph& graph, NodeId node)
{
    return graph.nodes[graph.nodes[node].next].codeClass;
}

// The class of the nodes whose key and successor's class are `node`'s;
// `node` stands for a new class, `fresh`, when there are none yet. The
// successor must be classed already.
std::int32_t FindOrEnterClass(Classifier& run, NodeId node, std::int32_t fresh)
{
    const CodeGraph& graph = run.graph;
    const std::uint32_t key = graph.nodes[node].key;
    const std::int32_t nextClass = NextClass(graph, node);
    assert(nextClass >= 0);
    const std::size_t mask = run.index.places.size() - 1;
    for (std::size_t place = FirstPlace(run.index, key, nextClass);; place = (place + 1) & mask) {
        const NodeId held = run.index.places[place];
        if (held == NoNode) {
            run.index.places[place] = node;
            return fresh;
        }
        if (graph.nodes[held].key == key && NextClass(graph, held) == nextClass) return graph.nodes[held].codeClass;
    }
}

// The nodes of a cycle run its primitive part from some place of it on, for
// ever: nodes of any cycles share a class when they run the same part from
// the same place of its least rotation.
void ClassifyCycle(Classifier& run, std::span<const NodeId> cycle)
{
    std::vector<CodeNode>& nodes = run.graph.nodes;
    std::vector<std::uint32_t> keys;
    for (NodeId node : cycle) keys.push_back(nodes[node].key);
    const std::size_t period = PrimitivePeriod(keys);
    keys.resize(period);
    const std::size_t least = LeastRotation(keys);
    std::vector<std::uint32_t> canonical(period);
    for (std::size_t i = 0; i < period; ++i) canonical[i] = keys[(least + i) % period];
    const auto [entry, added] = run.byCycle.emplace(std::move(canonical), run.classCount);
    if (added) run.classCount += static_cast<std::int32_t>(period);
    for (std::size_t k = 0; k < cycle.size(); ++k)
        nodes[cycle[k]].codeClass = entry->second + static_cast<std::int32_t>((k + period - least % period) % period);
    // Code outside any cycle that runs the same as a cycle's node meets its
    // class under the node's key and successor.
    for (NodeId node : cycle) FindOrEnterClass(run, node, nodes[node].codeClass);
}

void ClassifyBehind(Classifier& run, NodeId node)
{
    const std::int32_t found = FindOrEnterClass(run, node, run.classCount);
    if (found == run.classCount) ++run.classCount;
    run.graph.nodes[node].codeClass = found;
}

}  // namespace

std::variant<ListedImage, std::string> ListedImageOf(const std::vector<std::uint8_t>& image)
{
    if (std::optional<ListingStop> stop = FindListingStop(image)) return std::move(stop->message);
    return ListedImage{&image};
}

void AddImageCode(CodeGraph& graph, Side side, ListedImage listed)
{
    const std::vector<std::uint8_t>& image = *listed.bytes;
    std::vector<NodeId>& nodeAt = graph.nodeAt[static_cast<int>(side)];
    nodeAt.assign(MaxImageSize + 1, NoNode);
    const std::size_t firstNew = graph.nodes.size();
    const std::vector<ImageOffset> reached = ReachedInstructions(image, EventStartsOf(image));
    for (ImageOffset offset : reached) {
        nodeAt[offset] = static_cast<NodeId>(graph.nodes.size());
        graph.nodes.push_back({InstructionKey(ListedInstructionAt(image, offset)), NoNode, -1});
        graph.offsets.push_back(offset);
    }
    for (std::size_t made = 0; made < reached.size(); ++made) {
        CodeNode& node = graph.nodes[firstNew + made];
        node.next = nodeAt[NextOffset(ListedInstructionAt(image, reached[made]), reached[made])];
        assert(node.next != NoNode);
    }
}

// Every node follows one path, which ends in a cycle: the nodes of each
// cycle are classed first, then those in front of it from the cycle back.
// A node's class tells how far it is: none yet, on the path being
// followed, or classed.
void ClassifyCode(CodeGraph& graph)
{
    Classifier run{graph, MakeClassIndex(graph.nodes.size()), 0, {}};
    std::vector<CodeNode>& nodes = graph.nodes;
    constexpr std::int32_t Unclassed = -1;
    constexpr std::int32_t OnPath = -2;
    std::vector<NodeId> path;
    for (NodeId first = 0; first < static_cast<NodeId>(nodes.size()); ++first) {
        path.clear();
        NodeId node = first;
        while (nodes[node].codeClass == Unclassed) {
            nodes[node].codeClass = OnPath;
            path.push_back(node);
            node = nodes[node].next;
        }
        if (nodes[node].codeClass == OnPath) {  // the path has closed a new cycle
            const auto cycleStart = static_cast<std::size_t>(std::find(path.begin(), path.end(), node) - path.begin());
            ClassifyCycle(run, std::span<const NodeId>(path).subspan(cycleStart));
            path.resize(cycleStart);
        }
        for (auto at = path.rbegin(); at != path.rend(); ++at) ClassifyBehind(run, *at);
    }
}

}  // namespace zelt
