#include "edit_script.hpp"

#include <algorithm>
#include <optional>

namespace zelt {

namespace {

// A step's index; a walk has at most as many steps as an image has bytes.
std::uint32_t Index(std::size_t step) { return static_cast<std::uint32_t>(step); }

struct Runs {
    std::span<const std::uint32_t> old;
    std::span<const std::uint32_t> now;
};

// True when the runs agree from `i` and `j` on for AlikeSteps steps, or
// up to where both end together.
bool RunAlike(const Runs& runs, std::size_t i, std::size_t j)
{
    for (std::size_t step = 0; step < AlikeSteps; ++step, ++i, ++j) {
        const bool oldEnds = i == runs.old.size();
        const bool newEnds = j == runs.now.size();
        if (oldEnds || newEnds) return oldEnds && newEnds;
        if (runs.old[i] != runs.now[j]) return false;
    }
    return true;
}

// How many steps of each side lie between the place where the runs part
// and the nearest place where they run alike again, nearest by the sum of
// both; all of the look-ahead when no such place lies within it.
struct Gap {
    std::size_t old;
    std::size_t now;
};

// How many steps the runs agree from `i` and `j` on, up to the look-ahead.
std::size_t AgreeingSteps(const Runs& runs, std::size_t i, std::size_t j)
{
    std::size_t steps = 0;
    while (steps < LookAheadSteps && i + steps < runs.old.size() && j + steps < runs.now.size() &&
           runs.old[i + steps] == runs.now[j + steps])
        ++steps;
    return steps;
}

// Of the places at the least distance, the one where the runs agree
// longest: in code that repeats itself, the others would only part again.
Gap NearestAlike(const Runs& runs, std::size_t i, std::size_t j)
{
    const std::size_t oldLeft = std::min(LookAheadSteps, runs.old.size() - i);
    const std::size_t newLeft = std::min(LookAheadSteps, runs.now.size() - j);
    for (std::size_t sum = 1; sum <= oldLeft + newLeft; ++sum) {
        std::optional<Gap> best;
        std::size_t bestAgreeing = 0;
        for (std::size_t a = sum > newLeft ? sum - newLeft : 0; a <= std::min(sum, oldLeft); ++a) {
            if (!RunAlike(runs, i + a, j + sum - a)) continue;
            const std::size_t agreeing = AgreeingSteps(runs, i + a, j + sum - a);
            if (!best || agreeing > bestAgreeing) {
                best = Gap{a, sum - a};
                bestAgreeing = agreeing;
            }
        }
        if (best) return *best;
    }
    return {oldLeft, newLeft};
}

// A minimal script for the gap from `i` and `j` on: the longest common
// subsequence, from a table of the lengths for every pair of suffixes;
// deletions come before additions where both would do.
void AppendGapScript(const Runs& runs, std::size_t i, std::size_t j, Gap gap, std::vector<Edit>& script)
{
    const std::size_t width = gap.now + 1;
    std::vector<std::uint16_t> common((gap.old + 1) * width, 0);
    auto at = [&](std::size_t a, std::size_t b) -> std::uint16_t& { return common[a * width + b]; };
    for (std::size_t a = gap.old; a-- > 0;)
        for (std::size_t b = gap.now; b-- > 0;)
            at(a, b) = runs.old[i + a] == runs.now[j + b] ? static_cast<std::uint16_t>(at(a + 1, b + 1) + 1)
                                                          : std::max(at(a + 1, b), at(a, b + 1));
    std::size_t a = 0, b = 0;
    while (a < gap.old || b < gap.now) {
        if (a < gap.old && b < gap.now && runs.old[i + a] == runs.now[j + b] && at(a, b) == at(a + 1, b + 1) + 1) {
            script.push_back({EditKind::Common, Index(i + a++), Index(j + b++)});
        } else if (a < gap.old && (b == gap.now || at(a + 1, b) >= at(a, b + 1))) {
            script.push_back({EditKind::Deleted, Index(i + a++), Index(j + b)});
        } else {
            script.push_back({EditKind::Added, Index(i + a), Index(j + b++)});
        }
    }
}

}  // namespace

void FindEditScript(std::span<const std::uint32_t> old, std::span<const std::uint32_t> now, std::vector<Edit>& script)
{
    const Runs runs{old, now};
    script.clear();
    std::size_t i = 0, j = 0;
    while (i < old.size() || j < now.size()) {
        if (i < old.size() && j < now.size() && old[i] == now[j]) {
            script.push_back({EditKind::Common, Index(i++), Index(j++)});
            continue;
        }
        const Gap gap = NearestAlike(runs, i, j);
        AppendGapScript(runs, i, j, gap, script);
        i += gap.old;
        j += gap.now;
    }
}

}  // namespace zelt
