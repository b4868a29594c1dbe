/*
 * Turns the client's JSON into plain parameter structs, and result structs back into JSON text. A
 * reader throws when a required member is missing or has the wrong type: the library's exception
 * from at and get, or a RequestError for a bad integer. Ordinary results become json values that
 * AnswerText or NotificationText wraps and dumps. Folding ranges and the outline are instead
 * appended to the string of an ArrayAnswer, whose flags carry the state from one call to the next.
 * There StartArrayAnswer comes first and EndArrayAnswer last and once, as it moves the text out.
 */
#include "protocol.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <initializer_list>
#include <nlohmann/json.hpp>

#include "version.hpp"

namespace zelt {

namespace {

using nlohmann::json;

// Writes on one line, with characters beyond ASCII left as UTF-8. The replace handler puts U+FFFD
// for bytes that are not UTF-8, where the default handler would throw and the message would be
// lost.
std::string Dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// Numbers as the protocol types them: an integer (32 bits) and a uinteger
// (0 up), both written without a fraction or an exponent. Any other value
// refuses the message, before it is cast to a C++ integer.
constexpr std::int64_t LeastInteger = -2147483648LL;
constexpr std::int64_t MostInteger = 2147483647;

// The parser stores a literal without a minus sign as unsigned and a negative one as signed, so
// each kind has its own test. 1.0 is stored as a float and matches neither, so it is refused. A
// missing member throws the library's exception from at instead.
std::int64_t IntegerMember(const json& object, const char* name, std::int64_t least)
{
    const json& value = object.at(name);
    // Compared as unsigned, so that a value above the signed 64-bit range cannot wrap to a
    // negative one. This branch does not look at least, which therefore has to be 0 or below.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() <= static_cast<std::uint64_t>(MostInteger))
        return static_cast<std::int64_t>(value.get<std::uint64_t>());
    // is_number_integer is true of unsigned values as well. Without the second test,
    // 18446744073709551615 would fail above, be read here as -1, and pass when least is
    // LeastInteger.
    if (value.is_number_integer() && !value.is_number_unsigned() && value.get<std::int64_t>() >= least &&
        value.get<std::int64_t>() <= MostInteger)
        return value.get<std::int64_t>();
    throw RequestError{InvalidParams, "\"" + std::string(name) + "\" is not an integer from " + std::to_string(least) +
                                          " to " + std::to_string(MostInteger) + ": " + Dump(value)};
}

std::uint32_t UintegerMember(const json& object, const char* name)
{
    // The range 0 to 2147483647 is already checked, so the cast loses nothing.
    return static_cast<std::uint32_t>(IntegerMember(object, name, 0));
}

lsp::Version VersionOf(const json& document)
{
    // contains has to come first: on a const value, operator[] with a missing name is undefined
    // behaviour and adds nothing.
    if (!document.contains("version") || document["version"].is_null()) return std::nullopt;
    return IntegerMember(document, "version", LeastInteger);
}

std::string UriOf(const json& params) { return params.at("textDocument").at("uri").get<std::string>(); }

lsp::Position PositionOf(const json& params) { return params.at("position").get<lsp::Position>(); }

// Leaves the holder's "text" moved from, so it can be taken only once. get_ref throws when the
// member is not a string.
std::string TakeText(json& holder) { return std::move(holder.at("text").get_ref<std::string&>()); }

// The member at the end of a path of names, or none where one is missing.
const json* MemberAt(const json& value, std::initializer_list<const char*> path)
{
    const json* at = &value;
    for (const char* name : path) {
        // A step through a value that is not an object ends the walk quietly, so a client that
        // sends "general": null is treated like one that leaves it out.
        if (!at->is_object() || !at->contains(name)) return nullptr;
        at = &(*at)[name];
    }
    // Points into the caller's value and is valid only as long as that value is.
    return at;
}

// The strings of a list of capabilities; anything else in it is passed over.
std::vector<std::string> TextsAt(const json& value, std::initializer_list<const char*> path)
{
    std::vector<std::string> texts;
    const json* list = MemberAt(value, path);
    if (list != nullptr && list->is_array())
        for (const json& item : *list)
            if (item.is_string()) texts.push_back(item.get<std::string>());
    return texts;
}

}  // namespace

void from_json(const json& value, ClientPosition& position)
{
    // A negative number is refused here: line -1 throws InvalidParams and does not become
    // 4294967295.
    position.line = UintegerMember(value, "line");
    position.character = UintegerMember(value, "character");
}

// Objects are filled member by member: a list in braces would copy every
// value into them.
void to_json(json& value, const ClientPosition& position)
{
    value = json::object();
    value["line"] = position.line;
    value["character"] = position.character;
}

namespace lsp {

void from_json(const json& value, InitializeParams& params)
{
    // None of these three reads throws over a missing or mistyped capability; the list just stays
    // empty.
    params.positionEncodings = TextsAt(value, {"capabilities", "general", "positionEncodings"});
    params.hoverFormats = TextsAt(value, {"capabilities", "textDocument", "hover", "contentFormat"});
    params.codeActionResolvedProperties =
        TextsAt(value, {"capabilities", "textDocument", "codeAction", "resolveSupport", "properties"});
}

void from_json(const json& value, DocumentParams& params) { params.uri = UriOf(value); }

void from_json(const json& value, PositionParams& params)
{
    params.uri = UriOf(value);
    params.position = PositionOf(value);
}

void from_json(const json& value, ReferenceParams& params)
{
    params.uri = UriOf(value);
    params.position = PositionOf(value);
    // Only a missing context or a missing includeDeclaration falls back to true. A context that is
    // not an object, null included, makes value() throw.
    if (value.contains("context")) params.includeDeclaration = value["context"].value("includeDeclaration", true);
}

void from_json(const json& value, RenameParams& params)
{
    params.uri = UriOf(value);
    params.position = PositionOf(value);
    params.newName = value.at("newName").get<std::string>();
}

void from_json(const json& value, CodeActionResolveParams& params)
{
    // The same data.uri that to_json wrote into the CodeAction, handed back by the client.
    params.uri = value.at("data").at("uri").get<std::string>();
}

DidOpenParams TakeDidOpenParams(json& params)
{
    json& document = params.at("textDocument");
    DidOpenParams read;
    read.uri = document.at("uri").get<std::string>();
    read.version = VersionOf(document);
    // Taken last, once the other members have been read, so a refusal over the uri or the version
    // leaves the text in the message.
    read.text = TakeText(document);
    return read;
}

DidChangeParams TakeDidChangeParams(json& params)
{
    DidChangeParams read;
    read.uri = UriOf(params);
    read.version = VersionOf(params.at("textDocument"));
    json& list = params.at("contentChanges");
    if (!list.is_array()) throw RequestError{InvalidParams, "\"contentChanges\" is not an array"};
    read.changes.reserve(list.size());
    // The order of the list is kept, because ApplyChanges applies each change to the text that the
    // changes before it have left.
    for (json& change : list) {
        TextChange& taken = read.changes.emplace_back();
        // A range that is null still counts as present, so at throws below and the change is not
        // mistaken for a whole replacement.
        taken.whole = !change.contains("range");
        if (!taken.whole) {
            const json& range = change["range"];
            taken.start = range.at("start").get<Position>();
            taken.end = range.at("end").get<Position>();
        }
        taken.text = TakeText(change);
    }
    return read;
}

void to_json(json& value, const Range& range)
{
    value = json::object();
    value["start"] = range.start;
    value["end"] = range.end;
}

void to_json(json& value, const InitializeResult& result)
{
    // In textDocumentSync, change 2 asks for incremental changes, the ones with a range that
    // TakeDidChangeParams reads. Only the position encoding depends on the result passed in.
    value = {{"capabilities",
              {{"positionEncoding", result.positionEncoding},
               {"textDocumentSync", {{"openClose", true}, {"change", 2}}},
               {"hoverProvider", true},
               {"definitionProvider", true},
               {"referencesProvider", true},
               {"renameProvider", {{"prepareProvider", true}}},
               {"codeActionProvider", {{"codeActionKinds", json::array({"refactor.rewrite"})}, {"resolveProvider", true}}},
               {"documentSymbolProvider", true},
               {"completionProvider", {{"triggerCharacters", json::array({" ", "\t"})}}},
               {"documentFormattingProvider", true},
               {"foldingRangeProvider", true}}},
             {"serverInfo", {{"name", "zeltls"}, {"version", ProjectVersion}}}};
}

void to_json(json& value, const Diagnostic& diagnostic)
{
    value = json::object();
    value["range"] = diagnostic.range;
    value["severity"] = diagnostic.severity;
    value["source"] = "zeltls";
    value["message"] = diagnostic.message;
}

void to_json(json& value, const PublishDiagnosticsParams& params)
{
    value = json::object();
    value["uri"] = params.uri;
    // An empty list is written as [], which makes the client drop the diagnostics it shows for
    // this uri.
    value["diagnostics"] = params.diagnostics;
    // Without a version the member is left out, not written as null.
    if (params.version) value["version"] = *params.version;
}

void to_json(json& value, const LogMessageParams& params)
{
    constexpr int Log = 4;  // of the levels Error 1, Warning 2, Info 3, Log 4
    value = json::object();
    value["type"] = Log;
    value["message"] = params.message;
}

void to_json(json& value, const Location& location)
{
    value = json::object();
    value["uri"] = location.uri;
    value["range"] = location.range;
}

void to_json(json& value, const PrepareRenameResult& result)
{
    value = json::object();
    value["range"] = result.range;
    value["placeholder"] = result.placeholder;
}

void to_json(json& value, const TextEdit& edit)
{
    value = json::object();
    value["range"] = edit.range;
    value["newText"] = edit.newText;
}

void to_json(json& value, const WorkspaceEdit& edit)
{
    value = json::object();
    // The uri is the key of the object, with the array of edits as its value; both levels are
    // created on first use.
    value["changes"][edit.uri] = edit.edits;
}

void to_json(json& value, const CodeAction& action)
{
    value = json::object();
    value["title"] = action.title;
    value["kind"] = action.kind;
    value["data"]["uri"] = action.uri;
    // Without an edit the member is absent, and the client can ask for it through a resolve
    // request that carries the data above.
    if (action.edit) value["edit"] = *action.edit;
}

void to_json(json& value, const Hover& hover)
{
    value = json::object();
    value["contents"]["kind"] = hover.markdown ? "markdown" : "plaintext";
    value["contents"]["value"] = hover.value;
    value["range"] = hover.range;
}

void to_json(json& value, const CompletionItem& item)
{
    value = json::object();
    value["label"] = item.label;
    value["detail"] = item.detail;
    value["kind"] = static_cast<int>(item.kind);
}

// The library keeps members sorted by name, so the text reads id, jsonrpc, result whatever the
// order of assignment. A null result is still written, since a successful answer must have that
// member.
std::string AnswerText(const json& id, json result)
{
    json answer = json::object();
    answer["jsonrpc"] = "2.0";
    answer["id"] = id;
    answer["result"] = std::move(result);
    return Dump(answer);
}

std::string ErrorAnswerText(const json& id, const RequestError& error)
{
    json answer = json::object();
    answer["jsonrpc"] = "2.0";
    answer["id"] = id;
    answer["error"]["code"] = error.code;
    answer["error"]["message"] = error.message;
    return Dump(answer);
}

// Has no id, which is what tells the client not to answer.
std::string NotificationText(std::string_view method, json params)
{
    json notification = json::object();
    notification["jsonrpc"] = "2.0";
    notification["method"] = method;
    notification["params"] = std::move(params);
    return Dump(notification);
}

namespace {

// The text of the large answers. A string is written as the library
// writes it: most of the outline's are names of printable ASCII without
// a quote or a backslash, copied as they are; any other goes through the
// library, whose escapes and whose mending of bytes that are not UTF-8
// every answer then shares.
void WriteString(std::string& text, std::string_view value)
{
    // Bytes of 0x80 and up fail the range test whether char is signed (negative) or unsigned
    // (above '~'), so UTF-8 text beyond ASCII goes to the library. An empty value is plain and
    // gives "".
    const bool plain =
        std::all_of(value.begin(), value.end(), [](char c) { return c >= ' ' && c <= '~' && c != '"' && c != '\\'; });
    if (!plain) {
        // Dump puts in the quotes itself, hence the early return.
        text += Dump(json(value));
        return;
    }
    text += '"';
    text += value;
    text += '"';
}

void WriteNumber(std::string& text, std::uint32_t number)
{
    // Ten digits hold the largest value, 4294967295, so to_chars cannot run out of room and its
    // error code needs no test. It writes no terminator; written.ptr marks the end.
    std::array<char, 10> digits{};
    const std::to_chars_result written = std::to_chars(digits.data(), digits.data() + digits.size(), number);
    text.append(digits.data(), written.ptr);
}

void WritePosition(std::string& text, const Position& position)
{
    text += "{\"character\":";
    WriteNumber(text, position.character);
    text += ",\"line\":";
    WriteNumber(text, position.line);
    text += '}';
}

void WriteRange(std::string& text, const Range& range)
{
    text += "{\"end\":";
    WritePosition(text, range.end);
    text += ",\"start\":";
    WritePosition(text, range.start);
    text += '}';
}

// A symbol's members but its children, and the brace that ends it.
void WriteSymbolMembers(std::string& text, const DocumentSymbol& symbol)
{
    // The opening brace is left to the caller, because "children" sorts before "detail" and may
    // have to stand between the two. The comma belongs to the optional member, so leaving detail
    // out leaves no stray comma; kind always follows.
    if (!symbol.detail.empty()) {
        text += "\"detail\":";
        WriteString(text, symbol.detail);
        text += ',';
    }
    text += "\"kind\":";
    WriteNumber(text, static_cast<std::uint32_t>(symbol.kind));
    text += ",\"name\":";
    WriteString(text, symbol.name);
    text += ",\"range\":";
    WriteRange(text, symbol.range);
    text += ",\"selectionRange\":";
    WriteRange(text, symbol.selectionRange);
    text += '}';
}

void StartElement(ArrayAnswer& answer)
{
    // Separates elements at the level now being written, be it the result array or a section's
    // children; firstElement serves both.
    if (!answer.firstElement) answer.text += ',';
    answer.firstElement = false;
}

// The section whose children were written gets its other members behind
// them; one without children is written whole.
void EndSection(ArrayAnswer& answer)
{
    // Nothing waits before the first section, nor in an answer made only of folding ranges.
    if (!answer.sectionOpen) return;
    answer.sectionOpen = false;
    if (answer.sectionHasChildren) {
        // Closes the children that WriteChild opened, so the section reads
        // {"children":[{...},{...}],"kind":...}, its brace closed by the tail.
        answer.text += "],";
    } else {
        StartElement(answer);
        answer.text += '{';
    }
    answer.text += answer.sectionTail;
    // Back in the result array, which now holds at least this section, so the next element needs a
    // comma.
    answer.firstElement = false;
}

}  // namespace

ArrayAnswer StartArrayAnswer(const json& id, std::size_t room)
{
    ArrayAnswer answer;
    // Only a first reservation: a longer answer still grows the string.
    answer.text.reserve(room);
    answer.text += "{\"id\":";
    answer.text += Dump(id);
    answer.text += ",\"jsonrpc\":\"2.0\",\"result\":[";
    return answer;
}

void WriteFoldingRange(ArrayAnswer& answer, const FoldingRange& range)
{
    StartElement(answer);
    answer.text += "{\"endLine\":";
    WriteNumber(answer.text, range.endLine);
    answer.text += ",\"kind\":\"region\",\"startLine\":";
    WriteNumber(answer.text, range.startLine);
    answer.text += '}';
}

void WriteSection(ArrayAnswer& answer, const DocumentSymbol& section)
{
    // The section before must be finished first, as its tail is about to be overwritten.
    EndSection(answer);
    answer.sectionTail.clear();
    // The names and details are copied into the tail here, so the views in section need not
    // outlive this call.
    WriteSymbolMembers(answer.sectionTail, section);
    answer.sectionOpen = true;
    answer.sectionHasChildren = false;
}

void WriteChild(ArrayAnswer& answer, const DocumentSymbol& child)
{
    // Only a section's first child opens its object. The comma against the section before is
    // written while firstElement still speaks of the result array; then the flag is set for the
    // new, empty children array, so this child gets no comma and the next one does. With no
    // section open, the child goes straight into the result array.
    if (answer.sectionOpen && !answer.sectionHasChildren) {
        StartElement(answer);
        answer.text += "{\"children\":[";
        answer.firstElement = true;
        answer.sectionHasChildren = true;
    }
    StartElement(answer);
    answer.text += '{';
    WriteSymbolMembers(answer.text, child);
}

std::string EndArrayAnswer(ArrayAnswer& answer)
{
    // Writes the last section, which no later WriteSection will finish. With no elements at all
    // the answer ends in "result":[]}.
    EndSection(answer);
    answer.text += "]}";
    return std::move(answer.text);
}

}  // namespace lsp
}  // namespace zelt
