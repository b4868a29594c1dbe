// Any bytes as three scripts, cut where the first two bytes say: the
// merger must never crash, and a merge in which ours is the base must be
// clean or trouble, never a conflict, and say what theirs says.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "text_output.hpp"
#include "zeltdiff.hpp"
#include "zeltmerge.hpp"

namespace {

void Require(bool holds, const char* what)
{
    if (holds) return;
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

zelt::ScriptInput SideOf(const char* name, const std::uint8_t* from, const std::uint8_t* to)
{
    return {name, std::vector<std::uint8_t>(from, to)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) return -1;
    const std::size_t ours = 2 + (size - 2) * data[0] / 255;
    const std::size_t theirs = ours + (size - ours) * data[1] / 255;
    const zelt::ScriptInput base = SideOf("base", data + 2, data + ours);
    const zelt::ScriptInput changed = SideOf("theirs", data + theirs, data + size);
    zelt::TextOutput out;
    zelt::MergeSides({base, SideOf("ours", data + ours, data + theirs), changed}, 7, out);

    zelt::TextOutput alone;
    const zelt::MergeOutcome merged = zelt::MergeSides({base, base, changed}, 7, alone);
    Require(merged.exitCode != zelt::MergedWithConflicts, "a merge with ours as the base has a conflict");
    if (merged.exitCode == zelt::MergedClean) {
        zelt::TextOutput compared;
        const int same = zelt::CompareScripts(changed, {"merged", merged.image}, compared);
        Require(same == zelt::ScriptsSame, "a merge with ours as the base does not say what theirs says");
    }
    return 0;
}
