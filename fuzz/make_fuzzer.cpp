// Any bytes as a script source: the assembler must never crash, a fault it
// reports lies within its line, and every well-formed image it writes must
// survive listing and assembling again.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "image_model.hpp"
#include "round_trip.hpp"
#include "script_defs.hpp"
#include "text_output.hpp"
#include "zeltmake.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view source(reinterpret_cast<const char*>(data), size);
    zelt::TextOutput out;
    const zelt::AssemblyResult result = zelt::AssembleSource(source, out);
    // A fault's place lies within its line, which keeps at most 255 bytes.
    for (const zelt::AssemblyFault& fault : result.faults) {
        if (fault.place && fault.place->column + fault.place->length > zelt::ShortTextCapacity) {
            std::fprintf(stderr, "a fault at byte %zu, %zu long\n", fault.place->column, fault.place->length);
            std::abort();
        }
    }
    if (result.exitCode != 0) return 0;
    if (result.image.size() > zelt::MaxImageSize) {
        std::fprintf(stderr, "an image of %zu bytes was written\n", result.image.size());
        std::abort();
    }
    if (zelt::IsWellFormedImage(result.image)) {
        const std::string failure = zelt::CheckRoundTrip(result.image);
        if (!failure.empty()) {
            std::fprintf(stderr, "round trip: %s\n", failure.c_str());
            std::abort();
        }
    }
    return 0;
}
