#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform.hpp"
#include "scratch_files.hpp"
#include "zeltmake.hpp"

namespace zelt {
namespace {

using Bytes = std::vector<std::uint8_t>;

void Append(Bytes& bytes, std::initializer_list<std::uint8_t> run, int times = 1)
{
    for (int i = 0; i < times; ++i) bytes.insert(bytes.end(), run);
}

// The UNITS and PROGRAMS sections of the smallest useful script: one
// program for each event count, every event at the label "Start".
std::string SmallScriptHead(const std::string& extraEventLines = "")
{
    std::string text = "UNITS:\r\n";
    for (int unit = 0; unit < 139; ++unit)
        text += "\tU" + std::to_string(unit) + (unit < 105 ? "\tP7" : unit < 110 ? "\tP6" : "\tP3") + "\r\n";
    text += "PROGRAMS:\r\n";
    for (int count : {7, 6, 3}) {
        text += 'P';
        text += std::to_string(count) + ":\r\n";
        for (int slot = 0; slot < count; ++slot) text += "\tE" + std::to_string(slot) + " Start\r\n";
        if (count == 7) text += extraEventLines;
    }
    return text + "EVENTS:\r\nStart:\r\n";
}

// Where the error stands that zeltmake prints, if it names a line.
std::optional<SourcePlace> ErrorPlace(const AssemblyResult& result)
{
    const AssemblyFault* error = FirstError(result.faults);
    return error != nullptr ? error->place : std::nullopt;
}

std::vector<AssemblyFault> WarningsOf(const AssemblyResult& result)
{
    std::vector<AssemblyFault> warnings;
    for (const AssemblyFault& fault : result.faults)
        if (fault.kind == FaultKind::Warning) warnings.push_back(fault);
    return warnings;
}

std::size_t LineCount(const std::string& text)
{
    std::size_t lines = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++lines;
    return lines;
}

TEST(AssembleSource, ExampleListingGivesTheExampleImage)
{
    std::string source =
        "; ----------------- Section 1/3: Program pointers ------------------\r\n"
        "; Each unit is assigned a program\r\n\r\nUNITS:\r\n\r\n";
    for (int unit = 0; unit < 139; ++unit) {
        const char* program = unit < 105 ? "Prog_011C" : unit < 110 ? "Prog_012A" : "Prog_0136";
        source += "\tU" + std::to_string(unit) + "\t" + program + "\t; a unit\r\n";
    }
    source += "\r\nPROGRAMS:\r\n\r\n";
    const char* programs[] = {"Prog_011C", "Prog_012A", "Prog_0136"};
    const int counts[] = {7, 6, 3};
    for (int p = 0; p < 3; ++p) {
        source += std::string(programs[p]) + ":\r\n\t; the units that use it\r\n";
        for (int slot = 0; slot < counts[p]; ++slot)
            source += "\tE" + std::to_string(slot) + "\tEvent_013C\t; an event\r\n";
        source += "\r\n";
    }
    source +=
        "EVENTS:\r\n\r\n\r\n"
        "Event_013C:\r\n\tGOTO        Event_013C\r\n\r\n"
        "Global_013F:\r\n\tWALK_SHOW   1,2\r\n\tGOTO        Event_013C\r\n\r\n"
        "Global_0145:\r\n\tSOUND       \r\n\tGOTO        Event_013C\r\n\r\n"
        "Global_0149:\r\n\tWAIT        10\r\n\tSHOOT       \r\n\tGOTO        Event_013C\r\n\r\n";

    Bytes expected;
    Append(expected, {0x1C, 0x01}, 105);
    Append(expected, {0x2A, 0x01}, 5);
    Append(expected, {0x36, 0x01}, 29);
    Append(expected, {0x16, 0x01, 0x6E, 0x00, 0x1D, 0x00});
    Append(expected, {0x3C, 0x01}, 7 + 6 + 3);
    Append(expected, {0x03, 0x3C, 0x01});
    Append(expected, {0x06, 0x01, 0x02, 0x03, 0x3C, 0x01});
    Append(expected, {0x0A, 0x03, 0x3C, 0x01});
    Append(expected, {0x01, 0x0A, 0x0B, 0x03, 0x3C, 0x01});
    ASSERT_EQ(expected.size(), 335u);

    TextOutput out;
    const AssemblyResult result = AssembleSource(source, out);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(out.text, "");
    EXPECT_EQ(result.image, expected);
}

TEST(AssembleSource, ImageOfAtMost65535Bytes)
{
    // The head ends at 316; 21739 jumps and one WAIT fill the image to 65535.
    const std::string head = SmallScriptHead();
    std::string full = head;
    for (int i = 0; i < 21739; ++i) full += "GOTO Start\r\n";
    full += "WAIT 1\r\n";

    TextOutput out;
    AssemblyResult result = AssembleSource(full, out);
    EXPECT_EQ(out.text, "");
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.image.size(), 65535u);
    EXPECT_EQ(result.image[65533], 0x01);
    EXPECT_EQ(result.image[65534], 0x01);

    const std::string over = full + "SOUND\r\n";
    result = AssembleSource(over, out);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.image.empty());
    EXPECT_EQ(out.text, "Error: Script image too large.\r\nat line " + std::to_string(LineCount(over)) +
                            ": SOUND\r\n");
}

