#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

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

struct OutputFolder {
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("zeltmake_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                  "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    OutputFolder() { std::filesystem::create_directories(path); }
    ~OutputFolder() { std::filesystem::remove_all(path); }
    std::string Name(const char* file) const { return (path / file).string(); }
};

void WriteFile(const std::string& name, const std::string& bytes)
{
    std::ofstream(name, std::ios::binary) << bytes;
}

std::string ReadFile(const std::string& name)
{
    std::ifstream file(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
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

}  // namespace
}  // namespace zelt
