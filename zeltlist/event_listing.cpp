#include "event_listing.hpp"

#include <charconv>
#include <cstring>
#include <string_view>

#include "fatal_error.hpp"

namespace zelt {

namespace {

constexpr int ListingColumn = 2;  // the long command names

// A tab, the command's name and its blanks: the start of every instruction
// line, kept in a fixed-size field so that it is copied in one move.
struct CommandField {
    std::array<char, 16> text{};
    std::size_t size = 0;
};

inline constexpr auto CommandFields = [] {
    std::array<CommandField, OpcodeCount> fields{};
    for (int op = 0; op < OpcodeCount; ++op) {
        CommandField& field = fields[op];
        field.text[field.size++] = '\t';
        for (char c : CommandNames[op][ListingColumn]) field.text[field.size++] = c;
        for (char c : NamePads[op][ListingColumn]) field.text[field.size++] = c;
    }
    return fields;
}();
static_assert(CommandFields[0].size == 1 + CommandFieldWidth);

char* End(ListingText& listing)
{
    return listing.text.data() + listing.size;
}

void Append(ListingText& listing, char c)
{
    listing.text[listing.size++] = c;
}

void AppendLineEnd(ListingText& listing)
{
    char* end = End(listing);
    end[0] = '\r';
    end[1] = '\n';
    listing.size += 2;
}

void AppendLabel(ListingText& listing, OffsetEntry entry)
{
    listing.size = static_cast<std::size_t>(PutLabel(End(listing), LabelPrefix(entry.Kind), entry.Offset) -
                                            listing.text.data());
}

void AppendByteValue(ListingText& listing, std::uint8_t value)
{
    listing.size = static_cast<std::size_t>(std::to_chars(End(listing), End(listing) + 3, value).ptr -
                                            listing.text.data());
}

void AppendCommandField(ListingText& listing, Opcode op)
{
    const CommandField& field = CommandFields[op];
    std::memcpy(End(listing), field.text.data(), field.text.size());
    listing.size += field.size;
}

// Keeps room for one more line.
void MakeRoomForLine(ListingText& listing)
{
    if (listing.size > ListingText::Capacity - ListingText::LongestLine) FlushListingText(listing);
}

[[noreturn]] void StopListing(ListingText& listing, std::string_view message)
{
    FlushListingText(listing);
    FatalError(message);
}

}  // namespace

void FlushListingText(ListingText& listing)
{
    Write(listing.out, std::string_view(listing.text.data(), listing.size));
    listing.size = 0;
}

void PrintEmptyLine(ListingText& listing)
{
    MakeRoomForLine(listing);
    AppendLineEnd(listing);
}

void PrintBlock(const std::vector<std::uint8_t>& image, const OffsetList& references, OffsetEntry entry,
                ListingText& listing)
{
    MakeRoomForLine(listing);
    AppendLabel(listing, entry);
    Append(listing, ':');
    AppendLineEnd(listing);

    const std::size_t size = image.size();
    std::size_t offset = entry.Offset;
    for (;;) {
        if (offset >= size) StopListing(listing, InvalidInputFile);
        const Opcode op = image[offset];
        if (!IsOpcode(op)) StopListing(listing, InvalidInputFile);
        const std::size_t length = InstructionLength(op);
        if (offset + length > size) StopListing(listing, InvalidInputFile);

        MakeRoomForLine(listing);
        if (op == GotoOpcode) {
            auto target = FindOffset(references, ReadWord(image, offset + 1));
            if (!target) StopListing(listing, "Internal error: jump label not found.");
            AppendCommandField(listing, op);
            AppendLabel(listing, *target);
            AppendLineEnd(listing);
            return;
        }
        AppendCommandField(listing, op);
        for (std::size_t operand = 1; operand < length; ++operand) {
            if (operand > 1) Append(listing, ',');
            AppendByteValue(listing, image[offset + operand]);
        }
        AppendLineEnd(listing);

        offset += length;
        if (offset < OffsetSpace && FindOffset(references, static_cast<ImageOffset>(offset))) return;
    }
}

}  // namespace zelt