// Where a failed run puts the fault: the operand, label or command word of
// its message, as bytes of the raw line (tabs and blanks counted as they
// stand), or the line's start.
TEST(AssembleSource, FaultPlaceIsTheWordTheMessageIsAbout)
{
    struct Case {
        const char* tail;          // behind the head's "Start:" line
        const char* message;       // the first line of the message
        std::uint64_t lineInTail;  // 1: the tail's first line
        std::size_t column;
        std::size_t length;
    };
    const Case cases[] = {
        {"\tWAIT        300\r\n", "Error: parameter invalid.", 1, 13, 3},
        {"\tWAIT  $0F\r\n\tWALK_SHOW  5,  666 ; far\r\n", "Error: parameter invalid.", 2, 16, 3},
        {"\tWALK_SHOW  5 ,  66\r\n", "Error: parameter invalid.", 1, 12, 1},
        {"\tWALK_SHOW  5,   666,6\r\n", "Error: parameter invalid.", 1, 17, 3},
        {"\tWAIT\t; nothing\r\n", "Error: parameter expected.", 1, 5, 0},
        {"  WALK_SHOW 1,,2\r\n", "Error: parameter expected.", 1, 14, 0},
        {"\tGOTO\r\n", "Error: parameter expected.", 1, 5, 0},
        {"\tJUMP_TO  3\r\n", "Error: Invalid command.", 1, 1, 7},
        {"\tGOTO   Nowhere   ; lost\r\n", "Error: Label Nowhere: not found.", 1, 8, 7},
        {"\tWAIT 5\r\nMore:  WAIT 5\r\n", "Error: no commands allowed in same line as label.", 2, 7, 6},
        {"\tWAIT 5\r\n Start:\r\n", "Error: duplicate label: Start", 2, 1, 5},
        {"\tWAIT 5\r\nSTART\t:\r\n", "Error: no spaces allowed in label.", 2, 0, 0},
    };
    const std::string head = SmallScriptHead();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        TextOutput out;
        const AssemblyResult result = AssembleSource(head + c.tail, out);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(out.text.starts_with(std::string(c.message) + "\r\nat line ")) << out.text;
        const std::optional<SourcePlace> place = ErrorPlace(result);
        ASSERT_TRUE(place);
        EXPECT_EQ(place->line, LineCount(head) + c.lineInTail);
        EXPECT_EQ(place->column, c.column);
        EXPECT_EQ(place->length, c.length);
    }
}

TEST(AssembleSource, FaultPlaceInTheUnitsSection)
{
    const std::pair<const char*, SourcePlace> cases[] = {
        {"UNITS:\r\n\tU0 P7\r\n\tU139 P7\r\n", {3, 2, 3}},
        {"UNITS:\r\n\tX0 P7\r\n", {2, 1, 2}},
        {"UNITS:\r\n\tU0 P7\r\n  U0\tP6\r\n", {3, 2, 2}},
        {"UNITS:\r\n\tU0   ; which?\r\n", {2, 3, 0}},
    };
    for (const auto& [source, place] : cases) {
        SCOPED_TRACE(source);
        TextOutput out;
        const std::optional<SourcePlace> found = ErrorPlace(AssembleSource(source, out));
        ASSERT_TRUE(found);
        EXPECT_EQ(found->line, place.line);
        EXPECT_EQ(found->column, place.column);
        EXPECT_EQ(found->length, place.length);
    }
}

TEST(AssembleSource, NoFaultPlaceForAnErrorWithoutLine)
{
    TextOutput out;
    const std::string head = SmallScriptHead();
    EXPECT_FALSE(ErrorPlace(AssembleSource(head.substr(0, head.find("EVENTS:")), out)));
    EXPECT_FALSE(ErrorPlace(AssembleSource(head + "WAIT 5\r\n", out)));
}

TEST(AssembleSource, EventLinesThatOutgrowTheImageStop)
{
    // 284 + 2 * 32625 = 65534: the next event line would pass 65535.
    std::string events;
    for (int i = 7; i < 32626; ++i) events += "E0 Start\r\n";
    const std::string source = SmallScriptHead(events);
    const std::size_t failingLine = LineCount(source.substr(0, source.find(events))) + (32626 - 7);

    TextOutput out;
    const AssemblyResult result = AssembleSource(source, out);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(out.text, "Error: Script image too large.\r\nat line " + std::to_string(failingLine) + ": E0 Start\r\n");
}

void ReplaceOnce(std::string& text, std::string_view from, std::string_view to)
{
    text.replace(text.find(from), from.size(), to);
}

// A fault as a line of the test: its message's first line and its line in
// the tail, or what it is about where it names no line.
std::string Described(const AssemblyFault& fault, std::size_t headLines)
{
    std::string text = fault.message.substr(0, fault.message.find("\r\n"));
    if (fault.place) return text + " @" + std::to_string(fault.place->line - headLines);
    switch (fault.subject) {
    case FaultSubject::Unit: return text + " for unit " + std::to_string(fault.unit);
    case FaultSubject::Label: return text + " for label " + fault.label;
    case FaultSubject::EndOfText: return text + " at the end";
    default: return text;
    }
}

