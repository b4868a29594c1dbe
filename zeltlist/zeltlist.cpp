#include "zeltlist.hpp"

#include <array>
#include <bit>
#include <span>
#include <string_view>

#include "code_flow.hpp"
#include "event_listing.hpp"
#include "fatal_error.hpp"
#include "file_kind.hpp"
#include "offset_lists.hpp"
#include "platform.hpp"
#include "script_defs.hpp"

namespace zelt {

void FatalError(std::string_view message)
{
    throw ListingStopped{ShortText(message), {}, {}, {}};
}

void FatalErrorOverFile(std::string_view message, std::string reason)
{
    throw ListingStopped{ShortText(message), std::move(reason), {}, {}};
}

void FatalErrorAbout(std::string_view message, const ImageFault& fault)
{
    throw ListingStopped{ShortText(message), {}, fault, {}};
}

namespace {

// "0150": an offset as the listing's labels write it.
std::string OffsetText(std::size_t offset) { return MakeLabel("", static_cast<ImageOffset>(offset)); }

std::string ByteText(unsigned byte)
{
    constexpr std::string_view Hex = "0123456789ABCDEF";
    return {'$', Hex[(byte >> 4) & 0xF], Hex[byte & 0xF]};
}

}  // namespace

std::string DescribeImageFault(const ImageFault& fault, std::size_t size)
{
    const std::string end = "past the end of its " + CountedText(size, "byte");
    const std::string unit = "unit " + std::to_string(fault.from) + "'s program ";
    switch (fault.kind) {
    case ImageFaultKind::None: return {};
    case ImageFaultKind::ShorterThanUnitTable:
        if (size == 0) return "it is empty";
        return "its " + CountedText(size, "byte") + " end inside the unit table, which takes the first " +
               std::to_string(HeaderWordsOffset);
    case ImageFaultKind::ProgramPastEnd: return unit + "pointer " + OffsetText(fault.at) + " lies " + end;
    case ImageFaultKind::EventPointersPastEnd:
        return unit + "at " + OffsetText(fault.at) + " takes " + std::to_string(EventCounts[fault.from]) +
               " event pointers, which run " + end;
    case ImageFaultKind::SharedProgram:
        return "units " + std::to_string(fault.from) + " and " + std::to_string(fault.detail) + " share the program at " +
               OffsetText(fault.at) + ", but take " + std::to_string(EventCounts[fault.from]) + " and " +
               std::to_string(EventCounts[fault.detail]) + " events";
    case ImageFaultKind::CodePastEnd: return "the code from " + OffsetText(fault.from) + " runs " + end;
    case ImageFaultKind::GotoPastEnd: return "the GOTO at " + OffsetText(fault.at) + " runs " + end;
    case ImageFaultKind::InstructionPastEnd:
        return "the instruction at " + OffsetText(fault.at) + ", in the block at " + OffsetText(fault.from) + ", runs " +
               end;
    case ImageFaultKind::NoCommand:
        return "the byte " + ByteText(fault.detail) + " at " + OffsetText(fault.at) + ", in the code from " +
               OffsetText(fault.from) + ", is no command";
    }
    return {};
}

namespace {

// Measured before the separator and blank are added: 60 characters plus a name of 10 pass, and the
// line grows to 72, besides its tab and closing comma.
constexpr std::size_t NamesLineBound = 70;

struct Disassembly {
    Disassembly(const std::vector<std::uint8_t>& bytes, TextOutput& output) : image(bytes), out(output) {}

