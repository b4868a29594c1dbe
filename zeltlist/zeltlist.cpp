#include "zeltlist.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <string_view>

#include "event_listing.hpp"
#include "event_scanner.hpp"
#include "fatal_error.hpp"
#include "info_request.hpp"
#include "offset_lists.hpp"
#include "platform.hpp"
#include "script_defs.hpp"

namespace zelt {

void FatalError(std::string_view message)
{
    throw ListingStopped{ShortText(message), {}};
}

void FatalErrorOverFile(std::string_view message, std::string reason)
{
    throw ListingStopped{ShortText(message), std::move(reason)};
}

namespace {

constexpr std::array<std::string_view, 3> UsageLines = {
    "Usage: ZELTLIST <entry-278-file>",
    "To save to a file use output redirection.",
    "Example: ZELTLIST 278.DAT >278.SRC",
};

void ShowUsage(TextOutput& out)
{
    for (std::string_view line : UsageLines) WriteLine(out, line);
}

void ShowHelp(TextOutput& out)
{
    ShowUsage(out);
    WriteLine(out, "zeltlist lists a unit-script image as its script source; its manual: man zeltlist.");
}


constexpr std::size_t NamesLineBound = 70;

struct Disassembly {
    Disassembly(const std::vector<std::uint8_t>& bytes, TextOutput& output) : image(bytes), out(output) {}

