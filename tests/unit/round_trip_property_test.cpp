#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "image_model.hpp"
#include "round_trip.hpp"
#include "text_output.hpp"
#include "zeltmake.hpp"

namespace zelt {
namespace {

TEST(RoundTrip, RandomWellFormedImagesSayTheSameAfterListingAndAssembling)
{
    std::mt19937 random(20261222);
    for (int round = 0; round < 3000; ++round) {
        const std::vector<std::uint8_t> image = GenerateWellFormedImage(random);
        ASSERT_TRUE(IsWellFormedImage(image)) << "round " << round;
        const std::string failure = CheckRoundTrip(image);
        ASSERT_EQ(failure, "") << "round " << round;
        // The listing puts the blocks of the global events last, so its
        // image has them at their places: no warning.
        TextOutput out;
        ASSERT_EQ(AssembleSource(ListingOf(image), out).exitCode, 0) << "round " << round;
        ASSERT_EQ(out.warnings, std::vector<std::string>{}) << "round " << round;
    }
}

// The listing of a random image with a few GOTOs pointed at labels of any
// kind (a program's too): what zeltmake assembles without a warning lists
// again, and every warning stands on a GOTO that was pointed elsewhere.
TEST(RoundTrip, SourcesWithoutAStrayJumpWarningListBack)
{
    std::mt19937 random(20270104);
    int quiet = 0, warned = 0;
    for (int round = 0; round < 1500; ++round) {
        const std::string listing = ListingOf(GenerateWellFormedImage(random));
        std::vector<std::string> lines;
        for (std::size_t start = 0, end; (end = listing.find("\r\n", start)) != std::string::npos; start = end + 2)
            lines.push_back(listing.substr(start, end - start));
        std::vector<std::size_t> jumps;
        std::vector<std::string> labels;
        for (std::size_t at = 0; at < lines.size(); ++at) {
            if (lines[at].starts_with("\tGOTO")) jumps.push_back(at);
            if (!lines[at].empty() && lines[at].back() == ':' && lines[at].find('_') != std::string::npos)
                labels.push_back(lines[at].substr(0, lines[at].size() - 1));
        }
        ASSERT_FALSE(jumps.empty() || labels.empty()) << "round " << round;
        std::vector<std::uint64_t> changed;  // line numbers, from 1
        for (int i = 0; i < 2; ++i) {
            const std::size_t at = jumps[random() % jumps.size()];
            lines[at] = "\tGOTO        " + labels[random() % labels.size()];
            changed.push_back(at + 1);
        }
        std::string source;
        for (const std::string& line : lines) source += line + "\r\n";

        TextOutput out;
        const AssemblyResult result = AssembleSource(source, out);
        ASSERT_EQ(result.exitCode, 0) << "round " << round;
        bool anyWarning = false;
        for (const AssemblyFault& warning : result.faults) {
            if (warning.kind != FaultKind::Warning) continue;
            anyWarning = true;
            ASSERT_TRUE(warning.place) << "round " << round << ": " << warning.message;
            EXPECT_TRUE(std::find(changed.begin(), changed.end(), warning.place->line) != changed.end())
                << "round " << round << ": " << warning.message;
        }
        if (anyWarning) {
            ++warned;
            continue;
        }
        ++quiet;
        EXPECT_NE(ListingOf(result.image), "") << "round " << round << ":\n" << source;
    }
    // Both kinds of source must be seen.
    EXPECT_GT(quiet, 100);
    EXPECT_GT(warned, 100);
}

TEST(ImageModel, DamagedImagesAreNotWellFormed)
{
    std::mt19937 random(7);
    std::vector<std::uint8_t> image = GenerateWellFormedImage(random);
    std::vector<std::uint8_t> cut(image.begin(), image.end() - 1);
    EXPECT_FALSE(IsWellFormedImage(cut));  // the last GOTO loses a byte
    std::vector<std::uint8_t> tail = image;
    tail.push_back(0);  // a byte after the last GOTO that no run reaches
    EXPECT_FALSE(IsWellFormedImage(tail));
}

}  // namespace
}  // namespace zelt
