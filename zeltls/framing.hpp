// The base protocol: each message is a header of "Name: value" lines, an
// empty line, and a JSON text of Content-Length bytes.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace zelt {

// One frame of the input: its content, or why its header was refused.
struct Frame {
    std::string content;
    std::string fault;  // empty when the header was read; the content is then the message
};

// The input of frames, and whether the frame before was refused with no
// length to pass over its content by.
struct FrameReader {
    std::FILE* input = nullptr;
    bool resynchronize = false;
};

// The next frame, or none at the end of the input, also when the input
// ends before the content it announced. A header that gives no one
// length that can be read, or a length beyond `largest`, is a fault: the
// content is then passed over when its length is known, and otherwise
// the input is read on up to the next "Content-Length:", where the next
// frame starts.
std::optional<Frame> ReadFrame(FrameReader& reader, std::size_t largest);

// The message with its header; true when it was written and flushed.
bool WriteFramedMessage(std::FILE* output, std::string_view content);

}  // namespace zelt
