#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "image_model.hpp"
#include "round_trip.hpp"
#include "script_defs.hpp"
#include "text_output.hpp"
#include "zeltdiff.hpp"

namespace zelt {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;

// An instruction line as a listing writes it, read back: its opcode by the
// long command name that starts it, and for a GOTO the label it names.
struct ListedInstruction {
    Opcode op;
    std::string target;
};

bool ReadInstruction(const std::string& line, ListedInstruction& instruction)
{
    if (line.size() < 1 + CommandFieldWidth || line[0] != '\t') return false;
    for (int op = 0; op < OpcodeCount; ++op) {
        const std::string field = "\t" + std::string(CommandNames[op][ListingNameColumn]) + std::string(NamePads[op][ListingNameColumn]);
        if (line.compare(0, field.size(), field) != 0) continue;
        instruction = {static_cast<Opcode>(op), op == GotoOpcode ? line.substr(field.size()) : ""};
        return true;
    }
    return false;
}

bool IsLabelLine(const std::string& line) { return !line.empty() && line[0] != '\t' && line.back() == ':'; }

// The listing's instruction line for every offset of its EVENTS blocks,
// and the line of every label.
struct ListingMap {
    std::map<std::size_t, std::size_t> lineAt;         // offset -> index of the line
    std::map<std::string, std::size_t> labelLine;      // label -> index of its line
};

ListingMap MapListing(const Lines& lines)
{
    ListingMap map;
    std::size_t offset = 0;
    bool inEvents = false;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const std::string& line = lines[index];
        if (line == "EVENTS:") {
            inEvents = true;
        } else if (inEvents && IsLabelLine(line)) {
            const std::string label = line.substr(0, line.size() - 1);
            map.labelLine[label] = index;
            offset = std::stoul(label.substr(label.find('_') + 1), nullptr, 16);
        } else if (ListedInstruction instruction; inEvents && ReadInstruction(line, instruction)) {
            map.lineAt.emplace(offset, index);
            offset += InstructionLength(instruction.op);
        }
    }
    return map;
}

// A GOTO line with its label replaced by the number of the instruction
// line that the label leads to, as labels that stand together name the
// same code; other lines as they are.
std::string WithTargetLine(const Lines& lines, const std::string& line)
{
    ListedInstruction instruction;
    if (!ReadInstruction(line, instruction) || instruction.op != GotoOpcode) return line;
    std::size_t index = std::find(lines.begin(), lines.end(), instruction.target + ":") - lines.begin();
    while (index < lines.size() && !ReadInstruction(lines[index], instruction)) ++index;
    return "\tGOTO to line " + std::to_string(index);
}

Lines WithTargetLines(const Lines& lines, const Lines& run)
{
    Lines result;
    for (const std::string& line : run) result.push_back(WithTargetLine(lines, line));
    return result;
}

// The lines that a source runs from one of its instruction lines on: the
// lines below it, and behind a GOTO the lines below its label line.
Lines RunOfSource(const Lines& lines, std::size_t index, std::size_t count)
{
    std::map<std::string, std::size_t> labelLine;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (IsLabelLine(lines[i])) labelLine[lines[i].substr(0, lines[i].size() - 1)] = i;
    Lines run;
    for (ListedInstruction instruction; run.size() < count && index < lines.size(); ++index) {
        if (!ReadInstruction(lines[index], instruction)) continue;
        run.push_back(lines[index]);
        if (instruction.op == GotoOpcode) index = labelLine.at(instruction.target);
    }
    return run;
}

std::size_t Successor(const Bytes& image, std::size_t offset)
{
    return image[offset] == GotoOpcode ? ReadWord(image, offset + 1) : offset + InstructionLength(image[offset]);
}

// The offsets that an event's walk meets, up to the first one met again.
std::vector<std::size_t> WalkOffsets(const Bytes& image, std::size_t start)
{
    std::vector<std::size_t> offsets;
    std::set<std::size_t> met;
    for (std::size_t offset = start; met.insert(offset).second; offset = Successor(image, offset)) offsets.push_back(offset);
    return offsets;
}

enum class EditShape { OperandChanged, Inserted, Deleted };

// One hunk of the report: its heading's places, and each side's lines as
// the listing writes them (a common GOTO that names two labels gives each
// side its own).
struct Hunk {
    std::string heading;
    std::size_t newLine = 0;  // from "new.src:N"
    std::size_t oldOffset = 0;
    Lines oldLines, newLines;
    std::size_t deleted = 0, added = 0;
};