// One run records every fault it can tell, in the order in which they win
// (zeltmake prints the first): the lines' forms in the order of the lines,
// then what pass 2 finds. The reading goes on behind a word that names no
// command, as that line takes no bytes, and stops at a fault behind which
// no mend is clear.
TEST(AssembleSource, OneRunRecordsItsFaultsInTheOrderTheyWin)
{
    struct Case {
        std::vector<std::pair<std::string, std::string>> edits;  // of the head
        std::string tail;
        std::vector<std::string> faults;
    };
    const Case cases[] = {
        {{},
         "WAIT 300\r\nBOGUS\r\nGOTO Nowhere\r\nJUMP 1\r\nWALK_SHOW 1\r\n",
         {"Error: Invalid command. @2", "Error: Invalid command. @4", "Error: parameter invalid. @1",
          "Error: Label Nowhere: not found. @3", "Error: parameter expected. @5"}},
        {{}, "BOGUS\r\nA B:\r\nWAIT 300\r\nJUMP\r\n", {"Error: Invalid command. @1", "Error: no spaces allowed in label. @2"}},
        // BOGUS takes no bytes: the second Start: stands where the first does.
        {{}, "BOGUS\r\nStart:\r\nWAIT 1\r\nStart:\r\nWAIT 300\r\n",
         {"Error: Invalid command. @1", "Error: duplicate label: Start @4"}},
        // Units 110 to 138 have an event too few; two event labels that no
        // label line defines, each once by its lowest unit and slot.
        {{{"\tE5 Start", "\tE5 Absent"}, {"\tE6 Start", "\tE6 Missing"},
          {"P3:\r\n\tE0 Start\r\n\tE1 Start\r\n\tE2 Start\r\n", "P3:\r\n\tE0 Start\r\n\tE1 Start\r\n"}},
         "GOTO Missing\r\nGOTO Absent\r\n",
         {"Error: Wrong number of events for unit 110. for unit 110", "Error: Label Missing has zero value. @1",
          "Error: Label Absent has zero value. @2", "Error: Label Absent has zero value. for label Absent",
          "Error: Label Missing has zero value. for label Missing"}},
        {{}, "", {"Error: cannot find EVENTS: label. at the end"}},
    };
    for (const Case& c : cases) {
        std::string head = SmallScriptHead();
        for (const auto& [from, to] : c.edits) ReplaceOnce(head, from, to);
        if (c.faults.back().ends_with("at the end")) head.resize(head.find("EVENTS:"));
        TextOutput out;
        const AssemblyResult result = AssembleSource(head + c.tail, out);
        std::vector<std::string> faults;
        for (const AssemblyFault& fault : result.faults) faults.push_back(Described(fault, LineCount(head)));
        EXPECT_EQ(faults, c.faults) << c.tail;
        ASSERT_FALSE(result.faults.empty());
        EXPECT_EQ(FirstError(result.faults), &result.faults.front());
        EXPECT_TRUE(out.text.starts_with(result.faults.front().message)) << out.text;
    }
}

TEST(AssembleSource, EventLabelWithoutDefinitionStopsAfterEverythingElse)
{
    // Units 0 to 104 wait for "Missing" in their last slot, units 110 to 138
    // for "Absent" in their first: the lowest unit decides.
    std::string source = SmallScriptHead();
    ReplaceOnce(source, "\tE6 Start", "\tE6 Missing");
    ReplaceOnce(source, "P3:\r\n\tE0 Start", "P3:\r\n\tE0 Absent");
    source += "GOTO Start\r\n";

    TextOutput out;
    AssemblyResult result = AssembleSource(source, out);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(out.text, "Error: Label Missing has zero value.\r\n");

    // A jump to the same label is reported first, on its own line.
    out.text.clear();
    result = AssembleSource(source + "GOTO missing\r\n", out);
    EXPECT_EQ(out.text, "Error: Label missing has zero value.\r\nat line " + std::to_string(LineCount(source) + 1) +
                            ": GOTO missing\r\n");
}

