// The base protocol: each message is a header of "Name: value" lines, an
// empty line, and a JSON text of Content-Length bytes.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace zelt {

// The next message's content, or none at the end of the input, also when
// the input ends before the content it announced. A header without a
// Content-Length gives an empty content, which is no JSON.
std::optional<std::string> ReadFramedMessage(std::FILE* input);

// The message with its header; true when it was written and flushed.
bool WriteFramedMessage(std::FILE* output, std::string_view content);

// The content that a JSON-RPC message would be sent as.
std::string FramedMessage(std::string_view content);

}  // namespace zelt