std::vector<Hunk> HunksOfEvent(const Lines& report, const std::string& unitName, const std::string& event)
{
    std::vector<Hunk> hunks;
    bool inGroup = false;
    for (const std::string& line : report) {
        if (line.empty()) {
            inGroup = false;
        } else if (line[0] == 'U' || line[0] == '\t' || line.rfind("no longer", 0) == 0 || line.rfind("now share", 0) == 0) {
            inGroup = inGroup || line.find(unitName + ",") != std::string::npos || line.find(unitName + ":") != std::string::npos;
        } else if (line[0] == 'E' || line[0] == 'G') {
            if (inGroup && line.rfind(event + ": ", 0) == 0) {
                Hunk hunk;
                hunk.heading = line;
                const std::size_t oldAt = line.find("old.img ") + 8;
                hunk.oldOffset = std::stoul(line.substr(oldAt, 4), nullptr, 16);
                hunk.newLine = std::stoul(line.substr(line.find("new.src:") + 8));
                hunks.push_back(hunk);
            } else {
                hunks.push_back({});  // a hunk of another event, dropped below
            }
        } else if (!hunks.empty() && (line[0] == ' ' || line[0] == '-' || line[0] == '+')) {
            Hunk& hunk = hunks.back();
            const std::string text = line.substr(1);
            if (line[0] == '-') {
                hunk.oldLines.push_back(text);
                ++hunk.deleted;
            } else if (line[0] == '+') {
                hunk.newLines.push_back(text);
                ++hunk.added;
            } else if (const std::size_t bar = text.find(" | "); bar != std::string::npos) {
                hunk.oldLines.push_back(text.substr(0, bar));
                hunk.newLines.push_back(text.substr(0, 1 + CommandFieldWidth) + text.substr(bar + 3));
            } else {
                hunk.oldLines.push_back(text);
                hunk.newLines.push_back(text);
            }
        }
    }
    std::erase_if(hunks, [](const Hunk& hunk) { return hunk.heading.empty(); });
    return hunks;
}

// Each place of a report reads its side's source's name and line where it
// says, the places in the order of the report, and every name of that
// source in the report (only a heading names one) is a place.
void ExpectPlacesRead(const std::string& report, const std::vector<ReportPlace>& places, Side side,
                      const std::string& name)
{
    std::size_t named = 0;
    for (std::size_t at = report.find(name + ":"); at != std::string::npos; at = report.find(name + ":", at + 1)) ++named;
    EXPECT_EQ(places.size(), named);
    for (std::size_t at = 0; at < places.size(); ++at) {
        const ReportPlace& place = places[at];
        EXPECT_EQ(place.side, side);
        EXPECT_EQ(report.substr(place.start, place.length), name + ":" + std::to_string(place.line));
        if (at > 0) {
            EXPECT_GT(place.start, places[at - 1].start);
        }
    }
}

