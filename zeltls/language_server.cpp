#include "language_server.hpp"

#include <array>
#include <nlohmann/json.hpp>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "language_service.hpp"
#include "text_changes.hpp"
#include "version.hpp"

namespace zelt {

namespace {

using nlohmann::json;

// JSON-RPC's and the protocol's error codes.
constexpr int ParseError = -32700;
constexpr int InvalidRequest = -32600;
constexpr int MethodNotFound = -32601;
constexpr int InvalidParams = -32602;
constexpr int ServerNotInitialized = -32002;
constexpr int RequestFailed = -32803;

// A request that cannot be answered, with the error it gets instead.
struct RequestError {
    int code;
    std::string message;
};

struct Exchange {
    LanguageServer& server;
    std::vector<std::string>& out;
};

std::string Dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

void Send(Exchange& exchange, const json& message) { exchange.out.push_back(Dump(message)); }

json ErrorAnswer(const json& id, int code, std::string_view message)
{
    return {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
}

// Numbers as the protocol types them: an integer (32 bits) and a uinteger
// (0 up), both written without a fraction or an exponent. Any other value
// refuses the request, before it is cast to a C++ integer.
constexpr std::int64_t LeastInteger = -2147483648LL;
constexpr std::int64_t MostInteger = 2147483647;

std::int64_t IntegerMember(const json& object, const char* name, std::int64_t least)
{
    const json& value = object.at(name);
    if (value.is_number_unsigned() && value.get<std::uint64_t>() <= static_cast<std::uint64_t>(MostInteger))
        return static_cast<std::int64_t>(value.get<std::uint64_t>());
    if (value.is_number_integer() && !value.is_number_unsigned() && value.get<std::int64_t>() >= least &&
        value.get<std::int64_t>() <= MostInteger)
        return value.get<std::int64_t>();
    throw RequestError{InvalidParams, "\"" + std::string(name) + "\" is not an integer from " + std::to_string(least) +
                                          " to " + std::to_string(MostInteger) + ": " + Dump(value)};
}

std::uint32_t UintegerMember(const json& object, const char* name)
{
    return static_cast<std::uint32_t>(IntegerMember(object, name, 0));
}

// A document's version, where the client gives one (null is none).
std::optional<long long> VersionOf(const json& document)
{
    if (!document.contains("version") || document["version"].is_null()) return std::nullopt;
    return IntegerMember(document, "version", LeastInteger);
}

ClientPosition ClientPositionOf(const json& position)
{
    return {UintegerMember(position, "line"), UintegerMember(position, "character")};
}

// Positions: the service counts bytes of a line, the client the units of
// the encoding agreed on at the start.
std::string_view LineText(const SourceModel& model, std::uint32_t line)
{
    if (line >= model.lineStarts.size()) return {};
    const std::size_t start = model.lineStarts[line];
    std::size_t end = line + 1 < model.lineStarts.size() ? model.lineStarts[line + 1] : model.text.size();
    while (end > start && (model.text[end - 1] == '\n' || model.text[end - 1] == '\r')) --end;
    return std::string_view(model.text).substr(start, end - start);
}

// Objects are filled member by member: a list in braces would copy every
// value into them, which counts in an outline of some 20,000 symbols.
json PositionJson(const Exchange& exchange, const SourceModel& model, TextPosition position)
{
    json value = json::object();
    value["line"] = position.line;
    value["character"] = UnitsOfBytes(LineText(model, position.line), position.column, exchange.server.encoding);
    return value;
}

json RangeJson(const Exchange& exchange, const SourceModel& model, const TextRange& range)
{
    json value = json::object();
    value["start"] = PositionJson(exchange, model, range.start);
    value["end"] = PositionJson(exchange, model, range.end);
    return value;
}

TextPosition PositionFrom(const Exchange& exchange, const SourceModel& model, const json& position)
{
    const ClientPosition client = ClientPositionOf(position);
    return {client.line, static_cast<std::uint32_t>(BytesOfUnits(LineText(model, client.line), client.character,
                                                                 exchange.server.encoding))};
}

std::string UriOf(const json& params) { return params.at("textDocument").at("uri").get<std::string>(); }

OpenDocument& DocumentOf(Exchange& exchange, const json& params)
{
    const auto found = exchange.server.documents.find(UriOf(params));
    if (found == exchange.server.documents.end()) throw RequestError{InvalidParams, "the document is not open"};
    return found->second;
}

TextPosition RequestPosition(const Exchange& exchange, const SourceModel& model, const json& params)
{
    return PositionFrom(exchange, model, params.at("position"));
}

void PublishDiagnostics(Exchange& exchange, const std::string& uri, const OpenDocument* document)
{
    json diagnostics = json::array();
    if (document != nullptr)
        for (const Diagnostic& diagnostic : document->model.diagnostics)
            diagnostics.push_back({{"range", RangeJson(exchange, document->model, diagnostic.range)},
                                   {"severity", static_cast<int>(diagnostic.severity)},
                                   {"source", "zeltls"},
                                   {"message", diagnostic.message}});
    json params = json::object();
    params["uri"] = uri;
    params["diagnostics"] = std::move(diagnostics);
    if (document != nullptr) params["version"] = document->version;
    json notification = json::object();
    notification["jsonrpc"] = "2.0";
    notification["method"] = "textDocument/publishDiagnostics";
    notification["params"] = std::move(params);
    Send(exchange, notification);
}

// A document's text is taken out of its message, which is the handler's:
// a large text is not copied.
std::string TakeText(json& holder) { return std::move(holder.at("text").get_ref<std::string&>()); }

// The new analysis takes the place of the old one, in its stores: two are
// never held at once.
void Analyze(Exchange& exchange, const std::string& uri, OpenDocument& document, std::string text)
{
    Reanalyze(document.model, std::move(text));
    PublishDiagnostics(exchange, uri, &document);
}

// The member at the end of a path of names, or none where one is missing.
const json* MemberAt(const json& value, std::initializer_list<const char*> path)
{
    const json* at = &value;
    for (const char* name : path) {
        if (!at->is_object() || !at->contains(name)) return nullptr;
        at = &(*at)[name];
    }
    return at;
}

bool Offers(const json* offered, std::string_view value)
{
    return offered != nullptr && offered->is_array() && std::find(offered->begin(), offered->end(), value) != offered->end();
}

// Markdown unless the client's list of formats, in its order of liking,
// names plain text before it.
HoverFormat HoverFormatOf(const json* formats)
{
    if (formats != nullptr && formats->is_array())
        for (const json& format : *formats) {
            if (format == "markdown") return HoverFormat::Markdown;
            if (format == "plaintext") return HoverFormat::PlainText;
        }
    return HoverFormat::Markdown;
}

json Initialize(Exchange& exchange, json& params)
{
    exchange.server.initialized = true;
    const bool utf8 = Offers(MemberAt(params, {"capabilities", "general", "positionEncodings"}), "utf-8");
    exchange.server.encoding = utf8 ? PositionEncoding::Utf8 : PositionEncoding::Utf16;
    exchange.server.hoverFormat = HoverFormatOf(MemberAt(params, {"capabilities", "textDocument", "hover", "contentFormat"}));
    return {{"capabilities",
             {{"positionEncoding", utf8 ? "utf-8" : "utf-16"},
              {"textDocumentSync", {{"openClose", true}, {"change", 2}}},
              {"hoverProvider", true},
              {"definitionProvider", true},
              {"referencesProvider", true},
              {"renameProvider", {{"prepareProvider", true}}},
              {"documentSymbolProvider", true},
              {"completionProvider", {{"triggerCharacters", json::array({" ", "\t"})}}},
              {"documentFormattingProvider", true},
              {"foldingRangeProvider", true}}},
            {"serverInfo", {{"name", "zeltls"}, {"version", ProjectVersion}}}};
}

json Shutdown(Exchange& exchange, json&)
{
    exchange.server.shutDown = true;
    return nullptr;
}

json Exit(Exchange& exchange, json&)
{
    exchange.server.exitCode = exchange.server.shutDown ? 0 : 1;
    return nullptr;
}

json Ignore(Exchange&, json&) { return nullptr; }

json DidOpen(Exchange& exchange, json& params)
{
    json& item = params.at("textDocument");
    const std::string uri = item.at("uri").get<std::string>();
    const long long version = VersionOf(item).value_or(0);
    std::string text = TakeText(item);
    OpenDocument& document = exchange.server.documents[uri];
    document.version = version;
    Analyze(exchange, uri, document, std::move(text));
    return nullptr;
}

// Every change is read before the first is applied: one that cannot be
// read leaves the text as it was.
std::vector<TextChange> ChangesOf(json& params)
{
    json& list = params.at("contentChanges");
    if (!list.is_array()) throw RequestError{InvalidParams, "\"contentChanges\" is not an array"};
    std::vector<TextChange> changes;
    changes.reserve(list.size());
    for (json& change : list) {
        TextChange read;
        read.whole = !change.contains("range");
        if (!read.whole) {
            read.start = ClientPositionOf(change["range"].at("start"));
            read.end = ClientPositionOf(change["range"].at("end"));
        }
        read.text = TakeText(change);
        changes.push_back(std::move(read));
    }
    return changes;
}

json DidChange(Exchange& exchange, json& params)
{
    OpenDocument& document = DocumentOf(exchange, params);
    const std::vector<TextChange> changes = ChangesOf(params);
    const std::optional<long long> version = VersionOf(params.at("textDocument"));
    std::string text = ApplyChanges(document.model.text, changes, exchange.server.encoding);
    document.version = version.value_or(document.version + 1);
    Analyze(exchange, UriOf(params), document, std::move(text));
    return nullptr;
}

json DidClose(Exchange& exchange, json& params)
{
    const std::string uri = UriOf(params);
    exchange.server.documents.erase(uri);
    PublishDiagnostics(exchange, uri, nullptr);
    return nullptr;
}

json Location(const Exchange& exchange, const json& params, const SourceModel& model, const TextRange& range)
{
    return {{"uri", UriOf(params)}, {"range", RangeJson(exchange, model, range)}};
}

json Definition(Exchange& exchange, json& params)
{
    const SourceModel& model = DocumentOf(exchange, params).model;
    const std::optional<TextRange> found = FindDefinition(model, RequestPosition(exchange, model, params));
    return found ? Location(exchange, params, model, *found) : json(nullptr);
}

json References(Exchange& exchange, json& params)
{
    const SourceModel& model = DocumentOf(exchange, params).model;
    bool withDefinition = true;
    if (params.contains("context")) withDefinition = params["context"].value("includeDeclaration", true);
    json locations = json::array();
    for (const TextRange& range : FindReferences(model, RequestPosition(exchange, model, params), withDefinition))
        locations.push_back(Location(exchange, params, model, range));
    return locations;
}

json PrepareRenameAnswer(Exchange& exchange, json& params)
{
    const SourceModel& model = DocumentOf(exchange, params).model;
    const RenameTarget target = PrepareRename(model, RequestPosition(exchange, model, params));
    if (!target.refusal.empty()) throw RequestError{RequestFailed, target.refusal};
    return {{"range", RangeJson(exchange, model, target.range)}, {"placeholder", target.name}};
}

json TextEdits(const Exchange& exchange, const SourceModel& model, const std::vector<TextEdit>& edits)
{
    json list = json::array();
    for (const TextEdit& edit : edits) list.push_back({{"range", RangeJson(exchange, model, edit.range)}, {"newText", edit.newText}});
    return list;
}

json Rename(Exchange& exchange, json& params)
{
    const SourceModel& model = DocumentOf(exchange, params).model;
    const RenameEdits rename =
        RenameLabel(model, RequestPosition(exchange, model, params), params.at("newName").get<std::string>());
    if (!rename.refusal.empty()) throw RequestError{RequestFailed, rename.refusal};
    return {{"changes", {{UriOf(params), TextEdits(exchange, model, rename.edits)}}}};
}

int SymbolKindNumber(SymbolKind kind)
{
    switch (kind) {
    case SymbolKind::Section: return 3;  // Namespace
    case SymbolKind::Unit: return 23;    // Struct
    case SymbolKind::Program: return 12; // Function
    case SymbolKind::Block: return 20;   // Key
    }
    return 3;
}

// A large answer, such as the outline of some 20,000 blocks, is written
// element by element into one text by the library's own serializer: the
// whole answer is never held as one tree of values, and each element is
// one value that is filled again in place rather than made anew.
struct AnswerWriter {
    explicit AnswerWriter(std::size_t room) { text.reserve(room); }
    AnswerWriter(const AnswerWriter&) = delete;
    AnswerWriter& operator=(const AnswerWriter&) = delete;

    std::string text;
    nlohmann::detail::serializer<json> serializer{nlohmann::detail::output_adapter<char, std::string>(text), ' ',
                                                  json::error_handler_t::replace};
    bool firstElement = true;
};

void Write(AnswerWriter& writer, const json& value) { writer.serializer.dump(value, false, false, 0); }

void StartElement(AnswerWriter& writer)
{
    if (!writer.firstElement) writer.text += ',';
    writer.firstElement = false;
}

void StartArray(AnswerWriter& writer)
{
    writer.text += '[';
    writer.firstElement = true;
}

void EndArray(AnswerWriter& writer)
{
    writer.text += ']';
    writer.firstElement = false;
}

// The members of an answer are written in the order of their names, so
// its result comes last: the answer is written with a null result, which
// is then taken off for the result written behind it.
void StartAnswer(AnswerWriter& writer, const json& id)
{
    json answer = json::object();
    answer["jsonrpc"] = "2.0";
    answer["id"] = id;
    answer["result"] = nullptr;
    Write(writer, answer);
    writer.text.resize(writer.text.size() - std::string_view("null}").size());
}

void EndAnswer(Exchange& exchange, AnswerWriter& writer)
{
    writer.text += '}';
    exchange.out.push_back(std::move(writer.text));
}

// A symbol's value is made once with every member and filled again for
// each symbol through references to its members kept at hand: no member
// is looked up by its name and no text is made anew for each symbol.
struct PositionSlots {
    json::number_unsigned_t* line = nullptr;
    json::number_unsigned_t* character = nullptr;
};

struct SymbolValue {
    json value = json::object();
    std::string* name = nullptr;
    std::string* detail = nullptr;  // none: the value has no detail
    json::number_integer_t* kind = nullptr;
    std::array<PositionSlots, 4> positions;  // of the range and the selection, start and end each
};

template <typename Number>
Number* NumberSlot(json& member)
{
    member = Number{0};
    return &member.get_ref<Number&>();
}

std::string* TextSlot(json& member)
{
    member = std::string();
    return &member.get_ref<std::string&>();
}

SymbolValue MakeSymbolValue(bool withDetail)
{
    SymbolValue symbol;
    symbol.name = TextSlot(symbol.value["name"]);
    if (withDetail) symbol.detail = TextSlot(symbol.value["detail"]);
    symbol.kind = NumberSlot<json::number_integer_t>(symbol.value["kind"]);
    std::size_t slot = 0;
    for (const char* range : {"range", "selectionRange"}) {
        for (const char* end : {"start", "end"}) {
            json& position = symbol.value[range][end];
            symbol.positions[slot].line = NumberSlot<json::number_unsigned_t>(position["line"]);
            symbol.positions[slot].character = NumberSlot<json::number_unsigned_t>(position["character"]);
            ++slot;
        }
    }
    return symbol;
}

struct SymbolValues {
    SymbolValue withDetail = MakeSymbolValue(true);
    SymbolValue withoutDetail = MakeSymbolValue(false);
};

void FillPosition(const Exchange& exchange, const SourceModel& model, TextPosition position, PositionSlots slots)
{
    *slots.line = position.line;
    *slots.character = UnitsOfBytes(LineText(model, position.line), position.column, exchange.server.encoding);
}

// The value of a symbol but its children.
const json& FillSymbol(const Exchange& exchange, const SourceModel& model, const DocumentSymbol& symbol,
                       SymbolValues& values)
{
    SymbolValue& value = symbol.detail.empty() ? values.withoutDetail : values.withDetail;
    if (symbol.name.empty())
        *value.name = "?";
    else
        *value.name = symbol.name;
    if (value.detail != nullptr) *value.detail = symbol.detail;
    *value.kind = SymbolKindNumber(symbol.kind);
    FillPosition(exchange, model, symbol.range.start, value.positions[0]);
    FillPosition(exchange, model, symbol.range.end, value.positions[1]);
    FillPosition(exchange, model, symbol.selection.start, value.positions[2]);
    FillPosition(exchange, model, symbol.selection.end, value.positions[3]);
    return value.value;
}

// The outline as the library gives it, one symbol at a time. A symbol's
// members are written in the order of their names, and "children" comes
// first: a section's children are written, then its other members behind
// them in place of their object's brace.
struct OutlineWriter {
    const Exchange& exchange;
    const SourceModel& model;
    AnswerWriter& writer;
    SymbolValues values;
    std::optional<DocumentSymbol> section;  // the one whose children are being written
    bool sectionHasChildren = false;
};

void EndSection(OutlineWriter& outline)
{
    if (!outline.section) return;
    AnswerWriter& writer = outline.writer;
    const json& value = FillSymbol(outline.exchange, outline.model, *outline.section, outline.values);
    if (!outline.sectionHasChildren) {
        StartElement(writer);
        Write(writer, value);
        return;
    }
    EndArray(writer);
    const std::size_t brace = writer.text.size();
    Write(writer, value);
    writer.text[brace] = ',';
}

void WriteOutlineSymbol(OutlineWriter& outline, const DocumentSymbol& symbol)
{
    AnswerWriter& writer = outline.writer;
    if (symbol.kind == SymbolKind::Section) {
        EndSection(outline);
        outline.section = symbol;
        outline.sectionHasChildren = false;
        return;
    }
    if (!outline.sectionHasChildren) {
        StartElement(writer);
        writer.text += "{\"children\":";
        StartArray(writer);
        outline.sectionHasChildren = true;
    }
    StartElement(writer);
    Write(writer, FillSymbol(outline.exchange, outline.model, symbol, outline.values));
}

// An answer is some 250 bytes for each symbol, and a symbol is a label or
// a unit line; room that is never written is never backed by memory, so
// it is taken generously, and the text does not move while it grows.
std::size_t SymbolRoom(const SourceModel& model) { return 64 + 400 * (model.labels.size() + UnitCount); }

// The C library keeps the memory that an analysis freed (zeltmake's stores
// and the texts it read) for the next one. The outline's answer is the
// largest thing the server makes, on top of the analysis: the memory kept
// is given back first, which costs the next analysis the faulting in of
// that memory again.
void GiveBackFreeMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void Symbols(Exchange& exchange, const json& params, const json& id)
{
    const SourceModel& model = DocumentOf(exchange, params).model;
    GiveBackFreeMemory();
    AnswerWriter writer(SymbolRoom(model));
    StartAnswer(writer, id);
    StartArray(writer);
    OutlineWriter outline{exchange, model, writer, {}, {}, false};
    VisitOutline(model, [&outline](const DocumentSymbol& symbol) { WriteOutlineSymbol(outline, symbol); });
    EndSection(outline);
    EndArray(writer);
    EndAnswer(exchange, writer);
}

json Hover(Exchange& exchange, json& params)
{
    const SourceModel& model = DocumentOf(exchange, params).model;
    const HoverFormat format = exchange.server.hoverFormat;
    const std::optional<HoverText> hover = HoverAt(model, RequestPosition(exchange, model, params), format);
    if (!hover) return nullptr;
    return {{"contents", {{"kind", format == HoverFormat::PlainText ? "plaintext" : "markdown"}, {"value", hover->text}}},
            {"range", RangeJson(exchange, model, hover->range)}};
}

json Complete(Exchange& exchange, json& params)
{
    const SourceModel& model = DocumentOf(exchange, params).model;
    json items = json::array();
    for (const Completion& item : CompleteAt(model, RequestPosition(exchange, model, params)))
        items.push_back({{"label", item.label},
                         {"detail", item.detail},
                         {"kind", item.kind == CompletionKind::Command ? 14 : 18}});  // Keyword, Reference
    return items;
}

json Format(Exchange& exchange, json& params)
{
    const SourceModel& model = DocumentOf(exchange, params).model;
    return TextEdits(exchange, model, FormatSource(model));
}

void Folding(Exchange& exchange, const json& params, const json& id)
{
    const SourceModel& model = DocumentOf(exchange, params).model;
    const std::vector<FoldingLines> folds = FoldingRanges(model);
    AnswerWriter writer(64 + 64 * folds.size());
    StartAnswer(writer, id);
    StartArray(writer);
    json range = json::object();
    range["kind"] = "region";
    for (const FoldingLines& lines : folds) {
        StartElement(writer);
        range["startLine"] = lines.first;
        range["endLine"] = lines.last;
        Write(writer, range);
    }
    EndArray(writer);
    EndAnswer(exchange, writer);
}

// A handler gives its result as a value, or writes its whole answer
// (AnswerWriter) where the result is large.
struct Method {
    std::string_view name;
    json (*handle)(Exchange&, json& params);  // the params are its own, to take texts from
    void (*writeAnswer)(Exchange&, const json&, const json&) = nullptr;
};

// Every method the server knows: requests are answered, notifications not.
constexpr std::array Methods = {
    Method{"initialize", Initialize},
    Method{"initialized", Ignore},
    Method{"shutdown", Shutdown},
    Method{"exit", Exit},
    Method{"textDocument/didOpen", DidOpen},
    Method{"textDocument/didChange", DidChange},
    Method{"textDocument/didClose", DidClose},
    Method{"textDocument/definition", Definition},
    Method{"textDocument/references", References},
    Method{"textDocument/prepareRename", PrepareRenameAnswer},
    Method{"textDocument/rename", Rename},
    Method{"textDocument/documentSymbol", nullptr, Symbols},
    Method{"textDocument/hover", Hover},
    Method{"textDocument/completion", Complete},
    Method{"textDocument/formatting", Format},
    Method{"textDocument/foldingRange", nullptr, Folding},
};

const Method* FindMethod(std::string_view name)
{
    for (const Method& method : Methods)
        if (method.name == name) return &method;
    return nullptr;
}

// The order of the protocol: nothing but "initialize" and "exit" before
// "initialize", nothing but "exit" after "shutdown".
std::optional<RequestError> OutOfOrder(const LanguageServer& server, std::string_view name)
{
    if (name == "exit") return std::nullopt;
    if (!server.initialized && name != "initialize") return RequestError{ServerNotInitialized, "the server is not initialized"};
    if (server.shutDown) return RequestError{InvalidRequest, "the server is shutting down"};
    return std::nullopt;
}

void HandleParsed(Exchange& exchange, json& message)
{
    if (!message.is_object() || !message.contains("method") || !message["method"].is_string()) {
        // An answer to a request of ours (the server sends none) needs nothing.
        if (message.is_object() && message.contains("id") && !message.contains("method")) return;
        Send(exchange, ErrorAnswer(message.is_object() && message.contains("id") ? message["id"] : json(nullptr),
                                   InvalidRequest, "not a JSON-RPC request"));
        return;
    }
    const std::string name = message["method"].get<std::string>();
    const bool request = message.contains("id");
    const json id = request ? message["id"] : json(nullptr);
    json noParams = json::object();
    json& params = message.contains("params") ? message["params"] : noParams;
    const Method* method = FindMethod(name);
    try {
        if (const std::optional<RequestError> refusal = OutOfOrder(exchange.server, name)) throw *refusal;
        if (method == nullptr) throw RequestError{MethodNotFound, "unknown method: " + name};
        if (method->writeAnswer != nullptr) {
            if (request) method->writeAnswer(exchange, params, id);
            return;
        }
        json result = method->handle(exchange, params);
        if (!request) return;
        json answer = json::object();
        answer["jsonrpc"] = "2.0";
        answer["id"] = id;
        answer["result"] = std::move(result);
        Send(exchange, answer);
    } catch (const RequestError& error) {
        if (request) Send(exchange, ErrorAnswer(id, error.code, error.message));
    } catch (const json::exception& error) {
        if (request) Send(exchange, ErrorAnswer(id, InvalidParams, error.what()));
    }
}

}  // namespace

std::string RefusedFrameAnswer(std::string_view fault) { return Dump(ErrorAnswer(nullptr, ParseError, fault)); }

std::vector<std::string> HandleMessage(LanguageServer& server, std::string_view message)
{
    std::vector<std::string> out;
    Exchange exchange{server, out};
    json parsed = json::parse(message, nullptr, false);
    // A client that sends bytes which are not UTF-8 gets them read as the
    // reader reads them: each a character of a word; and a lone surrogate
    // as U+FFFD, as the JSON reader refuses it.
    if (parsed.is_discarded()) parsed = json::parse(WithValidUtf8(WithoutLoneSurrogates(message)), nullptr, false);
    if (parsed.is_discarded()) {
        Send(exchange, ErrorAnswer(nullptr, ParseError, "the message is not JSON"));
        return out;
    }
    HandleParsed(exchange, parsed);
    return out;
}

}  // namespace zelt
