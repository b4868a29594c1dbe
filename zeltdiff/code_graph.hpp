// The code that the events of two images reach, as one graph: a node for
// every instruction, its successor in the run, and a class for each node
// such that two nodes share a class exactly when the instructions run from
// them on are the same, for ever. Offsets play no part in a class, so code
// compares the same wherever each image lays it out.
#pragma once

#include <array>
#include <cassert>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "script_defs.hpp"

namespace zelt {

using NodeId = std::int32_t;
inline constexpr NodeId NoNode = -1;

struct CodeNode {
    std::uint32_t key = 0;  // InstructionKey of its instruction
    NodeId next = NoNode;
    std::int32_t codeClass = -1;
};

// A comparison's two scripts, and the third of a merge: the old side is
// the merge's base, the new side ours and the third theirs.
enum class Side : std::uint8_t { Old = 0, New = 1, Third = 2 };
inline constexpr std::size_t SideCount = 3;

struct CodeGraph {
    std::vector<CodeNode> nodes;
    std::vector<ImageOffset> offsets;  // per node: where it starts in its side's image
    std::array<std::vector<NodeId>, SideCount> nodeAt;  // per side: offset -> node, NoNode where none starts
};

// An image that zeltlist lists: its unit table and programs lie inside it,
// and so does every instruction run from an event start, with its
// operands, up to a GOTO whose target is such an instruction again. Only
// such an image is walked, so no read of the walk leaves the image.
struct ListedImage {
    const std::vector<std::uint8_t>* bytes = nullptr;
};

// The image as one that lists, or zeltlist's message that stops its
// listing. Every image that is walked, read from a file or assembled from
// a source, passes here first.
std::variant<ListedImage, std::string> ListedImageOf(const std::vector<std::uint8_t>& image);

// What the classes compare of an instruction, in one word: the opcode in
// the low byte, above it the operand bytes in image order. A GOTO's key is
// its opcode alone, as its operands are an offset: two GOTOs are the same
// when the code they lead to is, and that is the class of their successor.
inline std::uint32_t InstructionKey(const Instruction& instruction)
{
    if (instruction.op == GotoOpcode) return GotoOpcode;
    std::uint32_t key = instruction.op;
    for (std::size_t i = 0; i < instruction.operands.size(); ++i)
        key |= static_cast<std::uint32_t>(instruction.operands[i]) << (8 * (i + 1));
    return key;
}

// The opcode and the operand bytes that a key holds, for the report.
inline Opcode OpcodeOfKey(std::uint32_t key) { return static_cast<Opcode>(key & 0xFF); }
inline std::uint8_t OperandOfKey(std::uint32_t key, std::size_t operand)
{
    return static_cast<std::uint8_t>(key >> (8 * (operand + 1)));
}

// Adds a node for every instruction that the events of `image` reach, as
// the model of its code (code_flow.hpp) follows them.
void AddImageCode(CodeGraph& graph, Side side, ListedImage image);

// Gives every node its class; run once, after every image (and every
// node made by hand, as a merge makes its new code) is added.
void ClassifyCode(CodeGraph& graph);

// The node of an offset that the side's events reach.
inline NodeId NodeAt(const CodeGraph& graph, Side side, ImageOffset offset)
{
    const NodeId node = graph.nodeAt[static_cast<int>(side)][offset];
    assert(node != NoNode);
    return node;
}

}  // namespace zelt