// The three places of the global events, 16, 10 and 6 bytes before the end
// of the image, must each start a block at a label line of the EVENTS
// section; otherwise the run still succeeds and warns once, naming each
// place that starts none as zeltlist labels it. The head ends at 013C, where
// "Start:" stands; P3's label line stands for 0136 in the PROGRAMS section.
// An editor shows the warning on the line of the first label out of place,
// or without one on no line of its own.
TEST(AssembleSource, WarnsOfGlobalEventsOutOfPlace)
{
    const std::string globalStart =
        "the global events are not at their places in the last 16 bytes; list them last, as zeltlist does (";
    const std::string warningStart = globalStart + "no block starts at ";
    struct Case {
        std::string tail;
        std::vector<std::string> warnings;
        std::optional<std::uint64_t> line = std::nullopt;  // of the warning's place
    };
    const Case cases[] = {
        // The example's layout: labels at 013F, 0145 and 0149 of 014F bytes.
        {"GOTO Start\r\nA:\r\nWALK_SHOW 1,2\r\nGOTO Start\r\nB:\r\nSOUND\r\nGOTO Start\r\nC:\r\n"
         "WAIT 10\r\nSHOOT\r\nGOTO Start\r\n",
         {}},
        // 013F bytes: the places lie in the event tables.
        {"GOTO Start\r\n", {warningStart + "012F, 0135, 0139)"}},
        // 0140 bytes: a label line of the PROGRAMS section at 0136 is no block.
        {"GOTO Start\r\nSOUND\r\n", {warningStart + "0130, 0136, 013A)"}},
        // Only the middle place has a label line; a label behind the last
        // instruction stands for the end of the image, no place.
        {"GOTO Start\r\nWALK_SHOW 1,2\r\nGOTO Start\r\nB:\r\nSOUND\r\nGOTO Start\r\n"
         "WAIT 10\r\nSHOOT\r\nGOTO Start\r\nEnd:\r\n",
         {warningStart + "013F, 0149)"}},
        // Labels 3, 9 and 13 bytes into the listed last 16 bytes, then three
        // bytes appended: the places now have those labels, the code of the
        // source's own global labels lies elsewhere.
        {"GOTO Start\r\nGlobal_013F:\r\nSOUND\r\nSOUND\r\nSOUND\r\nL3:\r\nSOUND\r\nWAIT 1\r\n"
         "Global_0145:\r\nSOUND\r\nSOUND\r\nSOUND\r\nL9:\r\nSOUND\r\nglobal_0149:\r\nSOUND\r\nSOUND\r\nSOUND\r\n"
         "L13:\r\nGOTO Start\r\nNew:\r\nGOTO Start\r\n",
         {globalStart + "Global_013F of line 164 is at 013F, not at 0142; Global_0145 of line 171 is at 0145, not at "
                        "0148; global_0149 of line 177 is at 0149, not at 014C)"},
         164},
        // The same without the appended code: every label at its place.
        {"GOTO Start\r\nGlobal_013F:\r\nSOUND\r\nSOUND\r\nSOUND\r\nL3:\r\nSOUND\r\nWAIT 1\r\n"
         "Global_0145:\r\nSOUND\r\nSOUND\r\nSOUND\r\nL9:\r\nSOUND\r\nglobal_0149:\r\nSOUND\r\nSOUND\r\nSOUND\r\n"
         "L13:\r\nGOTO Start\r\n",
         {}},
        // A label named like a global event but no other: the rest must at
        // least start blocks.
        {"GOTO Start\r\nGlobal_013F:\r\nWALK_SHOW 1,2\r\nGOTO Start\r\nSOUND\r\nGOTO Start\r\nC:\r\n"
         "WAIT 10\r\nSHOOT\r\nGOTO Start\r\n",
         {warningStart + "0145)"}},
    };
    for (const Case& c : cases) {
        TextOutput out;
        const AssemblyResult result = AssembleSource(SmallScriptHead() + c.tail, out);
        EXPECT_EQ(result.exitCode, 0) << c.tail;
        EXPECT_EQ(out.text, "") << c.tail;
        EXPECT_FALSE(out.message) << c.tail;
        EXPECT_EQ(out.warnings, c.warnings) << c.tail;
        std::optional<std::uint64_t> line;
        const std::vector<AssemblyFault> warnings = WarningsOf(result);
        if (!warnings.empty() && warnings.back().place) {
            EXPECT_EQ(warnings.back().place->column, 0u) << c.tail;
            EXPECT_EQ(warnings.back().place->length, 0u) << c.tail;
            line = warnings.back().place->line;
        }
        EXPECT_EQ(line, c.line) << c.tail;
    }

    // A run that fails warns of nothing, wherever its blocks lie.
    TextOutput out;
    EXPECT_EQ(AssembleSource(SmallScriptHead() + "GOTO Start\r\nWAIT 256\r\n", out).exitCode, 1);
    EXPECT_TRUE(out.warnings.empty());
    const std::vector<std::string> notes = {"Error: parameter invalid.", "at line 164: WAIT 256"};
    ASSERT_TRUE(out.message);
    EXPECT_EQ(out.message->lines, notes);
}


// Text behind the operands that a command takes is dropped from the image:
// the run still succeeds, and warns of each such line with its text.
TEST(AssembleSource, WarnsOfTextBehindTheLastOperand)
{
    const std::string head = SmallScriptHead();
    TextOutput out;
    const AssemblyResult result = AssembleSource(
        head + "\tNEUTRALIZE  200\r\n\tWAIT 5,6 ; a second wait?\r\n\tWALK_SHOW 1,2,\r\nWAIT 7\r\nGOTO Start\r\n"
               "A:\r\nWALK_SHOW 1,2\r\nGOTO Start\r\nB:\r\nSOUND\r\nGOTO Start\r\nC:\r\nWAIT 10\r\nSHOOT\r\nGOTO Start\r\n",
        out);
    ASSERT_EQ(result.exitCode, 0) << out.text;
    const std::vector<std::string> texts = {
        "NEUTRALIZE takes no operand; \"200\" behind it is ignored, at line 163: \tNEUTRALIZE  200",
        "WAIT takes 1 operand; \",6\" behind it is ignored, at line 164: \tWAIT 5,6 ; a second wait?",
        "WALK_SHOW takes 2 operands; \",\" behind them is ignored, at line 165: \tWALK_SHOW 1,2,",
    };
    EXPECT_EQ(out.warnings, texts);
    const SourcePlace places[] = {{163, 13, 3}, {164, 7, 2}, {165, 14, 1}};
    const std::vector<AssemblyFault> warnings = WarningsOf(result);
    ASSERT_EQ(warnings.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(warnings[i].message, texts[i]);
        ASSERT_TRUE(warnings[i].place);
        EXPECT_EQ(warnings[i].place->line, places[i].line);
        EXPECT_EQ(warnings[i].place->column, places[i].column);
        EXPECT_EQ(warnings[i].place->length, places[i].length);
    }
    const Bytes& image = result.image;
    EXPECT_EQ(Bytes(image.begin() + 316, image.begin() + 324), (Bytes{0x0F, 0x01, 0x05, 0x06, 0x01, 0x02, 0x01, 0x07}));
}

