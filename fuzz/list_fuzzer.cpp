// Any bytes as a script image: the lister must never crash, and a
// well-formed image must survive listing and assembling unchanged in what
// it says.
#include <cstdio>
#include <cstdlib>

#include "image_model.hpp"
#include "round_trip.hpp"
#include "script_defs.hpp"
#include "text_output.hpp"
#include "zeltlist.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > zelt::MaxImageSize) return -1;  // refused before anything is read
    const std::vector<std::uint8_t> image(data, data + size);
    zelt::TextOutput out;
    zelt::ListImage(image, out);
    if (zelt::IsWellFormedImage(image)) {
        const std::string failure = zelt::CheckRoundTrip(image);
        if (!failure.empty()) {
            std::fprintf(stderr, "round trip: %s\n", failure.c_str());
            std::abort();
        }
    }
    return 0;
}
