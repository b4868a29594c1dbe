#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform.hpp"
#include "scratch_files.hpp"

namespace zelt {
namespace {

bool StartsWithA(std::string_view bytes) { return bytes.starts_with('a'); }
bool Never(std::string_view) { return false; }

// Every kind of file that a program is given, read with the limit its
// reader takes: a file is read to its end or one byte past the limit,
// whatever size it tells (a /proc file tells 0), and read on past the
// limit only where `readOn` says so of its first bytes.
TEST(ReadWholeFile, ReadsToTheEndOrOneBytePastTheLimit)
{
    OutputFolder folder;
    WriteFile(folder.Name("empty"), "");
    WriteFile(folder.Name("five"), "abcde");
    const std::string cmdline = ReadFile("/proc/self/cmdline");
    struct Case {
        std::string name;
        std::size_t limit;
        bool (*readOn)(std::string_view);
        std::string bytes;
    };
    const Case cases[] = {
        {folder.Name("empty"), 10, nullptr, ""},
        {folder.Name("five"), 5, nullptr, "abcde"},
        {folder.Name("five"), 4, nullptr, "abcde"},
        {folder.Name("five"), 2, nullptr, "abc"},
        {folder.Name("five"), 2, &StartsWithA, "abcde"},
        {folder.Name("five"), 2, &Never, "abc"},
        {folder.Name("five"), AnySize, nullptr, "abcde"},
        {"/dev/zero", 70000, nullptr, std::string(70001, '\0')},
        {"/proc/self/cmdline", AnySize, nullptr, cmdline},
        {"/proc/self/cmdline", 2, nullptr, cmdline.substr(0, 3)},
    };
    for (const Case& c : cases) {
        std::string bytes = "left from before";
        const FileRead read = ReadWholeFile(c.name, c.limit, bytes, c.readOn);
        EXPECT_TRUE(read.opened) << c.name;
        EXPECT_EQ(read.error, 0) << c.name;
        EXPECT_EQ(bytes, c.bytes) << c.name << " up to " << c.limit;
    }
    // The same for an image's store.
    std::vector<std::uint8_t> image;
    EXPECT_EQ(ReadWholeFile(folder.Name("five"), 3, image).error, 0);
    EXPECT_EQ(image, (std::vector<std::uint8_t>{'a', 'b', 'c', 'd'}));

    for (const auto& [name, error] : {std::pair{folder.Name("missing"), ENOENT}, std::pair{folder.path.string(), EISDIR}}) {
        std::string bytes;
        const FileRead read = ReadWholeFile(name, AnySize, bytes);
        EXPECT_FALSE(read.opened) << name;
        EXPECT_EQ(read.error, error) << name;
        EXPECT_EQ(bytes, "") << name;
    }
}

// A pipe tells no size and gives what it holds, in pieces: it is read to
// its end (here in writes of 1000 bytes, far past the first read), or one
// byte past the limit, where a source read on is read to its end.
TEST(ReadWholeFile, ReadsAPipeInPieces)
{
    if (!std::filesystem::exists("/dev/fd")) GTEST_SKIP() << "no /dev/fd here";
    const std::string text = "a" + std::string(300000, 'b');
    struct Case {
        std::size_t limit;
        bool (*readOn)(std::string_view);
        std::string bytes;
    };
    const Case cases[] = {
        {AnySize, nullptr, text},
        {text.size(), nullptr, text},
        {70000, &StartsWithA, text},
        {70000, &Never, text.substr(0, 70001)},
    };
    for (const Case& c : cases) {
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        std::thread writer([&] {
            for (std::size_t at = 0; at < text.size();) {
                const ssize_t n = write(ends[1], text.data() + at, std::min<std::size_t>(text.size() - at, 1000));
                if (n <= 0) break;
                at += static_cast<std::size_t>(n);
            }
            close(ends[1]);
        });
        std::string bytes;
        const FileRead read = ReadWholeFile("/dev/fd/" + std::to_string(ends[0]), c.limit, bytes, c.readOn);
        // Whatever the reader left in the pipe is taken, so that the writer ends.
        char rest[4096];
        while (::read(ends[0], rest, sizeof rest) > 0) {
        }
        writer.join();
        close(ends[0]);
        EXPECT_TRUE(read.opened);
        EXPECT_EQ(read.error, 0);
        EXPECT_EQ(bytes.size(), c.bytes.size()) << "up to " << c.limit;
        EXPECT_EQ(bytes, c.bytes) << "up to " << c.limit;
    }
}

}  // namespace
}  // namespace zelt