// A GOTO that leads to no instruction of the code (here a program's event
// pointers) gets a warning on its target: the image is still made, and
// only code that the events reach is judged, as only that is listed.
TEST(AssembleSource, WarnsOfGotoToNoInstruction)
{
    // The last 16 bytes as the global events of the example.
    const std::string globals = "A:\r\nWALK_SHOW 1,2\r\nGOTO Start\r\nB:\r\nSOUND\r\nGOTO Start\r\nC:\r\n"
                                "WAIT 10\r\nSHOOT\r\nGOTO Start\r\n";
    const std::string notBack = ", which is no instruction of the code; the image will not list back, at line ";
    struct Case {
        std::string tail;
        std::vector<std::string> warnings;
        std::vector<SourcePlace> places;
    };
    const Case cases[] = {
        {"GOTO Start\r\n" + globals, {}, {}},
        {"GOTO P6\r\n" + globals, {"GOTO P6 leads to 012A" + notBack + "163: GOTO P6"}, {{163, 5, 2}}},
        // The case of the name as written, and the blanks of the line.
        {"  goto   p3 ; back\r\n" + globals, {"GOTO p3 leads to 0136" + notBack + "163:   goto   p3 ; back"},
         {{163, 9, 2}}},
        // A block that no event reaches is not listed, so its GOTO is not judged.
        {"GOTO Start\r\nLost:\r\nGOTO P3\r\n" + globals, {}, {}},
        {"GOTO P3\r\nA:\r\nWALK_SHOW 1,2\r\nGOTO P7\r\nB:\r\nSOUND\r\nGOTO Start\r\nC:\r\nWAIT 10\r\nSHOOT\r\n"
         "GOTO Start\r\n",
         {"GOTO P3 leads to 0136" + notBack + "163: GOTO P3", "GOTO P7 leads to 011C" + notBack + "166: GOTO P7"},
         {{163, 5, 2}, {166, 5, 2}}},
    };
    for (const Case& c : cases) {
        TextOutput out;
        const AssemblyResult result = AssembleSource(SmallScriptHead() + c.tail, out);
        ASSERT_EQ(result.exitCode, 0) << c.tail;
        EXPECT_FALSE(result.image.empty()) << c.tail;
        EXPECT_EQ(out.text, "") << c.tail;
        EXPECT_EQ(out.warnings, c.warnings) << c.tail;
        const std::vector<AssemblyFault> warnings = WarningsOf(result);
        ASSERT_EQ(warnings.size(), c.places.size()) << c.tail;
        for (std::size_t i = 0; i < c.places.size(); ++i) {
            ASSERT_TRUE(warnings[i].place) << c.tail;
            EXPECT_EQ(warnings[i].place->line, c.places[i].line) << c.tail;
            EXPECT_EQ(warnings[i].place->column, c.places[i].column) << c.tail;
            EXPECT_EQ(warnings[i].place->length, c.places[i].length) << c.tail;
        }
    }
}

TEST(RunZeltmake, OutputReplacedOnlyWhenTheRunSucceeds)
{
    OutputFolder folder;
    const std::string good = SmallScriptHead() + "GOTO Start\r\n";
    const std::string failures[] = {
        "PROGRAMS:\r\n",                                     // pass 1
        "",                                                  // no program for unit 0
        SmallScriptHead().substr(0, good.find("EVENTS:")),  // no EVENTS line
        good + "WAIT 256\r\n",                               // an instruction
    };
    const std::string source = folder.Name("in.src");
    const std::string output = folder.Name("out.img");
    for (const std::string& failing : failures) {
        WriteFile(source, failing);
        WriteFile(output, "old image");
        TextOutput out;
        EXPECT_EQ(RunZeltmake({source, output}, out), 1) << failing;
        EXPECT_EQ(ReadFile(output), "old image");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path), {}), 2) << "a file was left over";
    }

    WriteFile(source, good);
    TextOutput out;
    EXPECT_EQ(RunZeltmake({source, output}, out), 0);
    EXPECT_EQ(out.text, "");
    EXPECT_EQ(ReadFile(output).size(), 319u);

    // The source itself as the output, however it is named, is refused and
    // stays as it was.
    for (const std::string& same : {source, folder.Name("./in.src")}) {
        TextOutput refused;
        EXPECT_EQ(RunZeltmake({source, same}, refused), 1);
        EXPECT_EQ(refused.text, "Error: Cannot open output file.\r\n");
        EXPECT_EQ(ReadFile(source), good);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path), {}), 2);
    }
}

