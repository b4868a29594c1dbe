#include "language_server.hpp"

#include <array>
#include <nlohmann/json.hpp>

#include "language_service.hpp"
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
    const auto line = position.at("line").get<std::uint32_t>();
    const auto units = position.at("character").get<std::size_t>();
    return {line, static_cast<std::uint32_t>(BytesOfUnits(LineText(model, line), units, exchange.server.encoding))};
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

// The new analysis takes the place of the old one, in its stores: two are
// never held at once.
void Analyze(Exchange& exchange, const std::string& uri, OpenDocument& document, std::string text)
{
    Reanalyze(document.model, std::move(text));
    PublishDiagnostics(exchange, uri, &document);
}

// The end of the line that goes on at `at`.
std::size_t LineEndIn(std::string_view text, std::size_t at)
{
    while (at < text.size() && text[at] != '\r' && text[at] != '\n') ++at;
    return at;
}

// The byte offset in `text` of a position of the client.
std::size_t OffsetInText(const Exchange& exchange, std::string_view text, const json& position)
{
    const auto line = position.at("line").get<std::size_t>();
    std::size_t start = 0;
    for (std::size_t at = 0; at < line; ++at) {
        const std::size_t end = LineEndIn(text, start);
        if (end == text.size()) return text.size();
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    const std::size_t end = LineEndIn(text, start);
    return start + BytesOfUnits(text.substr(start, end - start), position.at("character").get<std::size_t>(),
                                exchange.server.encoding);
}

json Initialize(Exchange& exchange, const json& params)
{
    exchange.server.initialized = true;
    const json* offered = nullptr;
    if (params.contains("capabilities") && params["capabilities"].contains("general"))
        if (const json& general = params["capabilities"]["general"]; general.contains("positionEncodings"))
            offered = &general["positionEncodings"];
    const bool utf8 = offered != nullptr && offered->is_array() &&
                      std::find(offered->begin(), offered->end(), "utf-8") != offered->end();
    exchange.server.encoding = utf8 ? PositionEncoding::Utf8 : PositionEncoding::Utf16;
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

json Shutdown(Exchange& exchange, const json&)
{
    exchange.server.shutDown = true;
    return nullptr;
}

json Exit(Exchange& exchange, const json&)
{
    exchange.server.exitCode = exchange.server.shutDown ? 0 : 1;
    return nullptr;
}

json Ignore(Exchange&, const json&) { return nullptr; }

json DidOpen(Exchange& exchange, const json& params)
{
    const json& item = params.at("textDocument");
    const std::string uri = item.at("uri").get<std::string>();
    OpenDocument& document = exchange.server.documents[uri];
    document.version = item.value("version", 0LL);
    Analyze(exchange, uri, document, item.at("text").get<std::string>());
    return nullptr;
}

json DidChange(Exchange& exchange, const json& params)
{
    OpenDocument& document = DocumentOf(exchange, params);
    std::string text = document.model.text;
    for (const json& change : params.at("contentChanges")) {
        if (!change.contains("range")) {
            text = change.at("text").get<std::string>();
            continue;
        }
        const std::size_t start = OffsetInText(exchange, text, change["range"].at("start"));
        const std::size_t end = std::max(start, OffsetInText(exchange, text, change["range"].at("end")));
        text.replace(start, end - start, change.at("text").get<std::string>());
    }
    document.version = params.at("textDocument").value("version", document.version + 1);
    Analyze(exchange, UriOf(params), document, std::move(text));
    return nullptr;
}

json DidClose(Exchange& exchange, const json& params)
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

json Definition(Exchange& exchange, const json& params)
{
    const SourceModel& model = DocumentOf(exchange, params).model;
    const std::optional<TextRange> found = FindDefinition(model, RequestPosition(exchange, model, params));
    return found ? Location(exchange, params, model, *found) : json(nullptr);
}

json References(Exchange& exchange, const json& params)
{
    const SourceModel& model = DocumentOf(exchange, params).model;
    bool withDefinition = true;
    if (params.contains("context")) withDefinition = params["context"].value("includeDeclaration", true);
    json locations = json::array();
    for (const TextRange& range : FindReferences(model, RequestPosition(exchange, model, params), withDefinition))
        locations.push_back(Location(exchange, params, model, range));
    return locations;
}

json PrepareRenameAnswer(Exchange& exchange, const json& params)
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

json Rename(Exchange& exchange, const json& params)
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

json SymbolJson(const Exchange& exchange, const SourceModel& model, const DocumentSymbol& symbol)
{
    json value = json::object();
    value["name"] = symbol.name.empty() ? std::string("?") : symbol.name;
    value["kind"] = SymbolKindNumber(symbol.kind);
    value["range"] = RangeJson(exchange, model, symbol.range);
    value["selectionRange"] = RangeJson(exchange, model, symbol.selection);
    if (!symbol.detail.empty()) value["detail"] = symbol.detail;
    return value;
}

// An answer of many elements, such as the outline of some 20,000 blocks:
// each element is made and written by the library on its own, and the
// texts are joined into one array, so that the whole answer is never held
// as one tree of values.
struct ArrayText {
    std::string text = "[";
};

void AppendElement(ArrayText& array, const json& element)
{
    if (array.text.size() > 1) array.text += ',';
    array.text += Dump(element);
}

std::string ClosedArray(ArrayText& array)
{
    array.text += ']';
    return std::move(array.text);
}

// A symbol with its children, each child written on its own.
void AppendSymbol(const Exchange& exchange, const SourceModel& model, const DocumentSymbol& symbol, ArrayText& array)
{
    json value = SymbolJson(exchange, model, symbol);
    if (symbol.children.empty()) {
        AppendElement(array, value);
        return;
    }
    ArrayText children;
    for (const DocumentSymbol& child : symbol.children) AppendElement(children, SymbolJson(exchange, model, child));
    value["children"] = json::array();
    std::string text = Dump(value);
    const std::size_t empty = text.find("\"children\":[]");
    text.replace(empty + 11, 2, ClosedArray(children));
    if (array.text.size() > 1) array.text += ',';
    array.text += text;
}

std::string Symbols(Exchange& exchange, const json& params)
{
    const SourceModel& model = DocumentOf(exchange, params).model;
    ArrayText symbols;
    for (const DocumentSymbol& section : OutlineSymbols(model)) AppendSymbol(exchange, model, section, symbols);
    return ClosedArray(symbols);
}

json Hover(Exchange& exchange, const json& params)
{
    const SourceModel& model = DocumentOf(exchange, params).model;
    const std::optional<HoverText> hover = HoverAt(model, RequestPosition(exchange, model, params));
    if (!hover) return nullptr;
    return {{"contents", {{"kind", "markdown"}, {"value", hover->markdown}}}, {"range", RangeJson(exchange, model, hover->range)}};
}

json Complete(Exchange& exchange, const json& params)
{
    const SourceModel& model = DocumentOf(exchange, params).model;
    json items = json::array();
    for (const Completion& item : CompleteAt(model, RequestPosition(exchange, model, params)))
        items.push_back({{"label", item.label},
                         {"detail", item.detail},
                         {"kind", item.kind == CompletionKind::Command ? 14 : 18}});  // Keyword, Reference
    return items;
}

json Format(Exchange& exchange, const json& params)
{
    const SourceModel& model = DocumentOf(exchange, params).model;
    return TextEdits(exchange, model, FormatSource(model));
}

std::string Folding(Exchange& exchange, const json& params)
{
    const SourceModel& model = DocumentOf(exchange, params).model;
    ArrayText ranges;
    for (const FoldingLines& lines : FoldingRanges(model)) {
        json range = json::object();
        range["startLine"] = lines.first;
        range["endLine"] = lines.last;
        range["kind"] = "region";
        AppendElement(ranges, range);
    }
    return ClosedArray(ranges);
}

// A handler gives its result as a value, or as the text of an array
// (ArrayText) where the result is large.
struct Method {
    std::string_view name;
    json (*handle)(Exchange&, const json&);
    std::string (*handleArray)(Exchange&, const json&) = nullptr;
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

// The answer's members are written in the order of their names, so the
// result comes last: its null is where the array's text goes.
void SendArrayAnswer(Exchange& exchange, const json& id, const std::string& array)
{
    json answer = json::object();
    answer["jsonrpc"] = "2.0";
    answer["id"] = id;
    answer["result"] = nullptr;
    std::string text = Dump(answer);
    text.replace(text.size() - 5, 4, array);
    exchange.out.push_back(std::move(text));
}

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

void HandleParsed(Exchange& exchange, const json& message)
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
    const json params = message.contains("params") ? message["params"] : json::object();
    const Method* method = FindMethod(name);
    try {
        if (const std::optional<RequestError> refusal = OutOfOrder(exchange.server, name)) throw *refusal;
        if (method == nullptr) throw RequestError{MethodNotFound, "unknown method: " + name};
        if (method->handleArray != nullptr) {
            std::string array = method->handleArray(exchange, params);
            if (request) SendArrayAnswer(exchange, id, array);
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

std::vector<std::string> HandleMessage(LanguageServer& server, std::string_view message)
{
    std::vector<std::string> out;
    Exchange exchange{server, out};
    json parsed = json::parse(message, nullptr, false);
    // A client that sends bytes which are not UTF-8 gets them read as the
    // reader reads them: each a character of a word.
    if (parsed.is_discarded()) parsed = json::parse(WithValidUtf8(message), nullptr, false);
    if (parsed.is_discarded()) {
        Send(exchange, ErrorAnswer(nullptr, ParseError, "the message is not JSON"));
        return out;
    }
    HandleParsed(exchange, parsed);
    return out;
}

}  // namespace zelt