// For random well-formed images and one to four edits of the listing at
// instructions that one event runs, each at least eight steps of its walk
// from the next: the event's report has one hunk per edit, with as many
// deleted and added lines as the edits make; each side's lines of a hunk,
// common and changed, are what that side runs from the place its heading
// gives on (the image's offset, the edited source's line).
TEST(DiffReportProperty, EveryEditIsOneHunkAtItsPlace)
{
    std::mt19937 random(2317);
    int events = 0;
    for (int round = 0; round < 400; ++round) {
        const Bytes image = GenerateWellFormedImage(random);
        const Lines listing = SplitLines(ListingOf(image));
        const ListingMap map = MapListing(listing);
        const UnitId unit = std::uniform_int_distribution<UnitId>(0, UnitCount - 1)(random);
        const EventSlot slot = std::uniform_int_distribution<EventSlot>(0, EventCounts[unit] - 1)(random);
        const std::size_t start = ReadWord(image, ReadWord(image, 2 * static_cast<std::size_t>(unit)) + 2 * static_cast<std::size_t>(slot));
        const std::vector<std::size_t> walk = WalkOffsets(image, start);
        const std::size_t most = std::min<std::size_t>(4, walk.size() / 9);
        if (most == 0) continue;
        const std::size_t count = std::uniform_int_distribution<std::size_t>(1, most)(random);
        // Steps of the walk, eight apart at least, that are no GOTO; in the
        // global events, whose places must stay, only operands change.
        const auto editable = [&](std::size_t offset) {
            return image[offset] != GotoOpcode && (offset < image.size() - GlobalAreaSize || InstructionLength(image[offset]) > 1);
        };
        std::vector<std::size_t> steps;
        for (std::size_t step = random() % 4; step < walk.size() && steps.size() < count; step += 9 + random() % 3)
            if (editable(walk[step])) steps.push_back(step);
        if (steps.empty()) continue;

        Lines edited = listing;
        std::size_t deleted = 0, added = 0;
        // From the last line up, so that the lines above keep their numbers.
        std::vector<std::pair<std::size_t, std::size_t>> lineOfStep;
        for (std::size_t step : steps) lineOfStep.emplace_back(map.lineAt.at(walk[step]), walk[step]);
        std::sort(lineOfStep.rbegin(), lineOfStep.rend());
        for (auto [line, offset] : lineOfStep) {
            const bool inGlobals = offset >= image.size() - GlobalAreaSize;
            auto shape = static_cast<EditShape>(random() % 3);
            if (InstructionLength(image[offset]) == 1 && shape == EditShape::OperandChanged) shape = EditShape::Inserted;
            if (inGlobals) shape = EditShape::OperandChanged;
            switch (shape) {
            case EditShape::OperandChanged: {
                const std::size_t comma = edited[line].find(',');
                const std::size_t begin = 1 + CommandFieldWidth;
                const std::size_t end = comma == std::string::npos ? edited[line].size() : comma;
                const int value = std::stoi(edited[line].substr(begin, end - begin));
                edited[line].replace(begin, end - begin, std::to_string((value + 1) % 256));
                ++deleted;
                ++added;
                break;
            }
            case EditShape::Inserted:
                edited.insert(edited.begin() + static_cast<std::ptrdiff_t>(line), "\tSHOOT       ");
                ++added;
                break;
            case EditShape::Deleted:
                edited.erase(edited.begin() + static_cast<std::ptrdiff_t>(line));
                ++deleted;
                break;
            }
        }
        ++events;
        const std::string editedText = JoinLines(edited);
        TextOutput out;
        std::vector<ReportPlace> places;
        const Bytes editedBytes(editedText.begin(), editedText.end());
        const int exitCode = CompareScripts({"old.img", image}, {"new.src", editedBytes}, out, {}, &places);
        ASSERT_EQ(exitCode, ScriptsDiffer) << "round " << round << ":\n" << out.text;
        ExpectPlacesRead(out.text, places, Side::New, "new.src");
        // The source as the old side, in colour: the places past the escapes.
        TextOutput coloured;
        std::vector<ReportPlace> oldPlaces;
        CompareScripts({"old.src", editedBytes}, {"new.img", image}, coloured, {true}, &oldPlaces);
        ExpectPlacesRead(coloured.text, oldPlaces, Side::Old, "old.src");
        const std::string event = "E" + std::to_string(slot) + " " + std::string(EventNames[slot][1]);
        const std::string unitName = "U" + std::to_string(unit) + " " + std::string(UnitNames[unit]);
        const std::vector<Hunk> hunks = HunksOfEvent(SplitLines(out.text), unitName, event);
        ASSERT_EQ(hunks.size(), steps.size()) << "round " << round << ", U" << unit << " " << event << ":\n" << out.text;
        std::size_t hunkDeleted = 0, hunkAdded = 0;
        for (const Hunk& hunk : hunks) {
            hunkDeleted += hunk.deleted;
            hunkAdded += hunk.added;
            Lines oldRun;
            for (std::size_t offset = hunk.oldOffset; oldRun.size() < hunk.oldLines.size(); offset = Successor(image, offset))
                oldRun.push_back(listing[map.lineAt.at(offset)]);
            EXPECT_EQ(hunk.oldLines, oldRun) << "round " << round << ", " << hunk.heading;
            EXPECT_EQ(WithTargetLines(edited, hunk.newLines),
                      WithTargetLines(edited, RunOfSource(edited, hunk.newLine - 1, hunk.newLines.size())))
                << "round " << round << ", " << hunk.heading;
        }
        EXPECT_EQ(hunkDeleted, deleted) << "round " << round << ":\n" << out.text;
        EXPECT_EQ(hunkAdded, added) << "round " << round << ":\n" << out.text;
        if (HasFailure()) return;
    }
    EXPECT_GT(events, 200);
}

}  // namespace
}  // namespace zelt
