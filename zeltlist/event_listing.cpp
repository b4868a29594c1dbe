#include "event_listing.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <optional>
#include <string_view>

#include "fatal_error.hpp"
#include "zeltlist.hpp"

namespace zelt {

namespace {

// A tab, the command's name and the blanks that fill it to its field: the
// start of every instruction line, copied in one piece.
struct CommandField {
    std::array<char, 1 + CommandFieldWidth> text{};
};

constexpr auto CommandFields = [] {
    std::array<CommandField, OpcodeCount> fields{};
    for (int op = 0; op < OpcodeCount; ++op) {
        std::size_t size = 0;
        fields[op].text[size++] = '\t';
        for (char c : CommandNames[op][ListingNameColumn]) fields[op].text[size++] = c;
        for (char c : NamePads[op][ListingNameColumn]) fields[op].text[size++] = c;
    }
    return fields;
}();

constexpr std::size_t MostOperands = [] {
    std::size_t most = 0;
    for (int op = 0; op < OpcodeCount; ++op)
        if (op != GotoOpcode && OperandCounts[op] > most) most = OperandCounts[op];
    return most;
}();

// The longest line of the EVENTS section, its CR LF included: a GOTO to a
// global event, or an instruction with its operands of three digits each.
constexpr std::size_t LongestLabel = LabelPrefix(LabelKind::Global).size() + LabelDigitCount;
constexpr std::size_t LongestLine = 1 + CommandFieldWidth + std::max(LongestLabel, 4 * MostOperands - 1) + 2;
static_assert(LongestLabel >= LabelPrefix(LabelKind::Event).size() + LabelDigitCount &&
              LongestLabel >= LabelPrefix(LabelKind::Label).size() + LabelDigitCount);
static_assert(LongestLine <= ListingBufferSize);

char* PutCommandField(char* to, Opcode op)
{
    const CommandField& field = CommandFields[op];
    return std::copy(field.text.begin(), field.text.end(), to);
}

char* PutOperands(char* to, std::span<const std::uint8_t> operands)
{
    for (std::size_t operand = 0; operand < operands.size(); ++operand) {
        if (operand > 0) *to++ = ',';
        to = std::to_chars(to, to + 3, operands[operand]).ptr;
    }
    return to;
}

char* PutLabelOf(char* to, OffsetEntry entry) { return PutLabel(to, LabelPrefix(entry.Kind), entry.Offset); }

// Where the next line goes: the text written so far goes to the output
// first when the buffer has no room left for the longest line.
char* StartLine(ListingText& listing)
{
    if (listing.buffer.size() - listing.size < LongestLine) FlushListingText(listing);
    return listing.buffer.data() + listing.size;
}

// Ends the line written up to `end` with CR LF.
void EndLine(ListingText& listing, char* end)
{
    *end++ = '\r';
    *end++ = '\n';
    listing.size = static_cast<std::size_t>(end - listing.buffer.data());
}

void PrintLabelLine(ListingText& listing, OffsetEntry entry)
{
    char* end = PutLabelOf(StartLine(listing), entry);
    *end++ = ':';
    EndLine(listing, end);
}

void PrintInstructionLine(ListingText& listing, Opcode op, std::span<const std::uint8_t> operands)
{
    EndLine(listing, PutOperands(PutCommandField(StartLine(listing), op), operands));
}

void PrintGotoLine(ListingText& listing, OffsetEntry target)
{
    EndLine(listing, PutLabelOf(PutCommandField(StartLine(listing), GotoOpcode), target));
}

// A line of any length, a name's or a comment's: into the buffer when it
// has room, else on its own.
void PrintTextLine(ListingText& listing, std::string_view text)
{
    if (listing.buffer.size() - listing.size < text.size() + 2) FlushListingText(listing);
    if (listing.buffer.size() < text.size() + 2) {
        Write(listing.out, text);
        Write(listing.out, "\r\n");
        return;
    }
    EndLine(listing, std::copy(text.begin(), text.end(), listing.buffer.data() + listing.size));
}

std::string BlockLabelOf(const ListingNames& names, OffsetEntry entry)
{
    if (const std::string* name = FindByOffset(names.blocks, entry.Offset)) return *name;
    return MakeLabel(LabelPrefix(entry.Kind), entry.Offset);
}

// A line with the comment lines above it and the comment behind it.
void PrintCommentedLine(ListingText& listing, std::string text, const LineComments* comments)
{
    if (comments != nullptr) {
        for (const std::string& line : comments->above) PrintTextLine(listing, line);
        if (!comments->atEnd.empty()) text += "\t" + comments->atEnd;
    }
    PrintTextLine(listing, text);
}

void PrintNamedInstructionLine(ListingText& listing, const ListingNames& names, std::size_t offset,
                               const Instruction& instruction, std::optional<OffsetEntry> target)
{
    std::string line;
    AppendListedInstruction(line, instruction.op, instruction.operands);
    if (target) line += BlockLabelOf(names, *target);
    PrintCommentedLine(listing, std::move(line), FindByOffset(names.instructionLines, static_cast<ImageOffset>(offset)));
}

[[noreturn]] void StopListing(ListingText& listing, std::string_view message, const ImageFault& fault = {})
{
    FlushListingText(listing);
    FatalErrorAbout(message, fault);
}

}  // namespace

void FlushListingText(ListingText& listing)
{
    Write(listing.out, std::string_view(listing.buffer.data(), listing.size));
    listing.size = 0;
}

void PrintEmptyLine(ListingText& listing)
{
    if (!listing.out.discard) EndLine(listing, StartLine(listing));
}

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
// With names, each line is written with its own names and comments.
template <bool WithText>
void WalkBlock(const std::vector<std::uint8_t>& image, const OffsetList& references, OffsetEntry entry,
               const ListingNames* names, ListingText& listing)
{
    if constexpr (WithText) {
        if (names != nullptr) {
            PrintCommentedLine(listing, BlockLabelOf(*names, entry) + ":", FindByOffset(names->blockLines, entry.Offset));
        } else {
            PrintLabelLine(listing, entry);
        }
    }

    std::size_t offset = entry.Offset;
    for (;;) {
        const Instruction instruction = DecodeInstruction(image, offset);
        if (instruction.fault != InstructionFault::None)
            StopListing(listing, InvalidInputFile, FaultOf(instruction, offset, entry.Offset));

        if (instruction.op == GotoOpcode) {
            auto target = FindOffset(references, GotoTarget(instruction));
            if (!target) StopListing(listing, "Internal error: jump label not found.");
            if constexpr (WithText) {
                if (names != nullptr) {
                    PrintNamedInstructionLine(listing, *names, offset, instruction, target);
                } else {
                    PrintGotoLine(listing, *target);
                }
            }
            return;
        }
        if constexpr (WithText) {
            if (names != nullptr) {
                PrintNamedInstructionLine(listing, *names, offset, instruction, std::nullopt);
            } else {
                PrintInstructionLine(listing, instruction.op, instruction.operands);
            }
        }

        offset += instruction.length;
        if (offset < OffsetSpace && FindOffset(references, static_cast<ImageOffset>(offset))) return;
    }
}

}  // namespace

void PrintBlock(const std::vector<std::uint8_t>& image, const OffsetList& references, OffsetEntry entry,
                const ListingNames* names, ListingText& listing)
{
    // Only the checks are made when the text is dropped, for a run that
    // wants no more than whether the image lists.
    if (listing.out.discard) {
        WalkBlock<false>(image, references, entry, names, listing);
    } else {
        WalkBlock<true>(image, references, entry, names, listing);
    }
}

void AppendListedInstruction(std::string& text, Opcode op, std::span<const std::uint8_t> operands)
{
    assert(operands.size() <= MostOperands);
    char line[LongestLine];
    char* end = PutCommandField(line, op);
    if (op != GotoOpcode) end = PutOperands(end, operands);
    text.append(line, end);
}

}  // namespace zelt
