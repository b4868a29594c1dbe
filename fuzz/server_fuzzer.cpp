// Any bytes as a sequence of messages to the language server: split at
// zero bytes, each piece one message, sent after an initialize and a
// didOpen of the piece itself, so the service reads random sources too.
// Nothing may crash, and every answer must be JSON.
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "language_server.hpp"

namespace {

void Check(const std::vector<std::string>& answers)
{
    for (const std::string& answer : answers)
        if (nlohmann::json::parse(answer, nullptr, false).is_discarded()) {
            std::fprintf(stderr, "an answer that is no JSON: %s\n", answer.c_str());
            std::abort();
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    zelt::LanguageServer server;
    Check(zelt::HandleMessage(server, R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{}})"));
    const nlohmann::json open = {{"jsonrpc", "2.0"},
                                 {"method", "textDocument/didOpen"},
                                 {"params", {{"textDocument", {{"uri", "file:///f.src"}, {"version", 1}, {"text", input}}}}}};
    Check(zelt::HandleMessage(server, open.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
    for (const char* method : {"documentSymbol", "foldingRange", "formatting"})
        Check(zelt::HandleMessage(server, std::string(R"({"jsonrpc":"2.0","id":1,"method":"textDocument/)") + method +
                                              R"(","params":{"textDocument":{"uri":"file:///f.src"}}})"));
    std::size_t start = 0;
    while (start <= input.size() && !server.exitCode) {
        const std::size_t end = std::min(input.find('\0', start), input.size());
        Check(zelt::HandleMessage(server, input.substr(start, end - start)));
        start = end + 1;
    }
    return 0;
}
