#include "framing.hpp"

#include <algorithm>
#include <charconv>

namespace zelt {

namespace {

constexpr std::string_view LengthHeader = "content-length:";

// Longer header lines are passed over a piece at a time.
constexpr std::size_t HeaderLineRoom = 1024;

std::optional<std::string> ReadHeaderLine(std::FILE* input)
{
    std::string line;
    for (int c = std::fgetc(input); c != EOF; c = std::fgetc(input)) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return line;
        }
        if (line.size() < HeaderLineRoom) line += static_cast<char>(c);
    }
    return std::nullopt;
}

bool StartsWithNoCase(std::string_view text, std::string_view start)
{
    if (text.size() < start.size()) return false;
    for (std::size_t at = 0; at < start.size(); ++at) {
        char c = text[at];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != start[at]) return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> ReadFramedMessage(std::FILE* input)
{
    std::size_t length = 0;
    for (;;) {
        const std::optional<std::string> line = ReadHeaderLine(input);
        if (!line) return std::nullopt;
        if (line->empty()) break;
        if (!StartsWithNoCase(*line, LengthHeader)) continue;
        std::string_view value = std::string_view(*line).substr(LengthHeader.size());
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        length = 0;
        std::from_chars(value.data(), value.data() + value.size(), length);
    }
    // Read in pieces, so a length that the input never fills costs no
    // more memory than the input brings.
    std::string content;
    constexpr std::size_t Piece = 1 << 16;
    while (content.size() < length) {
        const std::size_t want = std::min(Piece, length - content.size());
        const std::size_t had = content.size();
        content.resize(had + want);
        const std::size_t got = std::fread(content.data() + had, 1, want, input);
        content.resize(had + got);
        if (got < want) return std::nullopt;
    }
    return content;
}

namespace {

std::string HeaderOf(std::string_view content)
{
    return "Content-Length: " + std::to_string(content.size()) + "\r\n\r\n";
}

}  // namespace

std::string FramedMessage(std::string_view content) { return HeaderOf(content) + std::string(content); }

// The header and the content are written one after the other: a large
// answer is not copied behind its header first.
bool WriteFramedMessage(std::FILE* output, std::string_view content)
{
    const std::string header = HeaderOf(content);
    return std::fwrite(header.data(), 1, header.size(), output) == header.size() &&
           std::fwrite(content.data(), 1, content.size(), output) == content.size() && std::fflush(output) == 0;
}

}  // namespace zelt
