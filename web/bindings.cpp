// The page's way into the libraries. Every call takes the bytes the page
// holds and hands back what the program would have printed as bytes, not
// as a JavaScript string, so that the page shows, saves and compares them
// exactly as the console programs would write them.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conflict_markers.hpp"
#include "flow_graph.hpp"
#include "language_server.hpp"
#include "naming.hpp"
#include "script_defs.hpp"
#include "source_lines.hpp"
#include "text_output.hpp"
#include "version.hpp"
#include "zeltdiff.hpp"
#include "zeltlist.hpp"
#include "zeltmake.hpp"
#include "zeltmerge.hpp"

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
    // The message's lines, as the programs repeat them on standard error.
    val messageLines = val::array();
    if (out.message)
        for (const std::string& line : out.message->lines) messageLines.call<void>("push", Bytes(line));
    result.set("messageLines", messageLines);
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
    const int exitCode = zelt::ListImageFile(name, ImageOf(bytes), out, &zelt::StartsAsScriptSource);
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
    const zelt::AssemblyFault* error = zelt::FirstError(assembly.faults);
    if (error != nullptr && error->place) {
        place = val::object();
        place.set("line", static_cast<double>(error->place->line));
        place.set("column", error->place->column);
        place.set("length", error->place->length);
    }
    result.set("faultPlace", place);
    return result;
}

val CompareScripts(const std::string& oldName, const std::string& oldBytes, const std::string& newName,
                   const std::string& newBytes)
{
    zelt::TextOutput out;
    std::vector<zelt::ReportPlace> places;
    const int exitCode = zelt::CompareScripts({oldName, ImageOf(oldBytes)}, {newName, ImageOf(newBytes)}, out, {}, &places);
    val result = Result(exitCode, out);
    // Where the report names a line of a side's source, in bytes of its
    // text: the page links those of the edited side to the editor's lines.
    val named = val::array();
    for (const zelt::ReportPlace& place : places) {
        val entry = val::object();
        entry.set("start", static_cast<double>(place.start));
        entry.set("length", static_cast<double>(place.length));
        entry.set("side", std::string(place.side == zelt::Side::Old ? "old" : "new"));
        entry.set("line", static_cast<double>(place.line));
        named.call<void>("push", entry);
    }
    result.set("places", named);
    return result;
}

// An opened image listed with labels of its own naming: zeltlist's run on
// the file, with its message and notes, when the image does not list, for
// no names are made of an image that does not.
val ListNamed(const std::string& name, const std::string& bytes, const auto& nameImage)
{
    const std::vector<std::uint8_t> image = ImageOf(bytes);
    zelt::TextOutput out;
    if (zelt::FindListingStop(image)) {
        const int exitCode = zelt::ListImageFile(name, image, out, &zelt::StartsAsScriptSource);
        return Result(exitCode, out);
    }
    const int exitCode = nameImage(image, out);
    return Result(exitCode, out);
}

// An opened image listed as zeltlist --names lists it: every label named
// by what it is for (Footman_Die).
val ListImageByMeaning(const std::string& name, const std::string& bytes)
{
    return ListNamed(name, bytes, [](const std::vector<std::uint8_t>& image, zelt::TextOutput& out) {
        return zelt::ListImageNamed(image, zelt::NamesByMeaning(image), out);
    });
}

// An opened image listed as zeltlist --names-from lists it: keeping the
// label names and comments of the source `oldName` (its bytes
// `oldSource`) wherever the image's code is the same. An old source that
// does not assemble gets zeltmake's message; else `keptNote` says what was
// kept, as zeltlist notes it on standard error.
val ListImageKeepingNames(const std::string& oldName, const std::string& oldSource, const std::string& name,
                          const std::string& bytes)
{
    std::string note;
    val result = ListNamed(name, bytes, [&](const std::vector<std::uint8_t>& image, zelt::TextOutput& out) {
        zelt::KeptNames kept;
        if (zelt::KeepNamesOf(oldName, oldSource, image, kept, out) != 0) return 1;
        note = zelt::KeptNamesNote(oldName, kept);
        return zelt::ListImageNamed(image, kept.names, out);
    });
    result.set("keptNote", note);
    return result;
}

