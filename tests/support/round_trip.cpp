/*
 * Lists an image, assembles the listing and repeats both steps on the result, to check that
 * nothing is lost on the way. The first pass is compared by meaning, since offsets may differ; the
 * second must give the same bytes and text. An empty string means success from the check, but
 * failure from the listing helper.
 */
#include "round_trip.hpp"

#include <algorithm>

#include "image_model.hpp"
#include "text_output.hpp"
#include "zeltlist.hpp"
#include "zeltmake.hpp"

namespace zelt {

std::string ListingOf(const std::vector<std::uint8_t>& image)
{
    TextOutput out;
    return ListImage(image, out) == 0 ? out.text : std::string();
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        // Without a final line break, find gives npos, which min cuts to the text's size, and
        // start then passes the end. So "a\r\nb" and "a\r\nb\r\n" both give two lines.
        const std::size_t end = std::min(text.find("\r\n", start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

namespace {

// The image a source assembles into; on failure, the messages instead.
bool Assembled(const std::string& source, std::vector<std::uint8_t>& image, std::string& messages)
{
    TextOutput out;
    AssemblyResult result = AssembleSource(source, out);
    image = std::move(result.image);
    messages = out.text;
    return result.exitCode == 0;
}

}  // namespace

std::string CheckRoundTrip(const std::vector<std::uint8_t>& image)
{
    const std::string first = ListingOf(image);
    if (first.empty()) return "the image does not list";
    std::vector<std::uint8_t> second, third;
    std::string messages;
    if (!Assembled(first, second, messages)) return "its listing does not assemble: " + messages;
    if (DescribeImage(second) != DescribeImage(image)) return "the assembled image says something else";
    const std::string secondListing = ListingOf(second);
    if (secondListing.empty()) return "the assembled image does not list";
    if (!Assembled(secondListing, third, messages)) return "the second listing does not assemble: " + messages;
    // Bytes can be compared here because the assembler laid out both images.
    if (third != second) return "assembling the second listing changes the bytes";
    if (ListingOf(third) != secondListing) return "listing the third image changes the text";
    return {};
}

}  // namespace zelt