    const std::vector<std::uint8_t>& image;
    TextOutput& out;
    std::array<ImageOffset, UnitCount> UnitPrograms{};
    OffsetList ProgramList;
    OffsetList EventStartList;
    OffsetList ReferenceList;
    ExtentList extents;
};

// An image read whole. A read that fails is reported where the unit table
// would have been read, so everything printed before it stays the same.
struct ImageFile {
    std::vector<std::uint8_t> bytes;
    std::string readFailure;  // the reason, when a read failed
};

ImageFile ReadImageFile(const std::string& name)
{
    std::FILE* file = OpenFileForReading(name);
    if (file == nullptr) FatalErrorOverFile(CannotOpenInputFile(name), FileNote("cannot open", name, SystemReason(errno)));
    ImageFile image;
    // Up to one byte more than the largest image, which tells a file that
    // is too large. Room for that many bytes would be zeroed and so touched
    // in full: a file that tells its size gets room for its size first.
    constexpr std::size_t Room = MaxImageSize + 1;
    std::size_t first = Room;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long size = std::ftell(file);
        if (size >= 0 && static_cast<unsigned long>(size) < Room) first = static_cast<std::size_t>(size) + 1;
        if (std::fseek(file, 0, SEEK_SET) != 0) image.readFailure = FileNote("cannot read", name, SystemReason(errno));
    }
    image.bytes.resize(first);
    std::size_t got = std::fread(image.bytes.data(), 1, first, file);
    if (got == first && first < Room) {  // the file holds more than it told
        image.bytes.resize(Room);
        got += std::fread(image.bytes.data() + got, 1, Room - got, file);
    }
    if (std::ferror(file) != 0) image.readFailure = FileNote("cannot read", name, SystemReason(errno));
    std::fclose(file);
    image.bytes.resize(got);
    return image;
}

void PrintUnitsSection(Disassembly& run, const std::string& readFailure)
{
    TextOutput& out = run.out;
    WriteLine(out, "; ----------------- Section 1/3: Program pointers ------------------");
    WriteLine(out, "; Each unit is assigned a program");
    WriteLine(out);
    WriteLine(out, "UNITS:");
    WriteLine(out);
    for (UnitId unit = 0; unit < UnitCount; ++unit) {
        const std::size_t entry = UnitTableOffset + 2 * static_cast<std::size_t>(unit);
        if (!readFailure.empty()) FatalErrorOverFile(ErrorReadingInputFile, readFailure);
        if (entry + 2 > run.image.size()) FatalError(ErrorReadingInputFile);
        const ImageOffset program = ReadWord(run.image, entry);
        run.UnitPrograms[unit] = program;
        InsertOffset(run.ProgramList, program, LabelKind::Label);
        Write(out, "\tU" + std::to_string(unit) + "\t" + MakeLabel(ProgramPrefix, program) + "\t; ");
        WriteLine(out, UnitNames[unit]);
    }
    WriteLine(out);
}

// The names lines of a program and the first unit that uses it.
UnitId PrintProgramUnits(Disassembly& run, ImageOffset program)
{
    TextOutput& out = run.out;
    UnitId first = -1;
    std::string names;
    char separator = ';';
    for (UnitId unit = 0; unit < UnitCount; ++unit) {
        if (run.UnitPrograms[unit] != program) continue;
        if (first < 0) {
            first = unit;
        } else if (EventCounts[unit] != EventCounts[first]) {
            FatalError("Error: Unit " + std::to_string(first) + " and " + std::to_string(unit) +
                       " require a different number of events\r\nbut share the same program.");
        }
        if (names.size() + UnitNames[unit].size() > NamesLineBound) {
            WriteLine(out, "\t" + names + ",");
            names.clear();
            separator = ';';
        }
        names += separator;
        names += ' ';
        names += UnitNames[unit];
        separator = ',';
    }
    if (!names.empty()) WriteLine(out, "\t" + names);
    if (first < 0) FatalError("Error: Internal error - no unit found for " + MakeLabel(ProgramPrefix, program));
    return first;
}

void PrintProgramBlock(Disassembly& run, ImageOffset program)
{
    TextOutput& out = run.out;
    WriteLine(out, MakeLabel(ProgramPrefix, program) + ":");
    const UnitId first = PrintProgramUnits(run, program);

    const std::size_t size = run.image.size();
    const int count = EventCounts[first];
    if (program + 2 * static_cast<std::size_t>(count) > size) FatalError(ErrorReadingInputFile);
    for (EventSlot slot = 0; slot < count; ++slot) {
        const ImageOffset pointer = ReadWord(run.image, program + 2 * static_cast<std::size_t>(slot));
        // A pointer into the last 16 bytes or beyond is a global event in
        // every place it is printed, so the listing assembles back.
        const LabelKind kind = pointer >= size - GlobalAreaSize ? LabelKind::Global : LabelKind::Event;
        InsertOffset(run.EventStartList, pointer, kind);
        WriteLine(out, "\tE" + std::to_string(slot) + "\t" + MakeLabel(LabelPrefix(kind), pointer) + "\t; " +
                           std::string(EventNames[slot][1]));
    }
    WriteLine(out);
}

void PrintProgramsSection(Disassembly& run)
{
    WriteLine(run.out, "; ------------ Section 2/3: Programs (event pointers) -------------");
    WriteLine(run.out, "; Each program consists of a set of event pointers");
    WriteLine(run.out);
    WriteLine(run.out, "PROGRAMS:");
    WriteLine(run.out);
    for (const OffsetEntry& entry : ListEntries(run.ProgramList)) PrintProgramBlock(run, entry.Offset);
}

void EnterGlobalEvents(Disassembly& run)
{
    const std::size_t globalArea = run.image.size() - GlobalAreaSize;
    for (std::size_t offset : GlobalEventOffsets)
        InsertOffset(run.EventStartList, static_cast<ImageOffset>(globalArea + offset), LabelKind::Global);
}

void PrintEventsSection(Disassembly& run)
{
    WriteLine(run.out, "; ------------ Section 3/3: Events -------------");
    WriteLine(run.out, "; Each event consists of a couple of instructions");
    WriteLine(run.out);
    WriteLine(run.out, "EVENTS:");
    WriteLine(run.out);

    const std::vector<OffsetEntry> eventStarts = ListEntries(run.EventStartList);
    for (const OffsetEntry& entry : eventStarts)
        ScanEvent(run.image, run.extents, run.ReferenceList, entry.Offset);
    for (const OffsetEntry& entry : eventStarts) InsertOffset(run.ReferenceList, entry.Offset, entry.Kind);
    ListingText listing(run.out);
    // Walked in place: the list holds an entry for almost every third byte.
    for (auto entry = NextEntry(run.ReferenceList, 0); entry; entry = NextEntry(run.ReferenceList, entry->Offset + 1)) {
        PrintEmptyLine(listing);
        PrintBlock(run.image, run.ReferenceList, *entry, listing);
    }
    FlushListingText(listing);
    WriteLine(run.out);
}

int Listed(TextOutput& out, const std::vector<std::uint8_t>& image, const std::string& readFailure)
{
    // No image is that large, and nothing of such a file is listed.
    if (image.size() > MaxImageSize) FatalError(InputFileTooLarge);
    Disassembly run(image, out);
    PrintUnitsSection(run, readFailure);
    PrintProgramsSection(run);
    EnterGlobalEvents(run);
    PrintEventsSection(run);
    return 0;
}

int Stopped(TextOutput& out, const ListingStopped& stop)
{
    WriteErrorMessage(out, stop.message);
    if (!stop.reason.empty()) out.notes.push_back(stop.reason);
    return 1;
}

}  // namespace

int ListImage(const std::vector<std::uint8_t>& image, TextOutput& out)
{
    try {
        return Listed(out, image, {});
    } catch (const ListingStopped& stop) {
        return Stopped(out, stop);
    }
}

std::optional<std::string> ListingFault(const std::vector<std::uint8_t>& image)
{
    TextOutput listing;
    listing.discard = true;
    try {
        Listed(listing, image, {});
        return std::nullopt;
    } catch (const ListingStopped& stop) {
        return stop.message;
    }
}

int RunZeltlist(const std::vector<std::string>& args, TextOutput& out)
{
    switch (InfoRequestOf(args)) {
    case InfoRequest::Help: ShowHelp(out); return 0;
    case InfoRequest::Version: PrintVersion(out, "zeltlist"); return 0;
    case InfoRequest::None: break;
    }
    if (args.size() != 1) {
        ShowUsage(out);
        return 1;
    }
    try {
        ImageFile image = ReadImageFile(args[0]);
        return Listed(out, image.bytes, image.readFailure);
    } catch (const ListingStopped& stop) {
        return Stopped(out, stop);
    }
}

}  // namespace zelt