// The names in a folder, sorted; a link counts as itself.
std::vector<std::string> FilesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// An empty output name is refused before anything is made, in the working
// folder or beside the source.
TEST(RunZeltmake, EmptyOutputNameIsRefused)
{
    OutputFolder folder;
    WriteFile(folder.Name("in.src"), SmallScriptHead() + "GOTO Start\r\n");
    std::filesystem::create_directory(folder.path / "work");
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(folder.path / "work");
    TextOutput out;
    const int exitCode = RunZeltmake({"../in.src", ""}, out);
    std::filesystem::current_path(saved);
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(out.text, "Error: Cannot open output file.\r\n");
    ASSERT_TRUE(out.message);
    EXPECT_EQ(out.message->lines, std::vector<std::string>{"Error: Cannot open output file."});
    EXPECT_EQ(out.notes, std::vector<std::string>{"cannot create \"\": No such file or directory"});
    EXPECT_EQ(FilesIn(folder.path / "work"), std::vector<std::string>{});
    EXPECT_EQ(FilesIn(folder.path), (std::vector<std::string>{"in.src", "work"}));
}

#ifndef _WIN32
// What the file system does with links, permission bits, named pipes and
// long names is tried where these exist.

mode_t PermissionsOf(const std::string& name)
{
    struct stat status {};
    EXPECT_EQ(stat(name.c_str(), &status), 0) << name;
    return status.st_mode & 07777;
}

// The image of SmallScriptHead() + "GOTO Start", as a regular file gets it.
std::string SmallImage()
{
    TextOutput out;
    const AssemblyResult result = AssembleSource(SmallScriptHead() + "GOTO Start\r\n", out);
    EXPECT_EQ(result.exitCode, 0);
    return std::string(result.image.begin(), result.image.end());
}

// A folder with a good source in it.
struct SourceFolder : OutputFolder {
    std::string source = Name("in.src");
    SourceFolder() { WriteFile(source, SmallScriptHead() + "GOTO Start\r\n"); }
};

// The reason of a failed write is that of the write, not of what came after.
TEST(RunZeltmakeFiles, FullDeviceGivesTheReasonOfTheWrite)
{
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    SourceFolder folder;
    TextOutput out;
    EXPECT_EQ(RunZeltmake({folder.source, "/dev/full"}, out), 1);
    EXPECT_EQ(out.text, "Error writing output file.\r\n");
    EXPECT_EQ(out.notes, std::vector<std::string>{"cannot write \"/dev/full\": No space left on device"});
}

// A file that is no source gets a note on what it is: an image (told by
// its header words), a source saved as UTF-16 (told by its mark, or by the
// NULs of its first line).
TEST(RunZeltmakeFiles, NoteSaysWhatAFileOfTheWrongKindIs)
{
    SourceFolder folder;
    std::string unmarked;
    for (char c : SmallScriptHead()) unmarked += std::string{c, '\0'};
    const std::string utf16 = "\xFF\xFE" + unmarked;
    const std::string imageNote = "\"" + folder.source + "\" is a binary script image, no source: zeltlist lists it";
    const std::string utf16Note = "\"" + folder.source +
                                  "\" is saved as UTF-16, which no program here reads (Windows PowerShell 5 saves what "
                                  "> redirects so): write the listing with zeltlist IMAGE -o SOURCE, or save the file as "
                                  "UTF-8";
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {SmallImage(), {imageNote}},
        {utf16, {utf16Note}},
        {unmarked, {utf16Note}},
        {"UNITS:\r\nWAIT 5\r\n", {}},
    };
    for (const auto& [bytes, notes] : cases) {
        WriteFile(folder.source, bytes);
        TextOutput out;
        EXPECT_EQ(RunZeltmake({folder.source, folder.Name("out.img")}, out), 1);
        EXPECT_EQ(out.notes, notes);
    }
}

// The mode of the file a run replaces is the image's mode, whatever it is.
TEST(RunZeltmakeFiles, ReplacedOutputKeepsItsPermissionBits)
{
    SourceFolder folder;
    const std::string output = folder.Name("out.img");
    for (const mode_t mode : {0600, 0640, 0444, 0755}) {
        WriteFile(output, "old image");
        ASSERT_EQ(chmod(output.c_str(), mode), 0);
        TextOutput out;
        EXPECT_EQ(RunZeltmake({folder.source, output}, out), 0) << std::oct << mode;
        EXPECT_EQ(ReadFile(output), SmallImage());
        EXPECT_EQ(PermissionsOf(output), mode) << std::oct << mode;
        EXPECT_EQ(FilesIn(folder.path), (std::vector<std::string>{"in.src", "out.img"}));
    }
}

// A new image gets the bits that the umask leaves of 0666, not the 0600 of
// a temporary file.
TEST(RunZeltmakeFiles, NewOutputTakesTheBitsTheUmaskLeaves)
{
    SourceFolder folder;
    const std::string output = folder.Name("out.img");
    struct Case {
        mode_t mask;
        mode_t mode;
    };
    const Case cases[] = {{022, 0644}, {002, 0664}, {077, 0600}, {027, 0640}};
    const mode_t saved = umask(022);
    for (const auto& [mask, mode] : cases) {
        umask(mask);
        std::filesystem::remove(output);
        TextOutput out;
        EXPECT_EQ(RunZeltmake({folder.source, output}, out), 0);
        EXPECT_EQ(PermissionsOf(output), mode) << "umask " << std::oct << mask;
    }
    umask(saved);
}

