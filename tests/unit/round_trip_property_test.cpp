#include <gtest/gtest.h>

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
