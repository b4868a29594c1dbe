// The message handler of zeltls: JSON-RPC 2.0 messages of the Language
// Server Protocol in, the answers and notifications out, each as one JSON
// text. With protocol.hpp, which reads and writes the messages' members,
// it is the one place that knows JSON; the answers come from the
// language service, through one table from method name to handler.
#pragma once

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "language_service.hpp"
#include "source_model.hpp"
#include "text_units.hpp"

namespace zelt {

struct OpenDocument {
    SourceModel model;  // one analysis of the text, for every request until it changes
    long long version = 0;
};

struct LanguageServer {
    bool initialized = false;
    bool shutDown = false;
    std::optional<int> exitCode;  // set by "exit": the server ends with it
    PositionEncoding encoding = PositionEncoding::Utf16;
    HoverFormat hoverFormat = HoverFormat::Markdown;  // the first of the client's that the service writes
    // The client asks for a code action's edit once it is chosen
    // (codeAction/resolve): the edit of a large source is made only then.
    bool resolvesActionEdits = false;
    std::map<std::string, OpenDocument, std::less<>> documents;
    // Where the server logs what it drops (a change to a document that is
    // not open, a notification it does not know): this file, one line
    // each, or with none the client's log (window/logMessage).
    std::FILE* log = nullptr;
};

// The largest message that is read: a document as large as the service
// reads fits in it, escaped as any text is that holds no control
// characters but tabs and line ends (two bytes each, as \t or \n). What
// a message costs is then a small multiple of the largest document.
inline constexpr std::size_t LargestMessage = 3 * LargestDocument;

// The error answer to a frame whose header was refused, for `fault`.
std::string RefusedFrameAnswer(std::string_view fault);

// Handles one message and gives the messages to send, in order.
std::vector<std::string> HandleMessage(LanguageServer& server, std::string_view message);

}  // namespace zelt