// The three-way merge of zeltmerge: the sides base, ours and theirs, each
// an image or a source, by name and bytes. Beside what zeltmerge prints
// (its message, warnings and notes): the merged source, the image it makes
// when the merge is clean, each conflict's first marker line (from 1) with
// what it is about, and the summary that zeltmerge writes on standard
// error, one entry for each of its lines.
val MergeScripts(const std::string& baseName, const std::string& baseBytes, const std::string& oursName,
                 const std::string& oursBytes, const std::string& theirsName, const std::string& theirsBytes)
{
    const std::array<zelt::ScriptInput, 3> sides{{{baseName, ImageOf(baseBytes)},
                                                  {oursName, ImageOf(oursBytes)},
                                                  {theirsName, ImageOf(theirsBytes)}}};
    zelt::TextOutput out;
    const zelt::MergeOutcome merged = zelt::MergeSides(sides, zelt::MarkerLength, out);
    val result = Result(merged.exitCode, out);
    result.set("source", Bytes(merged.source));
    result.set("image", Bytes(merged.image.data(), merged.image.size()));
    val conflicts = val::array();
    for (const zelt::ConflictPlace& place : merged.conflicts) {
        val conflict = val::object();
        conflict.set("line", static_cast<double>(place.line));
        val units = val::array();
        for (zelt::UnitId unit : place.units) units.call<void>("push", static_cast<int>(unit));
        conflict.set("units", units);
        conflict.set("slot", static_cast<int>(place.slot));
        conflict.set("global", place.global);
        conflict.set("sharing", place.sharing);
        conflicts.call<void>("push", conflict);
    }
    result.set("conflicts", conflicts);
    val summary = val::array();
    for (const std::string& line : merged.summary) summary.call<void>("push", Bytes(line));
    result.set("summary", summary);
    return result;
}

// How far the listing of an image got when it stopped, for the page to
// say beside zeltlist's message: the section ("none", "units", "programs"
// or "events"), the unit it stopped at, and the label of the program or
// block it stopped in ("" before the first); null when the image lists.
val ListingStopOf(const std::string& bytes)
{
    const std::optional<zelt::ListingStop> stop = zelt::FindListingStop(ImageOf(bytes));
    if (!stop) return val::null();
    constexpr std::array<const char*, 4> Sections{"none", "units", "programs", "events"};
    val result = val::object();
    result.set("section", std::string(Sections[static_cast<std::size_t>(stop->section)]));
    result.set("unit", stop->unit);
    result.set("label", stop->label);
    return result;
}

// The largest image that zeltlist lists, in bytes.
double LargestImage() { return static_cast<double>(zelt::MaxImageSize); }

// Whether a file that the page opens is a source, which goes into the
// editor as it is, or an image, which is listed: the rule of zeltdiff's
// sides, so that Compare takes the opened file as the page did.
bool StartsAsScriptSource(const std::string& bytes) { return zelt::StartsAsScriptSource(bytes); }


// The page's own language server: the message handler of zeltls, one JSON
// text in, the answers and notifications out, without the stdio framing.
// One page holds one editor, so one server serves it for the page's life,
// and its model of the editor's document is the one analysis of the text
// that the page has: the Graph panel reads it too.
zelt::LanguageServer& PageServer()
{
    static zelt::LanguageServer server;
    return server;
}

val HandleServerMessage(const std::string& message)
{
    val answers = val::array();
    for (const std::string& answer : zelt::HandleMessage(PageServer(), message)) answers.call<void>("push", answer);
    return answers;
}

// The command table for the page's highlighting, in the rows that the
// build's export (zelt_command_table json) writes for the editors' tests.
val CommandTable()
{
    val rows = val::array();
    for (zelt::Opcode op = 0; op < zelt::OpcodeCount; ++op) {
        val names = val::array();
        for (std::string_view name : zelt::CommandTable[op].names) names.call<void>("push", std::string(name));
        val row = val::object();
        row.set("opcode", static_cast<int>(op));
        row.set("names", names);
        row.set("operandBytes", static_cast<int>(zelt::CommandTable[op].operandCount));
        row.set("takesLabel", zelt::TakesLabel(op));
        rows.call<void>("push", row);
    }
    return rows;
}

