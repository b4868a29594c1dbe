// Any bytes as two scripts, cut where the first byte says: the comparer
// must never crash, a script that can be read says the same as itself,
// and a well-formed image says the same as its listing.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "image_model.hpp"
#include "round_trip.hpp"
#include "text_output.hpp"
#include "zeltdiff.hpp"

namespace {

void Require(bool holds, const char* what)
{
    if (holds) return;
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

zelt::ScriptInput SideOf(const std::uint8_t* data, std::size_t size)
{
    return {"side", std::vector<std::uint8_t>(data, data + size)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return -1;
    const std::size_t cut = 1 + (size - 1) * data[0] / 255;
    const zelt::ScriptInput first = SideOf(data + 1, cut - 1);
    const zelt::ScriptInput second = SideOf(data + cut, size - cut);
    zelt::TextOutput out;
    zelt::CompareScripts(first, second, out);

    zelt::TextOutput itself;
    const int same = zelt::CompareScripts(first, first, itself);
    Require(same == zelt::ScriptsSame || same == zelt::CompareTrouble, "a script differs from itself");
    if (zelt::IsWellFormedImage(first.bytes)) {
        const std::string listing = zelt::ListingOf(first.bytes);
        zelt::TextOutput listed;
        const int result = zelt::CompareScripts(first, {"listing", {listing.begin(), listing.end()}}, listed);
        Require(result == zelt::ScriptsSame, "a well-formed image differs from its listing");
    }
    return 0;
}
