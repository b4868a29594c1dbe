#include "event_listing.hpp"

#include <charconv>
#include <string_view>

#include "fatal_error.hpp"

namespace zelt {

namespace {

constexpr int ListingColumn = 2;  // the long command names

void WriteLabel(TextOutput& out, OffsetEntry entry)
{
    Write(out, MakeLabel(LabelPrefix(entry.Kind), entry.Offset));
}

void WriteByteValue(TextOutput& out, std::uint8_t value)
{
    char digits[4];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    Write(out, std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

void WriteCommandField(TextOutput& out, Opcode op)
{
    Write(out, "\t");
    Write(out, CommandNames[op][ListingColumn]);
    Write(out, NamePads[op][ListingColumn]);
}

}  // namespace

void PrintBlock(const std::vector<std::uint8_t>& image, const OffsetList& references, OffsetEntry entry,
                TextOutput& out)
{
    WriteLabel(out, entry);
    WriteLine(out, ":");

    const std::size_t size = image.size();
    std::size_t offset = entry.Offset;
    for (;;) {
        if (offset >= size) FatalError(InvalidInputFile);
        const Opcode op = image[offset];
        if (!IsOpcode(op)) FatalError(InvalidInputFile);
        const std::size_t length = InstructionLength(op);
        if (offset + length > size) FatalError(InvalidInputFile);

        if (op == GotoOpcode) {
            auto target = FindOffset(references, ReadWord(image, offset + 1));
            if (!target) FatalError("Internal error: jump label not found.");
            WriteCommandField(out, op);
            WriteLabel(out, *target);
            WriteLine(out);
            return;
        }

        WriteCommandField(out, op);
        for (std::size_t operand = 1; operand < length; ++operand) {
            if (operand > 1) Write(out, ",");
            WriteByteValue(out, image[offset + operand]);
        }
        WriteLine(out);

        offset += length;
        if (offset < OffsetSpace && FindOffset(references, static_cast<ImageOffset>(offset))) return;
    }
}

}  // namespace zelt