// What a line of source is to zeltmake, for the page's highlighting: the
// label line of a section ("section"), another label line that zeltmake
// takes ("label"), or anything else (""). A line with a colon that is no
// label line, such as "A:B:", is a fault to zeltmake and no label here.
std::string LineKind(const std::string& line)
{
    zelt::LineBuffer buffer;
    const zelt::NormalLine normal = zelt::NormalizeLine(line, buffer);
    if (normal.fault || !zelt::IsLabelLine(normal.text)) return "";
    for (std::string_view section : {"UNITS", "PROGRAMS", "EVENTS"})
        if (zelt::IsSectionLabel(normal.text, section)) return "section";
    return "label";
}

// --- The Graph panel: the flow of the event at the editor's cursor ---------

// The server's model of the document `uri` as the editor last sent it; an
// empty model, which does not assemble, while the server has no such
// document open.
const zelt::SourceModel& ModelOf(const std::string& uri)
{
    static const zelt::SourceModel none;
    const auto document = PageServer().documents.find(uri);
    return document == PageServer().documents.end() ? none : document->second.model;
}

val NumberOrNull(const auto& value)
{
    return value ? val(static_cast<double>(*value)) : val::null();
}

val ChoiceValue(const zelt::GraphChoice& choice)
{
    val value = val::object();
    value.set("unit", NumberOrNull(choice.unit));
    value.set("slot", NumberOrNull(choice.slot));
    value.set("start", NumberOrNull(choice.start));
    return value;
}

// A choice as the page hands it back; numbers out of range name nothing
// that the graph has, and the graph refuses them.
std::optional<zelt::GraphChoice> ChoiceOf(const val& value)
{
    if (value.isNull() || value.isUndefined()) return std::nullopt;
    const auto whole = [&](const char* name, double largest) -> std::optional<double> {
        const val field = value[name];
        if (!field.isNumber()) return std::nullopt;
        const double number = field.as<double>();
        return number >= -1 && number <= largest ? std::optional(number) : std::optional(largest + 1);
    };
    zelt::GraphChoice choice;
    if (const auto unit = whole("unit", zelt::UnitCount)) choice.unit = static_cast<int>(*unit);
    if (const auto slot = whole("slot", zelt::EventSlotCount)) choice.slot = static_cast<int>(*slot);
    if (const auto start = whole("start", UINT32_MAX - 1)) choice.start = static_cast<std::uint32_t>(*start);
    return choice;
}

// The graph that the cursor's line (from 0) of the document `uri` is
// about, with `shown` kept while it reaches that line; or, when the text
// does not assemble, zeltmake's first message and its line (from 1).
val GraphAt(const std::string& uri, double line, const val& shown)
{
    const zelt::SourceModel& model = ModelOf(uri);
    val result = val::object();
    result.set("assembles", model.assembles);
    val fault = val::null();
    for (const zelt::Diagnostic& diagnostic : model.diagnostics) {
        if (model.assembles || diagnostic.severity != zelt::Severity::Error) continue;
        fault = val::object();
        fault.set("message", diagnostic.message);
        fault.set("line", static_cast<double>(diagnostic.range.start.line) + 1);
        break;
    }
    result.set("fault", fault);
    if (!model.assembles || line < 0 || line >= static_cast<double>(model.lines.size())) {
        result.set("choice", val::null());
        result.set("block", -1);
        return result;
    }
    const zelt::LineGraph at = zelt::GraphAtLine(model, static_cast<std::uint32_t>(line), ChoiceOf(shown));
    result.set("choice", at.choice ? ChoiceValue(*at.choice) : val::null());
    result.set("block", at.block == zelt::NoIndex ? -1.0 : static_cast<double>(at.block));
    return result;
}

// A count from the page, none when it is not one.
std::size_t CountOf(double number)
{
    return number >= 0 && number <= static_cast<double>(UINT32_MAX) ? static_cast<std::size_t>(number) : 0;
}