    const std::vector<std::uint8_t>& image;
    TextOutput& out;
    std::array<ImageOffset, UnitCount> UnitPrograms{};
    OffsetList ProgramList;
    OffsetList EventStartList;
    OffsetList ReferenceList;
    // Where the listing is, kept as numbers on the way and named only when
    // it stops.
    ListingSection section = ListingSection::None;
    UnitId unit = 0;
    std::optional<ImageOffset> program;
    std::optional<OffsetEntry> block;
    const ListingNames* names = nullptr;  // none: every label is named by its offset
};

std::string ProgramLabelOf(const Disassembly& run, ImageOffset program)
{
    if (run.names != nullptr)
        if (const std::string* name = FindByOffset(run.names->programs, program)) return *name;
    return MakeLabel(ProgramPrefix, program);
}

std::string EventLabelOf(const Disassembly& run, ImageOffset start, LabelKind kind)
{
    if (run.names != nullptr)
        if (const std::string* name = FindByOffset(run.names->blocks, start)) return *name;
    return MakeLabel(LabelPrefix(kind), start);
}

// The comment lines above a line of the first two sections; what stands
// behind it is the modder's comment, or the listing's own.
const LineComments* WriteCommentsAbove(TextOutput& out, const LineComments* comments)
{
    if (comments != nullptr)
        for (const std::string& line : comments->above) WriteLine(out, line);
    return comments;
}

std::string CommentBehind(const LineComments* comments, std::string_view own)
{
    return comments != nullptr && !comments->atEnd.empty() ? comments->atEnd : std::string(own);
}

template <class T>
const T* FindNamed(const Disassembly& run, const ByOffset<T> ListingNames::*list, ImageOffset offset)
{
    return run.names != nullptr ? FindByOffset(run.names->*list, offset) : nullptr;
}

ListingStop WhereItStopped(const Disassembly& run)
{
    ListingStop where{{}, run.section, run.unit, {}};
    if (run.section == ListingSection::Programs && run.program) where.label = MakeLabel(ProgramPrefix, *run.program);
    if (run.section == ListingSection::Events && run.block)
        where.label = MakeLabel(LabelPrefix(run.block->Kind), run.block->Offset);
    return where;
}

// An image read whole. A read that fails is reported where the unit table
// would have been read, so everything printed before it stays the same.
struct ImageFile {
    std::vector<std::uint8_t> bytes;
    std::string readFailure;  // the reason, when a read failed
};

ImageFile ReadImageFile(const std::string& name)
{
    ImageFile image;
    // One byte past the largest image tells a file that is too large.
    const FileRead read = ReadWholeFile(name, MaxImageSize, image.bytes);
    if (!read.opened) FatalErrorOverFile(CannotOpenInputFile(name), FileNote("cannot open", name, SystemReason(read.error)));
    if (read.error != 0) image.readFailure = FileNote("cannot read", name, SystemReason(read.error));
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
    run.section = ListingSection::Units;
    for (UnitId unit = 0; unit < UnitCount; ++unit) {
        run.unit = unit;
        const std::size_t entry = UnitTableOffset + 2 * static_cast<std::size_t>(unit);
        if (!readFailure.empty()) FatalErrorOverFile(ErrorReadingInputFile, readFailure);
        if (entry + 2 > run.image.size()) FatalErrorAbout(ErrorReadingInputFile, {ImageFaultKind::ShorterThanUnitTable});
        const ImageOffset program = ProgramOf(run.image, unit);
        run.UnitPrograms[unit] = program;
        InsertOffset(run.ProgramList, program, LabelKind::Label);
        if (out.discard) continue;  // a run that only checks makes no text
        const LineComments* comments = WriteCommentsAbove(out, run.names ? &run.names->units[unit] : nullptr);
        Write(out, "\tU" + std::to_string(unit) + "\t" + ProgramLabelOf(run, program) + "\t");
        WriteLine(out, CommentBehind(comments, "; " + std::string(UnitNames[unit])));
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
            FatalErrorAbout("Error: Unit " + std::to_string(first) + " and " + std::to_string(unit) +
                                " require a different number of events\r\nbut share the same program.",
                            {ImageFaultKind::SharedProgram, program, static_cast<std::size_t>(first),
                             static_cast<unsigned>(unit)});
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
    run.program = program;
    const LineComments* comments = WriteCommentsAbove(out, FindNamed(run, &ListingNames::programLines, program));
    const std::string behind = CommentBehind(comments, {});
    WriteLine(out, ProgramLabelOf(run, program) + ":" + (behind.empty() ? "" : "\t" + behind));
    const UnitId first = PrintProgramUnits(run, program);

    const std::size_t size = run.image.size();
    const int count = EventCounts[first];
    if (program + 2 * static_cast<std::size_t>(count) > size)
        FatalErrorAbout(ErrorReadingInputFile,
                        {program >= size ? ImageFaultKind::ProgramPastEnd : ImageFaultKind::EventPointersPastEnd, program,
                         static_cast<std::size_t>(first)});
    for (EventSlot slot = 0; slot < count; ++slot) {
        const ImageOffset pointer = EventStartOf(run.image, program, slot);
        // A pointer into the last 16 bytes or beyond is a global event in
        // every place it is printed, so the listing assembles back.
        const LabelKind kind = pointer >= size - GlobalAreaSize ? LabelKind::Global : LabelKind::Event;
        InsertOffset(run.EventStartList, pointer, kind);
        if (out.discard) continue;  // a run that only checks makes no text
        const auto at = static_cast<ImageOffset>(program + 2 * slot);
        const LineComments* comments = WriteCommentsAbove(out, FindNamed(run, &ListingNames::eventLines, at));
        WriteLine(out, "\tE" + std::to_string(slot) + "\t" + EventLabelOf(run, pointer, kind) + "\t" +
                           CommentBehind(comments, "; " + std::string(EventNames[slot][1])));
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
    run.section = ListingSection::Programs;
    for (const OffsetEntry& entry : ListEntries(run.ProgramList)) PrintProgramBlock(run, entry.Offset);
}

void EnterGlobalEvents(Disassembly& run)
{
    for (std::size_t global = 0; global < GlobalEventOffsets.size(); ++global)
        InsertOffset(run.EventStartList, GlobalStartOf(run.image, global), LabelKind::Global);
}

// The first fault of the walk of the events' code stops the listing.
[[noreturn]] void StopAtFlowFault(const FlowFault& fault)
{
    switch (fault.kind) {
    case FlowFaultKind::NoCommand:
        FatalErrorAbout(InvalidInputFile, {ImageFaultKind::NoCommand, fault.at, fault.runStart, fault.byte});
    case FlowFaultKind::GotoPastEnd: FatalErrorAbout(InvalidInputFile, {ImageFaultKind::GotoPastEnd, fault.at});
    case FlowFaultKind::CodePastEnd: break;
    }
    FatalErrorAbout(InvalidInputFile, {ImageFaultKind::CodePastEnd, fault.at, fault.runStart});
}

// Every offset that gets a label line in the EVENTS section, with its kind:
// the run starts of the walk, and the event starts with their own kinds.
void EnterLabelOffsets(Disassembly& run)
{
    const CodeFlow flow = BuildCodeFlow(run.image);
    if (!flow.faults.empty()) StopAtFlowFault(flow.faults.front());
    for (std::size_t word = 0; word < flow.runStarts.size(); ++word)
        for (std::uint64_t bits = flow.runStarts[word]; bits != 0; bits &= bits - 1)
            InsertOffset(run.ReferenceList, static_cast<ImageOffset>(word * 64 + std::countr_zero(bits)), LabelKind::Label);
    for (const OffsetEntry& entry : ListEntries(run.EventStartList))
        InsertOffset(run.ReferenceList, entry.Offset, entry.Kind);
}

void PrintEventsSection(Disassembly& run)
{
    WriteLine(run.out, "; ------------ Section 3/3: Events -------------");
    WriteLine(run.out, "; Each event consists of a couple of instructions");
    WriteLine(run.out);
    WriteLine(run.out, "EVENTS:");
    WriteLine(run.out);
    run.section = ListingSection::Events;

    EnterLabelOffsets(run);
    ListingText listing(run.out);
    // Walked in place: the list holds an entry for almost every third byte.
    for (auto entry = NextEntry(run.ReferenceList, 0); entry; entry = NextEntry(run.ReferenceList, entry->Offset + 1)) {
        PrintEmptyLine(listing);
        run.block = *entry;
        PrintBlock(run.image, run.ReferenceList, *entry, run.names, listing);
    }
    FlushListingText(listing);
    WriteLine(run.out);
}

int Listed(TextOutput& out, const std::vector<std::uint8_t>& image, const std::string& readFailure,
           const ListingNames* names = nullptr)
{
    // No image is that large, and nothing of such a file is listed.
    if (image.size() > MaxImageSize) FatalError(InputFileTooLarge);
    Disassembly run(image, out);
    run.names = names;
    try {
        PrintUnitsSection(run, readFailure);
        PrintProgramsSection(run);
        EnterGlobalEvents(run);
        PrintEventsSection(run);
    } catch (ListingStopped& stop) {
        stop.where = WhereItStopped(run);
        throw;
    }
    return 0;
}

int Stopped(TextOutput& out, const ListingStopped& stop)
{
    WriteErrorMessage(out, stop.message);
    if (!stop.reason.empty()) out.notes.push_back(stop.reason);
    return 1;
}

// The listing of a file's bytes into `listing`, and what stops it into
// `out`, which may be the same; a file that was read but does not list
// gets a note on what it is, a file too large for an image too: a source
// is many times the size of its image, so most are larger than any image.
int ListedFile(TextOutput& listing, TextOutput& out, std::string_view name, const std::vector<std::uint8_t>& bytes,
               const std::string& readFailure, SourceCheck startsAsSource)
{
    try {
        return Listed(listing, bytes, readFailure);
    } catch (const ListingStopped& stop) {
        Stopped(out, stop);
        if (stop.reason.empty())
            if (std::optional<std::string> note = WrongKindNote(name, bytes, startsAsSource)) out.notes.push_back(std::move(*note));
        return 1;
    }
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

int ListImageNamed(const std::vector<std::uint8_t>& image, const ListingNames& names, TextOutput& out)
{
    try {
        return Listed(out, image, {}, &names);
    } catch (const ListingStopped& stop) {
        return Stopped(out, stop);
    }
}

namespace {

// The listing run for its stop alone, making no text.
std::optional<ListingStopped> StopOfSilentListing(const std::vector<std::uint8_t>& image)
{
    TextOutput listing;
    listing.discard = true;
    try {
        Listed(listing, image, {});
        return std::nullopt;
    } catch (const ListingStopped& stop) {
        return stop;
    }
}

}  // namespace

std::optional<ListingStop> FindListingStop(const std::vector<std::uint8_t>& image)
{
    std::optional<ListingStopped> stop = StopOfSilentListing(image);
    if (!stop) return std::nullopt;
    stop->where.message = std::move(stop->message);
    return std::move(stop->where);
}

namespace {

// What a file of text is: a script source (saved as UTF-16 or not), or
// another text saved as UTF-16; none for any other file.
std::optional<std::string> TextKindNote(std::string_view name, const std::vector<std::uint8_t>& bytes,
                                        SourceCheck startsAsSource)
{
    const std::string quoted = QuotedFileName(name);
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::optional<std::string> narrowed = NarrowUtf16(text);
    if (narrowed && startsAsSource(*narrowed)) return Utf16SourceNote(name);
    if (StartsWithUtf16Mark(text)) return quoted + " is a text saved as UTF-16, no script image";
    if (startsAsSource(text)) return quoted + " is a script source, no image: zeltmake assembles it";
    return std::nullopt;
}

}  // namespace

std::optional<std::string> WrongKindNote(std::string_view name, const std::vector<std::uint8_t>& bytes,
                                         SourceCheck startsAsSource)
{
    if (std::optional<std::string> note = TextKindNote(name, bytes, startsAsSource)) return note;
    const std::optional<ListingStopped> stop = StopOfSilentListing(bytes);
    if (!stop || stop->fault.kind == ImageFaultKind::None) return std::nullopt;
    return QuotedFileName(name) + " is no script image: " + DescribeImageFault(stop->fault, bytes.size());
}

int ListImageFile(std::string_view name, const std::vector<std::uint8_t>& bytes, TextOutput& out,
                  SourceCheck startsAsSource)
{
    return ListedFile(out, out, name, bytes, {}, startsAsSource);
}

namespace {

// What becomes of a file of text given for an image: the listing's
// message, as zeltlist has always given it, or only the note of what the
// file is.
enum class TextFile : bool { Listed, Noted };

int ReadAndList(const std::string& name, TextOutput& listing, TextOutput& out, TextFile text,
                SourceCheck startsAsSource, std::vector<std::uint8_t>& bytes)
{
    ImageFile image;
    try {
        image = ReadImageFile(name);
    } catch (const ListingStopped& stop) {
        return Stopped(out, stop);
    }
    if (text == TextFile::Noted && image.readFailure.empty()) {
        if (std::optional<std::string> note = TextKindNote(name, image.bytes, startsAsSource)) {
            out.notes.push_back(std::move(*note));
            return 1;
        }
    }
    const int exitCode = ListedFile(listing, out, name, image.bytes, image.readFailure, startsAsSource);
    bytes = std::move(image.bytes);
    return exitCode;
}

}  // namespace

int ReadAndListImage(const std::string& name, TextOutput& out, SourceCheck startsAsSource)
{
    std::vector<std::uint8_t> bytes;
    return ReadAndList(name, out, out, TextFile::Listed, startsAsSource, bytes);
}

int ReadImageThatLists(const std::string& name, TextOutput& out, SourceCheck startsAsSource,
                       std::vector<std::uint8_t>& image)
{
    // The run that checks makes no text, and meets the same faults in the
    // same order as the listing.
    TextOutput checked;
    checked.discard = true;
    const int exitCode = ReadAndList(name, checked, out, TextFile::Noted, startsAsSource, image);
    if (exitCode != 0) image.clear();
    return exitCode;
}

std::vector<OffsetEntry> ListingLabels(const std::vector<std::uint8_t>& image)
{
    TextOutput discarded;
    discarded.discard = true;
    Disassembly run(image, discarded);
    PrintUnitsSection(run, {});
    PrintProgramsSection(run);
    EnterGlobalEvents(run);
    EnterLabelOffsets(run);
    return ListEntries(run.ReferenceList);
}

}  // namespace zelt
