// The page's way into the libraries. Every call takes the bytes the page
// holds and hands back what the program would have printed as bytes, not
// as a JavaScript string, so that the page shows, saves and compares them
// exactly as the console programs would write them.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "language_server.hpp"
#include "script_defs.hpp"
#include "text_output.hpp"
#include "zeltdiff.hpp"
#include "zeltlist.hpp"
#include "zeltmake.hpp"

namespace {

using emscripten::val;

val Bytes(const std::uint8_t* data, std::size_t size)
{
    // A Uint8Array made from a view copies it: the view points into memory
    // that the next call may move or reuse.
    return val::global("Uint8Array").new_(emscripten::typed_memory_view(size, data));
}

val Bytes(std::string_view text)
{
    return Bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

std::vector<std::uint8_t> ImageOf(const std::string& bytes)
{
    return {bytes.begin(), bytes.end()};
}

// Where the message that ended a run starts in its text, as the run kept
// it; the text's length when no message ends it.
std::size_t MessageStart(const zelt::TextOutput& out)
{
    return out.message ? out.message->start : out.text.size();
}

val Result(int exitCode, const zelt::TextOutput& out)
{
    val result = val::object();
    result.set("exitCode", exitCode);
    result.set("text", Bytes(out.text));
    result.set("messageStart", MessageStart(out));
    val warnings = val::array();
    for (const std::string& warning : out.warnings) warnings.call<void>("push", Bytes(warning));
    result.set("warnings", warnings);
    // What explains the outcome, as the programs print on standard error.
    val notes = val::array();
    for (const std::string& note : out.notes) notes.call<void>("push", Bytes(note));
    result.set("notes", notes);
    return result;
}

val ListImage(const std::string& bytes)
{
    zelt::TextOutput out;
    const int exitCode = zelt::ListImage(ImageOf(bytes), out);
    return Result(exitCode, out);
}

// An opened file listed as zeltlist lists it, with zeltlist's notes on a
// file that does not list (what kind of file it is).
val ListImageFile(const std::string& name, const std::string& bytes)
{
    zelt::TextOutput out;
    const int exitCode = zelt::ListImageFile(name, ImageOf(bytes), out);
    return Result(exitCode, out);
}

val AssembleSource(const std::string& sourceBytes)
{
    zelt::TextOutput out;
    const zelt::AssemblyResult assembly = zelt::AssembleSource(sourceBytes, out);
    val result = Result(assembly.exitCode, out);
    result.set("image", Bytes(assembly.image.data(), assembly.image.size()));
    // The word of the source that the message is about, in the bytes of its
    // line: where the page puts the caret. Null when no line was current.
    val place = val::null();
    if (assembly.faultPlace) {
        place = val::object();
        place.set("line", static_cast<double>(assembly.faultPlace->line));
        place.set("column", assembly.faultPlace->column);
        place.set("length", assembly.faultPlace->length);
    }
    result.set("faultPlace", place);
    return result;
}

val CompareScripts(const std::string& oldName, const std::string& oldBytes, const std::string& newName,
                   const std::string& newBytes)
{
    zelt::TextOutput out;
    const int exitCode = zelt::CompareScripts({oldName, ImageOf(oldBytes)}, {newName, ImageOf(newBytes)}, out);
    return Result(exitCode, out);
}

// Whether a file that the page opens is a source, which goes into the
// editor as it is, or an image, which is listed: the rule of zeltdiff's
// sides, so that Compare takes the opened file as the page did.
bool StartsAsScriptSource(const std::string& bytes) { return zelt::StartsAsScriptSource(bytes); }


// The page's own language server: the message handler of zeltls, one JSON
// text in, the answers and notifications out, without the stdio framing.
// One page holds one editor, so one server serves it for the page's life.
val HandleServerMessage(const std::string& message)
{
    static zelt::LanguageServer server;
    val answers = val::array();
    for (const std::string& answer : zelt::HandleMessage(server, message)) answers.call<void>("push", answer);
    return answers;
}

// Every name of every command, for the page's highlighting.
val CommandNames()
{
    val names = val::array();
    for (const auto& row : zelt::CommandNames)
        for (std::string_view name : row) names.call<void>("push", std::string(name));
    return names;
}

}  // namespace

EMSCRIPTEN_BINDINGS(zelt)
{
    emscripten::function("listImage", &ListImage);
    emscripten::function("assembleSource", &AssembleSource);
    emscripten::function("compareScripts", &CompareScripts);
    emscripten::function("startsAsScriptSource", &StartsAsScriptSource);
    emscripten::function("commandNames", &CommandNames);
    emscripten::function("listImageFile", &ListImageFile);
    emscripten::function("handleServerMessage", &HandleServerMessage);
}