constexpr std::array<const char*, 4> ArrowKinds{"entry", "goto", "fall-through", "marker"};
static_assert(ArrowKinds.size() == static_cast<std::size_t>(zelt::ArrowKind::Marker) + 1);

// Every arrow of a graph's DOT in its order: its ends by the names of
// their nodes, its kind, and the title that Graphviz's picture gives it.
val ArrowsOf(const zelt::FlowGraph& graph)
{
    val arrows = val::array();
    for (const zelt::DrawnArrow& arrow : graph.arrows) {
        val entry = val::object();
        entry.set("from", arrow.from);
        entry.set("to", arrow.to);
        entry.set("kind", std::string(ArrowKinds[static_cast<std::size_t>(arrow.kind)]));
        entry.set("title", zelt::DotArrowName(arrow));
        arrows.call<void>("push", entry);
    }
    return arrows;
}

// The graph of a choice: its title and what the title is of (`name`), the
// blocks it draws by name, node name and label line (from 0), its arrows,
// how many blocks it reaches, whether it is a part, the label line of the
// block that a part is near (-1 for the whole), and its DOT, whose boxes
// name `font`. Beyond `largest` blocks the DOT is of the `nearMost` blocks
// near the block at label line `nearBlock` (from 0); empty when the
// document does not assemble.
val EventGraph(const std::string& uri, const val& choice, double largest, double nearBlock, double nearMost,
               const std::string& font)
{
    const zelt::SourceModel& model = ModelOf(uri);
    const std::optional<zelt::GraphChoice> chosen = ChoiceOf(choice);
    zelt::FlowGraph graph;
    const zelt::NearPart near{nearBlock >= 0 && nearBlock < static_cast<double>(model.lines.size())
                                  ? static_cast<std::uint32_t>(nearBlock)
                                  : zelt::NoIndex,
                              CountOf(nearMost)};
    if (model.assembles && chosen) graph = zelt::EventFlowGraph(model, *chosen, CountOf(largest), near, font);
    val result = val::object();
    result.set("title", graph.title);
    result.set("name", graph.name);
    result.set("reached", static_cast<double>(graph.blocks.size()));
    // Whether it draws a part of the graph: one that reaches more blocks
    // than `largest` draws those near a block, or none.
    result.set("part", graph.drawn.size() != graph.blocks.size());
    result.set("centre", graph.centre == zelt::NoIndex ? -1.0 : static_cast<double>(graph.centre));
    val blocks = val::array();
    for (std::uint32_t block : graph.drawn) {
        val entry = val::object();
        const std::string& name = model.labels[model.lines[block].label].name;
        entry.set("name", name);
        // What Graphviz's picture titles the block's box with.
        entry.set("node", zelt::DotNodeName(name));
        entry.set("line", static_cast<double>(block));
        blocks.call<void>("push", entry);
    }
    result.set("blocks", blocks);
    result.set("arrows", ArrowsOf(graph));
    result.set("dot", graph.dot);
    return result;
}

// The project's version, as the programs' --version prints it, for the
// page to show which release it runs.
std::string Version()
{
    return std::string(zelt::ProjectVersion);
}

}  // namespace

EMSCRIPTEN_BINDINGS(zelt)
{
    emscripten::function("listImage", &ListImage);
    emscripten::function("assembleSource", &AssembleSource);
    emscripten::function("compareScripts", &CompareScripts);
    emscripten::function("startsAsScriptSource", &StartsAsScriptSource);
    emscripten::function("commandTable", &CommandTable);
    emscripten::function("lineKind", &LineKind);
    emscripten::function("listImageFile", &ListImageFile);
    emscripten::function("listImageByMeaning", &ListImageByMeaning);
    emscripten::function("listImageKeepingNames", &ListImageKeepingNames);
    emscripten::function("mergeScripts", &MergeScripts);
    emscripten::function("listingStop", &ListingStopOf);
    emscripten::function("largestImage", &LargestImage);
    emscripten::function("handleServerMessage", &HandleServerMessage);
    emscripten::function("graphAt", &GraphAt);
    emscripten::function("eventGraph", &EventGraph);
    emscripten::function("version", &Version);
}