// The file a link leads to is replaced, in its own folder, and keeps its
// bits; every link stays as it was. A link that leads nowhere yet gets its
// file made.
TEST(RunZeltmakeFiles, SymbolicLinkOutputHasItsFileReplaced)
{
    SourceFolder folder;
    const std::filesystem::path real = folder.path / "real";
    std::filesystem::create_directory(real);
    const std::string target = (real / "target.img").string();
    const std::vector<std::pair<std::string, std::string>> links = {
        {"relative.img", "real/target.img"},
        {"absolute.img", target},
        {"twice.img", "relative.img"},  // a link to a link
    };
    for (const auto& [link, leadsTo] : links) std::filesystem::create_symlink(leadsTo, folder.path / link);
    const std::vector<std::string> files = FilesIn(folder.path);
    const auto linksStay = [&] {
        for (const auto& [link, leadsTo] : links) {
            EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(folder.path / link))) << link;
            EXPECT_EQ(std::filesystem::read_symlink(folder.path / link).string(), leadsTo) << link;
        }
        EXPECT_EQ(FilesIn(folder.path), files);
        EXPECT_EQ(FilesIn(real), std::vector<std::string>{"target.img"});
    };
    for (const auto& [link, leadsTo] : links) {
        WriteFile(target, "old image");
        ASSERT_EQ(chmod(target.c_str(), 0600), 0);
        TextOutput out;
        EXPECT_EQ(RunZeltmake({folder.source, folder.Name(link.c_str())}, out), 0) << link;
        EXPECT_EQ(out.text, "");
        EXPECT_EQ(ReadFile(target), SmallImage()) << link;
        EXPECT_EQ(PermissionsOf(target), 0600u) << link;
        linksStay();
    }

    std::filesystem::remove(target);
    TextOutput out;
    EXPECT_EQ(RunZeltmake({folder.source, folder.Name("relative.img")}, out), 0);
    EXPECT_EQ(ReadFile(target), SmallImage());
    linksStay();
}

// The source is never the output, under whatever name: a name through
// another folder, a hard link, a symbolic link or two. It stays as it was,
// and so does every name of it.
TEST(RunZeltmakeFiles, SourceUnderAnotherNameIsRefused)
{
    SourceFolder folder;
    const std::string text = ReadFile(folder.source);
    std::filesystem::create_directory(folder.path / "sub");
    std::filesystem::create_hard_link(folder.source, folder.path / "hard.src");
    std::filesystem::create_symlink("in.src", folder.path / "soft.src");
    std::filesystem::create_symlink("soft.src", folder.path / "softer.src");
    const std::vector<std::string> files = FilesIn(folder.path);
    const std::vector<std::string> notes = {"the output file is the source file"};
    const std::vector<std::vector<std::string>> runs = {
        {folder.source, folder.Name("sub/../in.src")},
        {folder.source, folder.Name("hard.src")},
        {folder.Name("hard.src"), folder.source},
        {folder.source, folder.Name("soft.src")},
        {folder.source, folder.Name("softer.src")},
        {folder.Name("soft.src"), folder.source},
    };
    for (const std::vector<std::string>& args : runs) {
        TextOutput out;
        EXPECT_EQ(RunZeltmake(args, out), 1) << args[0] << " " << args[1];
        EXPECT_EQ(out.text, "Error: Cannot open output file.\r\n");
        ASSERT_TRUE(out.message);
    EXPECT_EQ(out.message->lines, std::vector<std::string>{"Error: Cannot open output file."});
        EXPECT_EQ(out.notes, notes);
        EXPECT_EQ(ReadFile(folder.source), text);
        EXPECT_EQ(FilesIn(folder.path), files);
        EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(folder.path / "soft.src")));
        EXPECT_EQ(std::filesystem::hard_link_count(folder.path / "in.src"), 2u);
    }
}

// An existing output that is no regular file is written into as it is: a
// named pipe gets the image and stays a pipe, or gets nothing from a run
// that fails after it was opened. The test holds the pipe open for reading
// without waiting, so that opening it for writing never blocks; the image
// is far smaller than what a pipe holds.
TEST(RunZeltmakeFiles, NamedPipeOutputIsWrittenIntoAsItIs)
{
    SourceFolder folder;
    const std::string pipe = folder.Name("pipe.img");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    struct Case {
        std::string source;
        int exitCode;
        std::string written;
    };
    const Case cases[] = {
        {SmallScriptHead() + "GOTO Start\r\n", 0, SmallImage()},
        {SmallScriptHead() + "GOTO Nowhere\r\n", 1, ""},
    };
    for (const Case& c : cases) {
        WriteFile(folder.source, c.source);
        const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        TextOutput out;
        EXPECT_EQ(RunZeltmake({folder.source, pipe}, out), c.exitCode);
        std::string got;
        char piece[4096];
        for (ssize_t n; (n = read(reader, piece, sizeof piece)) > 0;) got.append(piece, static_cast<std::size_t>(n));
        close(reader);
        EXPECT_EQ(got, c.written);
        EXPECT_TRUE(std::filesystem::is_fifo(std::filesystem::symlink_status(pipe)));
        EXPECT_EQ(FilesIn(folder.path), (std::vector<std::string>{"in.src", "pipe.img"}));
    }
}

