// Random listings from the image generator, each with one fault put in:
// the service's first error is zeltmake's message at zeltmake's line, and
// formatting never changes what a text assembles to.
#include <gtest/gtest.h>

#include <random>

#include "image_model.hpp"
#include "language_fixture.hpp"
#include "round_trip.hpp"
#include "text_output.hpp"
#include "zeltmake.hpp"

namespace zelt {
namespace {

// Lines of the listing by what they are, as zeltlist writes them.
struct ListingLines {
    // Entries are indexes into the vector that was classified, so erasing a line there makes the
    // later ones stale. The GOTO lines are kept apart in jumps and do not count as withOperands.
    std::vector<std::size_t> units, events, labels, withOperands, jumps;
};

ListingLines Classify(const std::vector<std::string>& lines)
{
    ListingLines kinds;
    // Lines under PROGRAMS can end in a colon too, so a line counts as a label only once EVENTS:
    // has been passed.
    bool inEvents = false;
    for (std::size_t at = 0; at < lines.size(); ++at) {
        const std::string& line = lines[at];
        if (line == "EVENTS:") inEvents = true;
        if (line.starts_with("\tU")) kinds.units.push_back(at);
        if (line.starts_with("\tE")) kinds.events.push_back(at);
        if (!inEvents || line.empty() || line == "EVENTS:" || line.starts_with(";")) continue;
        // GOTO is taken out before the length is tested. A line no longer than its tab and the
        // command field has no operand to spoil and is put in none of these three lists.
        if (line.back() == ':') kinds.labels.push_back(at);
        else if (line.starts_with("\tGOTO")) kinds.jumps.push_back(at);
        else if (line.size() > 1 + CommandFieldWidth) kinds.withOperands.push_back(at);
    }
    return kinds;
}

// The list must not be empty: size() - 1 would wrap round to the largest size_t and the index
// would lie far outside it.
std::size_t Pick(std::mt19937& random, const std::vector<std::size_t>& from)
{
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
}

// One fault of a kind chosen at random; gives what was done.
std::string InjectFault(std::mt19937& random, std::vector<std::string>& lines)
{
    // The indexes hold for a single change, and a case returns as soon as it has made one.
    const ListingLines kinds = Classify(lines);
    switch (std::uniform_int_distribution<int>(0, 5)(random)) {
    case 0:
        if (!kinds.withOperands.empty()) {
            std::string& line = lines[Pick(random, kinds.withOperands)];
            // Cutting behind the tab and the command field leaves the command as it was, so the
            // fault lies in the operand.
            line = line.substr(0, 1 + CommandFieldWidth) + "300";
            return "a bad operand";
        }
        // With no operand to spoil, the round still gets a fault: the missing label of case 1.
        [[fallthrough]];
    case 1: lines[Pick(random, kinds.jumps)] = "\tGOTO        Nowhere"; return "a missing label";
    case 2: lines[Pick(random, kinds.jumps)] = "\tBOGUS"; return "an unknown command";
    case 3: lines[Pick(random, kinds.labels)] = "Broken Label:"; return "a broken label line";
    case 4: lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(Pick(random, kinds.units))); return "a missing unit line";
    default: lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(Pick(random, kinds.events))); return "a missing event line";
    }
}

// zeltmake's message as it prints it, its notes on the lines behind it,
// and the line it names (0: none).
std::pair<std::string, std::uint64_t> ZeltmakeError(const std::string& source)
{
    TextOutput out;
    EXPECT_NE(AssembleSource(source, out).exitCode, 0);
    std::string text = out.text;
    std::uint64_t line = 0;
    if (const std::size_t at = text.find("\r\nat line "); at != std::string::npos) {
        line = std::stoull(text.substr(at + 10));
        text.resize(at);
    }
    while (text.ends_with("\r\n")) text.resize(text.size() - 2);
    for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.replace(at, 2, "\n");
    for (const std::string& note : out.notes) text += "\n" + note;
    return {text, line};
}

// Blanks and case as a person might type them: what zeltmake reads stays.
std::string Untidy(std::mt19937& random, std::vector<std::string> lines)
{
    for (std::string& line : lines) {
        if (random() % 2 == 0 && line.starts_with("\t")) line.replace(0, 1, std::string(1 + random() % 3, ' '));
        // A line with a colon keeps its case, which spares section headers and label lines; a
        // command line may turn to lower case together with the label it names.
        if (random() % 3 == 0)
            for (char& c : line)
                if (c >= 'A' && c <= 'Z' && line.find(':') == std::string::npos) c = static_cast<char>(c - 'A' + 'a');
        if (random() % 4 == 0) line += "  ; note";
    }
    return JoinLines(lines);
}

std::vector<std::uint8_t> ImageOf(const std::string& source)
{
    // Exit code and message are not passed on, so a caller has the image alone to tell a failure
    // by.
    TextOutput out;
    return AssembleSource(source, out).image;
}

TEST(LanguageProperty, TheFirstErrorIsZeltmakesAndFormattingKeepsTheImage)
{
    // The fixed seed repeats the same rounds from run to run, so the round number in a failure is
    // enough to find it again.
    std::mt19937 random(20270101);
    for (int round = 0; round < 400; ++round) {
        const std::vector<std::uint8_t> image = GenerateWellFormedImage(random);
        const std::string listing = ListingOf(image);
        std::vector<std::string> lines = SplitLines(listing);

        // Untidy works on a copy: the lines that get the fault below are still the tidy ones.
        const std::string untidy = Untidy(random, lines);
        const std::vector<std::uint8_t> assembled = ImageOf(untidy);
        // Without this check, two failed assemblies with empty images would count as equal below.
        ASSERT_FALSE(assembled.empty()) << "round " << round;
        const SourceModel tidy = AnalyzeSource(untidy);
        ASSERT_EQ(ImageOf(WithEdits(tidy, FormatSource(tidy))), assembled) << "round " << round;

        const std::string fault = InjectFault(random, lines);
        const std::string faulty = JoinLines(lines);
        const auto [message, lineNumber] = ZeltmakeError(faulty);
        const SourceModel model = AnalyzeSource(faulty);
        ASSERT_FALSE(model.diagnostics.empty()) << "round " << round << ": " << fault;
        // A diagnostic of another severity may stand before the first error, so the list is
        // searched by severity.
        const auto first = std::find_if(model.diagnostics.begin(), model.diagnostics.end(),
                                        [](const Diagnostic& d) { return d.severity == Severity::Error; });
        ASSERT_NE(first, model.diagnostics.end()) << "round " << round << ": " << fault;
        EXPECT_EQ(first->message, message) << "round " << round << ": " << fault;
        if (lineNumber > 0) {
            EXPECT_EQ(first->range.start.line + 1, lineNumber) << "round " << round << ": " << fault;
        }
    }
}

}  // namespace
}  // namespace zelt
