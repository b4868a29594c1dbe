#include "zeltls.hpp"

#include <array>
#include <string_view>

#include "framing.hpp"
#include "info_request.hpp"
#include "language_server.hpp"

namespace zelt {

namespace {

constexpr std::array<std::string_view, 3> UsageLines = {
    "Usage: zeltls [--stdio] [--log]",
    "A language server for unit-script sources: an editor starts it and talks to it on standard input and output.",
    "--log writes what the server drops to standard error instead of the editor's log.",
};

// The words after the program's name: each of --stdio and --log at most
// once, in any order; none is the same as --stdio.
struct ServeOptions {
    bool understood = true;
    bool logToStandardError = false;
};

ServeOptions ServeOptionsOf(const std::vector<std::string>& args)
{
    ServeOptions options;
    bool stdio = false;
    for (const std::string& arg : args) {
        if (arg == "--stdio" && !stdio)
            stdio = true;
        else if (arg == "--log" && !options.logToStandardError)
            options.logToStandardError = true;
        else
            return {false, false};
    }
    return options;
}

// Messages until "exit" or the end of the input; a client that goes away
// without "shutdown" ends the run as "exit" without it would. A frame
// whose header is refused gets an error, and the frames after it are read.
int Serve(std::FILE* input, std::FILE* output, std::FILE* log)
{
    LanguageServer server;
    server.log = log;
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
    const ServeOptions options = ServeOptionsOf(args);
    if (!options.understood) {
        WriteUsageAfterWrongArguments(out, UsageLines);
        return 1;
    }
    return Serve(input, output, options.logToStandardError ? stderr : nullptr);
}

}  // namespace zelt
