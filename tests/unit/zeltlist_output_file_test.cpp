/*
 * Runs zeltlist in process through RunZeltlist and checks where its results end up: in the file
 * named by -o, or in the text and notes of a TextOutput. The expected listing comes from ListImage
 * on the same bytes, so these tests compare the ways out and not the wording of a listing. Each
 * test works in a folder of its own that starts with one well-formed image.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "command_line.hpp"
#include "image_model.hpp"
#include "scratch_files.hpp"
#include "text_output.hpp"
#include "zeltlist.hpp"

namespace zelt {
namespace {

// No file is set in this TextOutput, so the whole listing can be taken from its text. The check is
// an EXPECT because ASSERT macros cannot be used in a function that returns a value.
std::string ListingOf(const std::vector<std::uint8_t>& image)
{
    TextOutput out;
    EXPECT_EQ(ListImage(image, out), 0);
    return out.text;
}

// The members build on each other in the order they are declared: the base gives Name its folder,
// and the constructor body needs both image and bytes. The fixed seed starts each run from the
// same random state.
struct ImageFolder : OutputFolder {
    std::vector<std::uint8_t> bytes = [] {
        std::mt19937 random(278);
        return GenerateWellFormedImage(random);
    }();
    std::string image = Name("in.img");
    std::string source = Name("out.src");
    ImageFolder() { WriteFile(image, std::string(bytes.begin(), bytes.end())); }
};

// -o writes what standard output would get, in either place of the
// command line, and standard output stays empty.
TEST(ZeltlistOutputFile, TakesTheListingInPlaceOfStandardOutput)
{
    ImageFolder folder;
    const std::vector<std::vector<std::string>> commandLines = {
        {folder.image, "-o", folder.source},
        {folder.image, "--output", folder.source},
        {"-o", folder.source, folder.image},
    };
    for (const std::vector<std::string>& args : commandLines) {
        // Old content shows that the listing replaces the file: appending to it, or writing
        // nothing, would fail the comparison below.
        WriteFile(folder.source, "an older listing");
        TextOutput out;
        EXPECT_EQ(RunZeltlist(args, out), 0) << args[1];
        EXPECT_EQ(out.text, "");
        EXPECT_EQ(ReadFile(folder.source), ListingOf(folder.bytes));
    }
}

// A run that fails leaves the file as it was and says why on standard
// output, as it would without the file.
TEST(ZeltlistOutputFile, FailedRunLeavesTheFileAsItWas)
{
    ImageFolder folder;
    struct Case {
        std::vector<std::string> args;
        std::string text;
        std::vector<std::string> notes;
    };
    // A unit table takes 139 entries of 2 bytes, 278 in all; 100 bytes end after entry 49.
    const std::string damaged = folder.Name("damaged.img");
    WriteFile(damaged, std::string(100, 'A'));
    const Case cases[] = {
        {{damaged, "-o", folder.source},
         "Error reading input file.\r\n",
         {"\"" + damaged + "\" is no script image: its 100 bytes end inside the unit table, which takes the first 278"}},
        {{folder.image, "-o", folder.image}, "Error: Cannot open output file.\r\n", {"the output file is the image file"}},
        {{folder.image, "-o", folder.Name("missing/out.src")},
         "Error: Cannot open output file.\r\n",
         {"cannot create \"" + folder.Name("missing/out.src") + "\": No such file or directory"}},
    };
    for (const Case& c : cases) {
        WriteFile(folder.source, "an older listing");
        TextOutput out;
        EXPECT_EQ(RunZeltlist(c.args, out), 1) << c.args[2];
        EXPECT_EQ(out.text, c.text);
        EXPECT_EQ(out.notes, c.notes);
        EXPECT_EQ(ReadFile(folder.source), "an older listing");
        // This matters most where the image is also the output: opening it for writing too early
        // would empty it.
        EXPECT_EQ(ReadFile(folder.image), std::string(folder.bytes.begin(), folder.bytes.end()));
    }
}

#ifndef _WIN32
// The listing is replaced as zeltmake replaces an image: the file keeps
// its permission bits, and a link keeps leading to it.
TEST(ZeltlistOutputFile, ReplacedFileKeepsItsModeAndLink)
{
    ImageFolder folder;
    WriteFile(folder.source, "an older listing");
    // A mode that a new file would not get by chance: the usual umask of 022 leaves 0644.
    ASSERT_EQ(chmod(folder.source.c_str(), 0640), 0);
    std::filesystem::create_symlink("out.src", folder.path / "link.src");
    TextOutput out;
    EXPECT_EQ(RunZeltlist({folder.image, "-o", folder.Name("link.src")}, out), 0);
    // Renaming a new file over the link's own name would leave a regular file here.
    EXPECT_TRUE(std::filesystem::is_symlink(folder.path / "link.src"));
    EXPECT_EQ(ReadFile(folder.source), ListingOf(folder.bytes));
    struct stat status {};
    ASSERT_EQ(stat(folder.source.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}

// /dev/full can be opened but refuses each write, so the run gets past opening its output and
// fails later, with the other message.
TEST(ZeltlistOutputFile, FullDeviceIsAWriteError)
{
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    ImageFolder folder;
    TextOutput out;
    EXPECT_EQ(RunZeltlist({folder.image, "-o", "/dev/full"}, out), 1);
    EXPECT_EQ(out.text, "Error writing output file.\r\n");
    EXPECT_EQ(out.notes, std::vector<std::string>{"cannot write \"/dev/full\": No space left on device"});
}
#endif

}  // namespace
}  // namespace zelt
