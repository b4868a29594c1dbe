#include "event_listing.hpp"

#include <array>
#include <charconv>
#include <string_view>

#include "fatal_error.hpp"
#include "zeltlist.hpp"

namespace zelt {

namespace {

constexpr int ListingColumn = 2;  // the long command names
constexpr std::size_t FlushSize = 1 << 16;

void AppendLineEnd(ListingText& listing) { listing.text += "\r\n"; }

// The label and what follows it on its line, in one piece.
void AppendLabel(ListingText& listing, OffsetEntry entry, std::string_view behind)
{
    std::array<char, 16> label;
    char* end = PutLabel(label.data(), LabelPrefix(entry.Kind), entry.Offset);
    listing.text.append(label.data(), static_cast<std::size_t>(end - label.data()));
    listing.text += behind;
}

// A tab, the command's name and the blanks that fill it to its field: the
// start of every instruction line, appended in one piece.
struct CommandField {
    std::array<char, 1 + CommandFieldWidth> text{};
};

constexpr auto CommandFields = [] {
    std::array<CommandField, OpcodeCount> fields{};
    for (int op = 0; op < OpcodeCount; ++op) {
        std::size_t size = 0;
        fields[op].text[size++] = '\t';
        for (char c : CommandNames[op][ListingColumn]) fields[op].text[size++] = c;
        for (char c : NamePads[op][ListingColumn]) fields[op].text[size++] = c;
    }
    return fields;
}();

[[noreturn]] void StopListing(ListingText& listing, std::string_view message, const ImageFault& fault = {})
{
    FlushListingText(listing);
    FatalErrorAbout(message, fault);
}

void AppendByteValue(std::string& text, std::uint8_t value)
{
    char digits[3];
    const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    text.append(digits, static_cast<std::size_t>(end - digits));
}

}  // namespace

void AppendCommandField(std::string& text, Opcode op)
{
    text.append(CommandFields[op].text.data(), CommandFields[op].text.size());
}

void AppendOperands(std::string& text, std::span<const std::uint8_t> operands)
{
    for (std::size_t operand = 0; operand < operands.size(); ++operand) {
        if (operand > 0) text += ',';
        AppendByteValue(text, operands[operand]);
    }
}

void FlushListingText(ListingText& listing)
{
    Write(listing.out, listing.text);
    listing.text.clear();
}

void PrintEmptyLine(ListingText& listing) { AppendLineEnd(listing); }

namespace {

// What stops a block at the instruction at `offset`.
ImageFault FaultOf(const Instruction& instruction, std::size_t offset, ImageOffset block)
{
    switch (instruction.fault) {
    case InstructionFault::NoCommand: return {ImageFaultKind::NoCommand, offset, block, instruction.op};
    case InstructionFault::CutByEnd: return {ImageFaultKind::InstructionPastEnd, offset, block};
    case InstructionFault::None:
    case InstructionFault::PastEnd: break;
    }
    return {ImageFaultKind::CodePastEnd, offset, block};
}

// The walk of one block, with its text or, for a run that only checks
// whether the image lists, without it: the same checks in the same order.
template <bool WithText>
void WalkBlock(const std::vector<std::uint8_t>& image, const OffsetList& references, OffsetEntry entry,
               ListingText& listing)
{
    if constexpr (WithText) AppendLabel(listing, entry, ":\r\n");

    std::size_t offset = entry.Offset;
    for (;;) {
        const Instruction instruction = DecodeInstruction(image, offset);
        if (instruction.fault != InstructionFault::None)
            StopListing(listing, InvalidInputFile, FaultOf(instruction, offset, entry.Offset));

        if (instruction.op == GotoOpcode) {
            auto target = FindOffset(references, GotoTarget(instruction));
            if (!target) StopListing(listing, "Internal error: jump label not found.");
            if constexpr (WithText) {
                AppendCommandField(listing.text, instruction.op);
                AppendLabel(listing, *target, "\r\n");
            }
            return;
        }
        if constexpr (WithText) {
            AppendCommandField(listing.text, instruction.op);
            AppendOperands(listing.text, instruction.operands);
            AppendLineEnd(listing);
        }

        offset += instruction.length;
        if (offset < OffsetSpace && FindOffset(references, static_cast<ImageOffset>(offset))) return;
    }
}

}  // namespace

void PrintBlock(const std::vector<std::uint8_t>& image, const OffsetList& references, OffsetEntry entry,
                ListingText& listing)
{
    if (listing.text.size() >= FlushSize) FlushListingText(listing);
    // Only the checks are made when the text is dropped, for a run that
    // wants no more than whether the image lists.
    if (listing.out.discard) {
        WalkBlock<false>(image, references, entry, listing);
    } else {
        WalkBlock<true>(image, references, entry, listing);
    }
}

void AppendListedInstruction(std::string& text, Opcode op, std::span<const std::uint8_t> operands)
{
    AppendCommandField(text, op);
    if (op != GotoOpcode) AppendOperands(text, operands);
}

}  // namespace zelt
