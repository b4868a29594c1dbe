#include "command_line.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "event_graph.hpp"
#include "info_request.hpp"
#include "naming.hpp"
#include "output_file.hpp"
#include "platform.hpp"
#include "zeltlist.hpp"
#include "zeltmake.hpp"

namespace zelt {

namespace {

constexpr std::array<std::string_view, 3> UsageLines = {
    "Usage: ZELTLIST <entry-278-file>",
    "To save to a file use output redirection.",
    "Example: ZELTLIST 278.DAT >278.SRC",
};

// The usage after a command line that misuses -o, for standard error:
// standard output keeps the lines above, which recommend the redirection
// that -o is there to replace.
constexpr std::array<std::string_view, 2> OutputOptionUsageLines = {
    "Usage: zeltlist IMAGE -o SOURCE",
    "-o (or --output), before or behind IMAGE, names the file that gets the listing, byte for byte as zeltmake reads it",
};

void ShowHelp(TextOutput& out)
{
    WriteUsage(out, UsageLines);
    WriteLine(out, "zeltlist IMAGE -o SOURCE (or --output) writes the listing into SOURCE itself.");
    WriteLine(out, "zeltlist --dot IMAGE [UNIT [EVENT]] prints the flow of events' code as a Graphviz graph.");
    WriteLine(out, "zeltlist lists a unit-script image as its script source; its manual: " + ManualReference("zeltlist") +
                       ".");
}

constexpr bool IsOutputOption(std::string_view word) { return word == "-o" || word == "--output"; }

// What a command line asks for: the image, and the file that takes the
// listing in place of standard output ("IMAGE -o SOURCE" or "-o SOURCE
// IMAGE"); none for a command line that is neither that nor an image alone.
struct ListRequest {
    std::string image;
    std::optional<std::string> source;
};

std::optional<ListRequest> ListRequestOf(const std::vector<std::string>& args)
{
    if (args.size() == 1) return ListRequest{args[0], std::nullopt};
    if (args.size() != 3) return std::nullopt;
    if (IsOutputOption(args[1])) return ListRequest{args[0], args[2]};
    if (IsOutputOption(args[0])) return ListRequest{args[2], args[1]};
    return std::nullopt;
}

// Where the labels' names come from: the offsets, as zeltlist always
// named them; their meaning (--names); or an old source (--names-from OLD).
struct NamingRequest {
    bool byMeaning = false;
    std::optional<std::string> oldSource;
};

// Takes the naming option out of `args`, wherever it stands; a word list
// of the option alone is left as it is, the name of an image.
NamingRequest TakeNamingOption(std::vector<std::string>& args)
{
    NamingRequest naming;
    if (args.size() < 2) return naming;
    for (std::size_t at = 0; at < args.size(); ++at) {
        if (args[at] == "--names") {
            naming.byMeaning = true;
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(at));
            return naming;
        }
        if (args[at] == "--names-from" && at + 1 < args.size()) {
            naming.oldSource = args[at + 1];
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(at), args.begin() + static_cast<std::ptrdiff_t>(at) + 2);
            return naming;
        }
    }
    return naming;
}

// The names of a listing of `image`, which lists; none with the message
// of an old source that cannot be read or does not assemble.
std::optional<ListingNames> NamesOf(const NamingRequest& naming, const std::vector<std::uint8_t>& image, TextOutput& out)
{
    if (!naming.oldSource) return NamesByMeaning(image);
    const std::string& name = *naming.oldSource;
    std::string source;
    const FileRead read = ReadWholeFile(name, AnySize, source);
    if (!read.opened || read.error != 0) {
        WriteErrorMessage(out, read.opened ? std::string(ErrorReadingInputFile) : CannotOpenInputFile(name));
        out.notes.push_back(FileNote(read.opened ? "cannot read" : "cannot open", name, SystemReason(read.error)));
        return std::nullopt;
    }
    KeptNames kept;
    if (KeepNamesOf(name, source, image, kept, out) != 0) return std::nullopt;
    out.notes.push_back(KeptNamesNote(name, kept));
    return std::move(kept.names);
}

// The listing of the image with names, into `listing`, or the message
// that stops it into `out`.
int ListNamed(const NamingRequest& naming, const std::string& imageName, TextOutput& listing, TextOutput& out)
{
    std::vector<std::uint8_t> image;
    if (ReadImageThatLists(imageName, out, &StartsAsScriptSource, image) != 0) return 1;
    const std::optional<ListingNames> names = NamesOf(naming, image, out);
    if (!names) return 1;
    return ListImageNamed(image, *names, listing);
}

int ReadAndList(const NamingRequest& naming, const std::string& imageName, TextOutput& listing, TextOutput& out)
{
    if (!naming.byMeaning && !naming.oldSource)
        return ReadAndListImage(imageName, listing, &StartsAsScriptSource);
    return ListNamed(naming, imageName, listing, out);
}

// The listing written into a file of its own, byte for byte what standard
// output would get, so that no shell re-encodes it. The file is replaced
// only by a complete listing; otherwise the message goes to standard
// output, as it does without a file.
int ListIntoFile(const NamingRequest& naming, const ListRequest& request, TextOutput& out)
{
    TextOutput listing;
    const int listed = ReadAndList(naming, request.image, listing, listing);
    out.notes = std::move(listing.notes);
    if (listed != 0) {
        ForwardMessage(out, listing);
        return 1;
    }
    OutputFile file;
    if (const OutputFault fault = OpenOutputFile(file, *request.source, &request.image, "image")) {
        WriteErrorMessage(out, "Error: Cannot open output file.");
        out.notes.push_back(*fault);
        return 1;
    }
    if (const OutputFault fault = StoreOutputFile(file, listing.text)) {
        WriteErrorMessage(out, "Error writing output file.");
        out.notes.push_back(*fault);
        return 1;
    }
    return 0;
}

}  // namespace

int RunZeltlist(const std::vector<std::string>& args, TextOutput& out)
{
    switch (InfoRequestOf(args)) {
    case InfoRequest::Help: ShowHelp(out); return 0;
    case InfoRequest::Version: PrintVersion(out, "zeltlist"); return 0;
    case InfoRequest::None: break;
    }
    if (!args.empty() && args[0] == "--dot") {
        if (args.size() < 2 || args.size() > 4) {
            WriteUsageAfterWrongArguments(out, UsageLines);
            return 1;
        }
        return PrintEventGraph(std::span(args).subspan(1), out);
    }
    std::vector<std::string> words = args;
    const NamingRequest naming = TakeNamingOption(words);
    const std::optional<ListRequest> request = ListRequestOf(words);
    if (!request && std::any_of(words.begin(), words.end(), IsOutputOption)) {
        WriteUsageAfterWrongArguments(out, UsageLines, OutputOptionUsageLines);
        return 1;
    }
    if (!request) {
        WriteUsageAfterWrongArguments(out, UsageLines);
        return 1;
    }
    if (request->source) return ListIntoFile(naming, *request, out);
    return ReadAndList(naming, request->image, out, out);
}

}  // namespace zelt
