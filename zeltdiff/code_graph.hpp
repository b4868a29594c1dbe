// The code that the events of two images reach, as one graph: a node for
// every instruction, its successor in the run, and a class for each node
// such that two nodes share a class exactly when the instructions run from
// them on are the same, for ever. Offsets play no part in a class, so code
// compares the same wherever each image lays it out.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "script_defs.hpp"

namespace zelt {

using NodeId = std::int32_t;
inline constexpr NodeId NoNode = -1;

struct CodeNode {
    // The opcode, and above it the operand bytes of a command that is no
    // GOTO: a GOTO is the same as another when the code it leads to is.
    std::uint32_t label = 0;
    NodeId next = NoNode;
    std::int32_t codeClass = -1;
};

enum class Side : std::uint8_t { Old = 0, New = 1 };

struct CodeGraph {
    std::vector<CodeNode> nodes;
    std::vector<ImageOffset> offsets;  // per node: where it starts in its side's image
    std::array<std::vector<NodeId>, 2> nodeAt;  // per side: offset -> node, NoNode where none starts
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
std::variant<ListedImage, std::string> CheckListing(const std::vector<std::uint8_t>& image);

// The instruction that starts at `offset` of an image that lists: every
// start reached lies in the image with the whole of its instruction.
inline std::uint32_t LabelAt(const std::vector<std::uint8_t>& image, std::size_t offset)
{
    const Opcode op = image[offset];
    std::uint32_t label = op;
    if (op == GotoOpcode) return label;
    for (int operand = 1; operand < InstructionLength(op); ++operand)
        label |= static_cast<std::uint32_t>(image[offset + operand]) << (8 * operand);
    return label;
}

// Where an image that lists keeps a unit's program, a program's event
// starts and the global events.
inline ImageOffset ProgramOf(const std::vector<std::uint8_t>& image, UnitId unit)
{
    return ReadWord(image, UnitTableOffset + 2 * static_cast<std::size_t>(unit));
}

inline ImageOffset EventStartOf(const std::vector<std::uint8_t>& image, ImageOffset program, EventSlot slot)
{
    return ReadWord(image, program + 2 * static_cast<std::size_t>(slot));
}

inline ImageOffset GlobalStartOf(const std::vector<std::uint8_t>& image, std::size_t global)
{
    return static_cast<ImageOffset>(image.size() - GlobalAreaSize + GlobalEventOffsets[global]);
}

// Every event start of an image that lists: the slots of each unit's
// program in unit order, then the three global events.
std::vector<ImageOffset> EventStartsOf(const std::vector<std::uint8_t>& image);

// Adds a node for every instruction that the events of `image` reach.
void AddImageCode(CodeGraph& graph, Side side, ListedImage image);

// Gives every node its class; run once, after both images are added.
void ClassifyCode(CodeGraph& graph);

inline NodeId NodeAt(const CodeGraph& graph, Side side, ImageOffset offset)
{
    return graph.nodeAt[static_cast<int>(side)][offset];
}

}  // namespace zelt
