#include "event_listing.hpp"

#include <array>
#include <charconv>
#include <string_view>

#include "fatal_error.hpp"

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

// The walk of one block, with its text or, for a run that only checks
// whether the image lists, without it: the same checks in the same order.
template <bool WithText>
void WalkBlock(const std::vector<std::uint8_t>& image, const OffsetList& references, OffsetEntry entry,
               ListingText& listing)
{
    if constexpr (WithText) AppendLabel(listing, entry, ":\r\n");

    const std::size_t size = image.size();
    std::size_t offset = entry.Offset;
    for (;;) {
        if (offset >= size) StopListing(listing, InvalidInputFile, {ImageFaultKind::CodePastEnd, offset, entry.Offset});
        const Opcode op = image[offset];
        if (!IsOpcode(op)) StopListing(listing, InvalidInputFile, {ImageFaultKind::NoCommand, offset, entry.Offset, op});
        const std::size_t length = InstructionLength(op);
        if (offset + length > size)
            StopListing(listing, InvalidInputFile, {ImageFaultKind::InstructionPastEnd, offset, entry.Offset});

        if (op == GotoOpcode) {
            auto target = FindOffset(references, ReadWord(image, offset + 1));
            if (!target) StopListing(listing, "Internal error: jump label not found.");
            if constexpr (WithText) {
                AppendCommandField(listing.text, op);
                AppendLabel(listing, *target, "\r\n");
            }
            return;
        }
        if constexpr (WithText) {
            AppendCommandField(listing.text, op);
            AppendOperands(listing.text, std::span(image).subspan(offset + 1, length - 1));
            AppendLineEnd(listing);
        }

        offset += length;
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

}  // namespace zelt
