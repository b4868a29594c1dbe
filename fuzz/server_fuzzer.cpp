// Any bytes to the language server, read twice. First as its standard
// input: a stream of frames, through the same run as the program's. Then
// as a document: split at zero bytes, each piece one message, sent after
// an initialize and a didOpen of the whole input, so the service reads
// random sources too. Nothing may crash, and every answer must be JSON.
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "language_server.hpp"
#include "text_output.hpp"
#include "zeltls.hpp"

namespace {

void Check(const std::vector<std::string>& answers)
{
    for (const std::string& answer : answers)
        if (nlohmann::json::parse(answer, nullptr, false).is_discarded()) {
            std::fprintf(stderr, "an answer that is no JSON: %s\n", answer.c_str());
            std::abort();
        }
}

void ServeFrames(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return;  // fmemopen takes no empty buffer
    static std::FILE* const nowhere = std::fopen("/dev/null", "wb");
    std::FILE* input = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (input == nullptr || nowhere == nullptr) std::abort();
    zelt::TextOutput out;
    zelt::RunZeltls({}, input, nowhere, out);
    std::fclose(input);
}

void ServeMessages(std::string_view input)
{
    zelt::LanguageServer server;
    Check(zelt::HandleMessage(server, R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{}})"));
    const nlohmann::json open = {{"jsonrpc", "2.0"},
                                 {"method", "textDocument/didOpen"},
                                 {"params", {{"textDocument", {{"uri", "file:///f.src"}, {"version", 1}, {"text", input}}}}}};
    Check(zelt::HandleMessage(server, open.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
    for (const char* method : {"documentSymbol", "foldingRange", "formatting", "codeAction"})
        Check(zelt::HandleMessage(server, std::string(R"({"jsonrpc":"2.0","id":1,"method":"textDocument/)") + method +
                                              R"(","params":{"textDocument":{"uri":"file:///f.src"}}})"));
    std::size_t start = 0;
    while (start <= input.size() && !server.exitCode) {
        const std::size_t end = std::min(input.find('\0', start), input.size());
        Check(zelt::HandleMessage(server, input.substr(start, end - start)));
        start = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ServeFrames(data, size);
    ServeMessages(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
