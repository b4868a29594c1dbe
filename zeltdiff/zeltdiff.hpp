#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "script_compare.hpp"
#include "text_output.hpp"

namespace zelt {

// One side of a comparison as it was read: a script image, or a script
// source, which is assembled in memory.
struct ScriptInput {
    std::string name;  // shown where this side is the trouble
    std::vector<std::uint8_t> bytes;
    bool emptyScript = false;  // no script at all, as git's side of an added or deleted file
};

// The image that a side says: the side's own bytes, or its source
// assembled in memory, and that image as one that lists. None when the
// source does not assemble or the image does not list; the message is
// written.
struct SideImage {
    std::vector<std::uint8_t> assembled;  // kept here for a source side
    std::optional<ListedImage> listed;
    SideView view;  // where the side's file says its code, once a report needs it
};

// How every tool that compares reads a side: the file, no further than
// the program that reads its kind of file would (none when it cannot be
// read, with zeltlist's message), and the image it says, with what a
// listing of it could not carry in `out.warnings`.
std::optional<ScriptInput> ReadSide(const std::string& name, TextOutput& out);
void ImageOfSide(const ScriptInput& input, SideImage& side, TextOutput& out);

// Exit codes, as those of diff and cmp.
inline constexpr int ScriptsSame = 0;
inline constexpr int ScriptsDiffer = 1;
inline constexpr int CompareTrouble = 2;

// Compares two scripts by what they make the units do. The report, or the
// message that stops the comparison, goes to `out`; what a listing of
// either side could not carry goes to `out.warnings`; where the report
// names a line of a source side goes to `places`, when given. Gives the
// exit code.
int CompareScripts(const ScriptInput& oldScript, const ScriptInput& newScript, TextOutput& out,
                   const ReportStyle& style = {}, std::vector<ReportPlace>* places = nullptr);

// Whether two images that list make the units do the same, as
// CompareScripts finds it, without a report.
bool ScriptsSayTheSame(ListedImage oldImage, ListedImage newImage);

// One run of the comparer: `args` are the words after the program's name.
int RunZeltdiff(const std::vector<std::string>& args, TextOutput& out);

}  // namespace zelt
