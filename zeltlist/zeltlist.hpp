#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "offset_lists.hpp"
#include "script_defs.hpp"
#include "text_output.hpp"

namespace zelt {

// zeltlist's messages on an image file, which zeltdiff gives for a side
// that is one.
inline constexpr std::string_view InvalidInputFile = "Error: Invalid input file.";
inline constexpr std::string_view ErrorReadingInputFile = "Error reading input file.";
inline constexpr std::string_view InputFileTooLarge = "Error: Input file too large.";

// The message of an image file that cannot be opened, in its first 255
// characters like every message.
inline std::string CannotOpenInputFile(std::string_view name)
{
    return ShortText("Error: Cannot open input file " + QuotedFileName(name) + ".");
}

// Why and how far the listing of an image got when it stopped: zeltlist's
// message, the section it stopped in (None before the first), and there
// the unit whose line it stopped at, or the label of the program or block
// it stopped in (empty before the first of them).
enum class ListingSection : std::uint8_t { None, Units, Programs, Events };
struct ListingStop {
    std::string message;
    ListingSection section = ListingSection::None;
    UnitId unit = 0;
    std::string label;
};

// Whether bytes begin as a script source, as zeltmake's reader tells
// (StartsAsScriptSource), for the note on a file that does not list: the
// lister reads no source itself, so the caller that has the reader hands
// it over.
using SourceCheck = bool (*)(std::string_view bytes);

// zeltlist's run on the image file `name`, read from its folder: the
// listing, or the message that stops it with its notes. Gives the exit code.
int ReadAndListImage(const std::string& name, TextOutput& out, SourceCheck startsAsSource);

// The bytes of the image file `name` once it is known to list, for a tool
// new to the command line (--dot) that reads the image itself: no listing
// is made, a file that does not list gets the messages and notes of its
// listing, and a file of text (a script source, or text saved as UTF-16)
// only the note of what it is, as the message of its listing would be
// about bytes that are letters, and say nothing true. Gives the exit code.
int ReadImageThatLists(const std::string& name, TextOutput& out, SourceCheck startsAsSource,
                       std::vector<std::uint8_t>& image);

// The listing of an image already in memory, with no note on what a file
// that does not list is; bytes more than an image can hold get the message
// of a file that is too large.
int ListImage(const std::vector<std::uint8_t>& image, TextOutput& out);

// The listing of the bytes of the file `name`, as zeltlist gives it once it
// has read them: with the note on what the file is when it does not list.
int ListImageFile(std::string_view name, const std::vector<std::uint8_t>& bytes, TextOutput& out,
                  SourceCheck startsAsSource);

// What a modder wrote beside one line of a listing: whole comment lines
// that stand above it, each as written without its line end, and the
// comment behind its code, from its ';' (empty: the listing's own, if
// any).
struct LineComments {
    std::vector<std::string> above;
    std::string atEnd;
};

// Something of the listing kept by offset: a list of them is in ascending
// order of offset, each offset once.
template <class T>
using ByOffset = std::vector<std::pair<ImageOffset, T>>;

template <class T>
const T* FindByOffset(const ByOffset<T>& list, ImageOffset offset)
{
    const auto found = std::lower_bound(list.begin(), list.end(), offset,
                                        [](const std::pair<ImageOffset, T>& entry, ImageOffset at) { return entry.first < at; });
    return found != list.end() && found->first == offset ? &found->second : nullptr;
}

// Names and comments for a listing in place of its own: the label of a
// program or block by its offset (one not given keeps the listing's name
// of its offset), and the comments of the lines: a unit's line by the unit,
// a program's label line by its offset, an event line by the offset of its
// event pointer, a block's label line by the block and an instruction's
// line by the instruction. The names must be labels that zeltmake reads,
// unique as it compares them; the listing then assembles to the image.
struct ListingNames {
    ByOffset<std::string> programs;
    ByOffset<std::string> blocks;
    std::array<LineComments, UnitCount> units;
    ByOffset<LineComments> programLines;
    ByOffset<LineComments> eventLines;
    ByOffset<LineComments> blockLines;
    ByOffset<LineComments> instructionLines;
};

// The listing of an image that lists, with these names and comments;
// everything else is as ListImage lists it.
int ListImageNamed(const std::vector<std::uint8_t>& image, const ListingNames& names, TextOutput& out);

// Why and where the listing of an image in memory stops, or none when it
// lists. Nothing of the listing is written.
std::optional<ListingStop> FindListingStop(const std::vector<std::uint8_t>& image);

// What a file that does not list is, for a note on standard error: a script
// source (saved as UTF-16 or not), or what in its bytes is no part of a
// script image; none when it lists, or when nothing more can be said.
std::optional<std::string> WrongKindNote(std::string_view name, const std::vector<std::uint8_t>& bytes,
                                         SourceCheck startsAsSource);

// An instruction line as the listing writes it, without its line end: a
// tab, the command's name and its blanks, then the operands ("a,b") of a
// command that is no GOTO. A GOTO's target is the caller's to name.
void AppendListedInstruction(std::string& text, Opcode op, std::span<const std::uint8_t> operands);

// The offsets that get a label line in the EVENTS section of the listing
// of an image that lists, with their kinds, in the order of the offsets.
std::vector<OffsetEntry> ListingLabels(const std::vector<std::uint8_t>& image);

}  // namespace zelt