// /dev/fd/N and /dev/stdout lead through /proc to a pipe that no folder
// holds: the system follows them, and the image goes into the pipe.
TEST(RunZeltmakeFiles, PipeNamedByDescriptorIsWrittenInto)
{
    if (!std::filesystem::exists("/dev/fd")) GTEST_SKIP() << "no /dev/fd here";
    SourceFolder folder;
    WriteFile(folder.source, SmallScriptHead() + "GOTO Start\r\n");
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    TextOutput out;
    EXPECT_EQ(RunZeltmake({folder.source, "/dev/fd/" + std::to_string(ends[1])}, out), 0) << out.text;
    close(ends[1]);
    std::string got;
    char piece[4096];
    for (ssize_t n; (n = read(ends[0], piece, sizeof piece)) > 0;) got.append(piece, static_cast<std::size_t>(n));
    close(ends[0]);
    EXPECT_EQ(got, SmallImage());
    EXPECT_EQ(FilesIn(folder.path), std::vector<std::string>{"in.src"});
}

// A source read from a pipe is read to its end, however the pieces come:
// here larger than the pipe holds at once, as "cat a.src | zeltmake
// /dev/stdin o.img" gives it.
TEST(RunZeltmakeFiles, SourceFromAPipeIsReadWhole)
{
    if (!std::filesystem::exists("/dev/fd")) GTEST_SKIP() << "no /dev/fd here";
    OutputFolder folder;
    std::string source = SmallScriptHead();
    while (source.size() < (1 << 17)) source += "\t; a comment to make the source longer than a pipe holds\r\n";
    source += "GOTO Start\r\n";
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // A run that stops reading early must fail the test, not leave the
    // writer blocked: once the read end is closed its write fails, with
    // the signal that would end the process ignored.
    const auto oldPipeHandler = std::signal(SIGPIPE, SIG_IGN);
    std::thread writer([&] {
        for (std::size_t at = 0; at < source.size();) {
            const ssize_t n = write(ends[1], source.data() + at, std::min<std::size_t>(source.size() - at, 1000));
            if (n <= 0) break;
            at += static_cast<std::size_t>(n);
        }
        close(ends[1]);
    });
    TextOutput out;
    const int exitCode = RunZeltmake({"/dev/fd/" + std::to_string(ends[0]), folder.Name("out.img")}, out);
    close(ends[0]);
    writer.join();
    std::signal(SIGPIPE, oldPipeHandler);
    EXPECT_EQ(exitCode, 0) << out.text;
    EXPECT_EQ(ReadFile(folder.Name("out.img")), SmallImage());
}

// The temporary file has one owner: an exception that no handler of the
// run expects still removes it.
TEST(TempFile, RemovedWhenItsOwnerGoes)
{
    SourceFolder folder;
    std::string name;
    try {
        TempFile temp = CreateFileBeside(folder.Name("out.img"));
        ASSERT_NE(temp.file, nullptr);
        name = temp.name;
        EXPECT_TRUE(std::filesystem::exists(name));
        TempFile moved = std::move(temp);
        throw 7;
    } catch (int) {
    }
    EXPECT_FALSE(name.empty());
    EXPECT_FALSE(std::filesystem::exists(name));
}

// The temporary file no longer takes its name from the output's: names of
// 251 to 255 characters, the most a name may have, are written. One of 256
// cannot be, and the run leaves nothing behind.
TEST(RunZeltmakeFiles, OutputNamesUpTo255CharactersAreWritten)
{
    SourceFolder folder;
    for (const std::size_t length : {251, 252, 255}) {
        const std::string name(length, 'n');
        TextOutput out;
        EXPECT_EQ(RunZeltmake({folder.source, folder.Name(name.c_str())}, out), 0) << length << ": " << out.text;
        EXPECT_EQ(ReadFile(folder.Name(name.c_str())), SmallImage()) << length;
        EXPECT_EQ(FilesIn(folder.path), (std::vector<std::string>{"in.src", name})) << length;
        std::filesystem::remove(folder.path / name);
    }
    // A name that cannot be made is refused where the output is made.
    const std::string tooLong(256, 'n');
    TextOutput out;
    EXPECT_EQ(RunZeltmake({folder.source, folder.Name(tooLong.c_str())}, out), 1);
    EXPECT_EQ(out.text, "Error: Cannot open output file.\r\n");
    EXPECT_EQ(FilesIn(folder.path), std::vector<std::string>{"in.src"});
}

TEST(RunZeltmakeFiles, SymbolicLinkLoopIsRefused)
{
    SourceFolder folder;
    std::filesystem::create_symlink("second", folder.path / "first");
    std::filesystem::create_symlink("first", folder.path / "second");
    TextOutput out;
    EXPECT_EQ(RunZeltmake({folder.source, folder.Name("first")}, out), 1);
    EXPECT_EQ(out.text, "Error: Cannot open output file.\r\n");
    ASSERT_EQ(out.notes.size(), 1u);
    EXPECT_EQ(out.notes[0], "cannot create \"" + folder.Name("first") + "\": " + std::strerror(ELOOP));
    EXPECT_TRUE(std::filesystem::is_symlink(folder.path / "first"));
    EXPECT_TRUE(std::filesystem::is_symlink(folder.path / "second"));
}
#endif

}  // namespace
}  // namespace zelt
