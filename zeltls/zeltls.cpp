#include "zeltls.hpp"

#include <array>
#include <string_view>

#include "framing.hpp"
#include "info_request.hpp"
#include "language_server.hpp"

namespace zelt {

namespace {

constexpr std::array<std::string_view, 2> UsageLines = {
    "Usage: zeltls [--stdio]",
    "A language server for unit-script sources: an editor starts it and talks to it on standard input and output.",
};

// Messages until "exit" or the end of the input; a client that goes away
// without "shutdown" ends the run as "exit" without it would. A frame
// whose header is refused gets an error, and the frames after it are read.
int Serve(std::FILE* input, std::FILE* output)
{
    LanguageServer server;
    FrameReader reader{input};
    while (const std::optional<Frame> frame = ReadFrame(reader, LargestMessage)) {
        const std::vector<std::string> answers =
            frame->fault.empty() ? HandleMessage(server, frame->content) : std::vector{RefusedFrameAnswer(frame->fault)};
        for (const std::string& answer : answers)
            if (!WriteFramedMessage(output, answer)) return 1;
        if (server.exitCode) return *server.exitCode;
    }
    return server.shutDown ? 0 : 1;
}

}  // namespace

int RunZeltls(const std::vector<std::string>& args, std::FILE* input, std::FILE* output, TextOutput& out)
{
    switch (InfoRequestOf(args)) {
    case InfoRequest::Help:
        WriteUsage(out, UsageLines);
        WriteLine(out, "Its manual: " + ManualReference("zeltls") + ".");
        return 0;
    case InfoRequest::Version: PrintVersion(out, "zeltls"); return 0;
    case InfoRequest::None: break;
    }
    if (!args.empty() && !(args.size() == 1 && args[0] == "--stdio")) {
        WriteUsageAfterWrongArguments(out, UsageLines);
        return 1;
    }
    return Serve(input, output);
}

}  // namespace zelt
