/*
 * Tells a command line that only asks for help or the version from real work, and hands usage and
 * version lines to the caller's TextOutput.
 */
#include "info_request.hpp"

#include "version.hpp"

namespace zelt {

InfoRequest InfoRequestOf(const std::vector<std::string>& args)
{
    // Checked first so that args[0] exists below; "--help" with a second word is None too.
    if (args.size() != 1) return InfoRequest::None;
    if (args[0] == "--help" || args[0] == "-h") return InfoRequest::Help;
    if (args[0] == "--version") return InfoRequest::Version;
    return InfoRequest::None;
}

// "zeltmake" gives "zeltmake.txt" on Windows and "man zeltmake" elsewhere.
std::string ManualReference(std::string_view program)
{
#ifdef _WIN32
    return std::string(program) + ".txt";
#else
    return "man " + std::string(program);
#endif
}

void WriteUsage(TextOutput& out, std::span<const std::string_view> lines)
{
    for (std::string_view line : lines) WriteLine(out, line);
}

void WriteUsageAfterWrongArguments(TextOutput& out, std::span<const std::string_view> lines)
{
    for (std::string_view line : lines) WriteErrorMessage(out, line);
}

void WriteUsageAfterWrongArguments(TextOutput& out, std::span<const std::string_view> lines,
                                   std::span<const std::string_view> shown)
{
    WriteUsage(out, lines);
    // Added to the notes directly, as WriteErrorMessage would put `shown` on standard output too.
    for (std::string_view line : shown) out.notes.emplace_back(line);
}

void PrintVersion(TextOutput& out, std::string_view program)
{
    std::string line(program);
    line += ' ';
    line += ProjectVersion;
    WriteLine(out, line);
}

}  // namespace zelt
