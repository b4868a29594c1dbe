#include "framing.hpp"

#include <algorithm>
#include <charconv>

namespace zelt {

namespace {

constexpr std::string_view LengthHeader = "content-length:";

// Longer header lines are passed over a piece at a time; one that was cut
// is at most one byte longer than this.
constexpr std::size_t HeaderLineRoom = 1024;

// The content is read and passed over in pieces, so a length that the
// input never fills costs no more memory than the input brings.
constexpr std::size_t Piece = 1 << 16;

char Lower(int c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); }

// The rest of the line, without its line end; none at the end of the input.
std::optional<std::string> ReadHeaderLine(std::FILE* input)
{
    std::string line;
    for (int c = std::fgetc(input); c != EOF; c = std::fgetc(input)) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return line;
        }
        if (line.size() <= HeaderLineRoom) line += static_cast<char>(c);
    }
    return std::nullopt;
}

bool StartsWithNoCase(std::string_view text, std::string_view start)
{
    if (text.size() < start.size()) return false;
    for (std::size_t at = 0; at < start.size(); ++at)
        if (Lower(static_cast<unsigned char>(text[at])) != start[at]) return false;
    return true;
}

// Reads on to just behind the next "Content-Length:", in any case and
// wherever it stands; false at the end of the input. The name holds its
// first letter once, so a partial match that fails starts again there.
bool SkipToLengthHeader(std::FILE* input)
{
    std::size_t matched = 0;
    for (int c = std::fgetc(input); c != EOF; c = std::fgetc(input)) {
        const char lower = Lower(c);
        matched = lower == LengthHeader[matched] ? matched + 1 : lower == LengthHeader[0] ? 1 : 0;
        if (matched == LengthHeader.size()) return true;
    }
    return false;
}

std::string_view WithoutBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// What the header lines said so far.
struct Header {
    std::optional<std::size_t> length;
    bool lengthUnknown = false;  // a length was given that cannot be read, or two that differ
    std::string fault;
};

// The value of a Content-Length line; `cut` when the line was longer than
// the room for it, so its digits are not all there.
void ReadLengthField(Header& header, std::string_view field, bool cut)
{
    const std::string_view value = WithoutBlanks(field);
    std::size_t length = 0;
    const bool digits = !value.empty() && std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits || cut || std::from_chars(value.data(), value.data() + value.size(), length).ec != std::errc()) {
        header.lengthUnknown = true;
        if (header.fault.empty())
            header.fault = "the Content-Length is not a number of bytes: \"" + std::string(value.substr(0, 40)) + "\"";
        return;
    }
    if (header.length || header.lengthUnknown) {
        header.lengthUnknown |= header.length != length;
        header.fault = "the header has a second Content-Length";
        return;
    }
    header.length = length;
}

// Passes over `length` bytes, or to the end of the input.
void SkipContent(std::FILE* input, std::size_t length)
{
    std::string piece(Piece, '\0');
    while (length > 0) {
        const std::size_t want = std::min(Piece, length);
        if (std::fread(piece.data(), 1, want, input) < want) return;
        length -= want;
    }
}

// The room is taken once, for a length no more than the largest that is
// read: the system backs only what the input fills, and the text does not
// move while it grows.
std::optional<std::string> ReadContent(std::FILE* input, std::size_t length)
{
    std::string content;
    content.reserve(length);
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

// The header's fields up to the blank line behind them, or none at the
// end of the input. Behind a refused frame whose length is not known, the
// header starts behind the next "Content-Length:" there is.
std::optional<Header> ReadHeader(FrameReader& reader)
{
    Header header;
    bool fieldsSeen = false;
    if (reader.resynchronize) {
        reader.resynchronize = false;
        if (!SkipToLengthHeader(reader.input)) return std::nullopt;
        const std::optional<std::string> rest = ReadHeaderLine(reader.input);
        if (!rest) return std::nullopt;
        ReadLengthField(header, *rest, rest->size() > HeaderLineRoom);
        fieldsSeen = true;
    }
    for (;;) {
        const std::optional<std::string> line = ReadHeaderLine(reader.input);
        if (!line) return std::nullopt;
        if (line->empty() && fieldsSeen) return header;
        if (line->empty()) continue;  // a blank line between two frames
        fieldsSeen = true;
        if (StartsWithNoCase(*line, LengthHeader))
            ReadLengthField(header, std::string_view(*line).substr(LengthHeader.size()), line->size() > HeaderLineRoom);
    }
}

}  // namespace

std::optional<Frame> ReadFrame(FrameReader& reader, std::size_t largest)
{
    std::optional<Header> header = ReadHeader(reader);
    if (!header) return std::nullopt;
    const bool lengthKnown = header->length && !header->lengthUnknown;
    if (!header->length && !header->lengthUnknown) header->fault = "the header has no Content-Length";
    if (lengthKnown && *header->length > largest && header->fault.empty())
        header->fault = "the message is larger than the server reads (" + std::to_string(largest >> 20) + " MB)";
    if (header->fault.empty()) {
        std::optional<std::string> content = ReadContent(reader.input, *header->length);
        if (!content) return std::nullopt;
        return Frame{std::move(*content), {}};
    }
    if (lengthKnown)
        SkipContent(reader.input, *header->length);
    else
        reader.resynchronize = true;
    return Frame{{}, std::move(header->fault)};
}

namespace {

std::string HeaderOf(std::string_view content)
{
    return "Content-Length: " + std::to_string(content.size()) + "\r\n\r\n";
}

}  // namespace

// The header and the content are written one after the other: a large
// answer is not copied behind its header first.
bool WriteFramedMessage(std::FILE* output, std::string_view content)
{
    const std::string header = HeaderOf(content);
    return std::fwrite(header.data(), 1, header.size(), output) == header.size() &&
           std::fwrite(content.data(), 1, content.size(), output) == content.size() && std::fflush(output) == 0;
}

}  // namespace zelt
