#include "language_server.hpp"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "language_service.hpp"
#include "naming.hpp"
#include "protocol.hpp"
#include "text_changes.hpp"

namespace zelt {

namespace {

using nlohmann::json;

// What a request that only reads is given: one open document and the
// terms agreed on at the start, neither of which it can change.
struct DocumentView {
    const SourceModel& model;
    PositionEncoding encoding;
    HoverFormat hoverFormat;
    bool resolvesActionEdits;
};

DocumentView ViewOf(const LanguageServer& server, const OpenDocument& document)
{
    return {document.model, server.encoding, server.hoverFormat, server.resolvesActionEdits};
}

// What a message that changes the server is given: the server, and the
// messages it sends on the way.
struct Exchange {
    LanguageServer& server;
    std::vector<std::string>& out;
};

// What the server drops goes to its log: standard error where it was
// asked for, else the client's log at the level Log.
void Log(Exchange& exchange, const std::string& text)
{
    if (exchange.server.log != nullptr) {
        const std::string line = text + "\r\n";
        std::fwrite(line.data(), 1, line.size(), exchange.server.log);
        std::fflush(exchange.server.log);
        return;
    }
    exchange.out.push_back(lsp::NotificationText("window/logMessage", lsp::LogMessageParams{text}));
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

lsp::Position ClientPositionOf(const DocumentView& view, TextPosition position)
{
    return {position.line,
            static_cast<std::uint32_t>(UnitsOfBytes(LineText(view.model, position.line), position.column, view.encoding))};
}

lsp::Range ClientRangeOf(const DocumentView& view, const TextRange& range)
{
    return {ClientPositionOf(view, range.start), ClientPositionOf(view, range.end)};
}

TextPosition ServicePositionOf(const DocumentView& view, lsp::Position position)
{
    return {position.line, static_cast<std::uint32_t>(
                               BytesOfUnits(LineText(view.model, position.line), position.character, view.encoding))};
}

std::vector<lsp::TextEdit> ClientEditsOf(const DocumentView& view, const std::vector<TextEdit>& edits)
{
    std::vector<lsp::TextEdit> written;
    written.reserve(edits.size());
    for (const TextEdit& edit : edits) written.push_back({ClientRangeOf(view, edit.range), edit.newText});
    return written;
}

const OpenDocument& OpenDocumentOf(const LanguageServer& server, const std::string& uri)
{
    const auto found = server.documents.find(uri);
    if (found == server.documents.end()) throw RequestError{InvalidParams, "the document is not open"};
    return found->second;
}

// --- the requests that only read ---------------------------------------------

json Definition(const DocumentView& view, const lsp::PositionParams& params)
{
    const std::optional<TextRange> found = FindDefinition(view.model, ServicePositionOf(view, params.position));
    if (!found) return nullptr;
    return lsp::Location{params.uri, ClientRangeOf(view, *found)};
}

json References(const DocumentView& view, const lsp::ReferenceParams& params)
{
    std::vector<lsp::Location> locations;
    for (const TextRange& range :
         FindReferences(view.model, ServicePositionOf(view, params.position), params.includeDeclaration))
        locations.push_back({params.uri, ClientRangeOf(view, range)});
    return locations;
}

json PrepareRenameAnswer(const DocumentView& view, const lsp::PositionParams& params)
{
    const RenameTarget target = PrepareRename(view.model, ServicePositionOf(view, params.position));
    if (!target.refusal.empty()) throw RequestError{RequestFailed, target.refusal};
    return lsp::PrepareRenameResult{ClientRangeOf(view, target.range), target.name};
}

json Rename(const DocumentView& view, const lsp::RenameParams& params)
{
    const RenameEdits rename = RenameLabel(view.model, ServicePositionOf(view, params.position), params.newName);
    if (!rename.refusal.empty()) throw RequestError{RequestFailed, rename.refusal};
    return lsp::WorkspaceEdit{params.uri, ClientEditsOf(view, rename.edits)};
}

// One action, on the whole text: every label named by meaning, offered
// only where the text assembles. Its edit renames some 40,000 mentions of
// a large source, too many to make at every move of the cursor: a client
// that asks for it when the action is chosen gets it then, any other one
// with the action, which is then offered only where it changes the text.
constexpr std::string_view NamingAction = "Name every label by meaning";

json CodeActions(const DocumentView& view, const lsp::DocumentParams& params)
{
    std::vector<lsp::CodeAction> actions;
    if (!view.model.assembles) return actions;
    if (view.resolvesActionEdits) {
        actions.push_back({std::string(NamingAction), "refactor.rewrite", params.uri, std::nullopt});
        return actions;
    }
    const std::vector<TextEdit> edits = EditsNamingByMeaning(view.model);
    if (!edits.empty())
        actions.push_back({std::string(NamingAction), "refactor.rewrite", params.uri,
                           lsp::WorkspaceEdit{params.uri, ClientEditsOf(view, edits)}});
    return actions;
}

json ResolveCodeAction(const DocumentView& view, const lsp::CodeActionResolveParams& params)
{
    return lsp::CodeAction{std::string(NamingAction), "refactor.rewrite", params.uri,
                           lsp::WorkspaceEdit{params.uri, ClientEditsOf(view, EditsNamingByMeaning(view.model))}};
}

json Hover(const DocumentView& view, const lsp::PositionParams& params)
{
    const std::optional<HoverText> hover = HoverAt(view.model, ServicePositionOf(view, params.position), view.hoverFormat);
    if (!hover) return nullptr;
    return lsp::Hover{view.hoverFormat == HoverFormat::Markdown, hover->text, ClientRangeOf(view, hover->range)};
}

json Complete(const DocumentView& view, const lsp::PositionParams& params)
{
    std::vector<lsp::CompletionItem> items;
    for (const Completion& item : CompleteAt(view.model, ServicePositionOf(view, params.position)))
        items.push_back({item.label, item.detail,
                         item.kind == CompletionKind::Command ? lsp::CompletionItemKind::Keyword
                                                              : lsp::CompletionItemKind::Reference});
    return items;
}

json Format(const DocumentView& view, const lsp::DocumentParams&) { return ClientEditsOf(view, FormatSource(view.model)); }

lsp::SymbolKind ClientKindOf(SymbolKind kind)
{
    switch (kind) {
    case SymbolKind::Section: return lsp::SymbolKind::Namespace;
    case SymbolKind::Unit: return lsp::SymbolKind::Struct;
    case SymbolKind::Program: return lsp::SymbolKind::Function;
    case SymbolKind::Block: return lsp::SymbolKind::Key;
    }
    return lsp::SymbolKind::Namespace;
}

lsp::DocumentSymbol ClientSymbolOf(const DocumentView& view, const DocumentSymbol& symbol)
{
    return {symbol.name.empty() ? std::string_view("?") : std::string_view(symbol.name), symbol.detail,
            ClientKindOf(symbol.kind), ClientRangeOf(view, symbol.range), ClientRangeOf(view, symbol.selection)};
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

// The outline as the library makes it, one symbol at a time: it is never
// held whole beside its answer.
std::string Symbols(const DocumentView& view, const lsp::DocumentParams&, const json& id)
{
    GiveBackFreeMemory();
    lsp::ArrayAnswer answer = lsp::StartArrayAnswer(id, SymbolRoom(view.model));
    VisitOutline(view.model, [&](const DocumentSymbol& symbol) {
        if (symbol.kind == SymbolKind::Section)
            lsp::WriteSection(answer, ClientSymbolOf(view, symbol));
        else
            lsp::WriteChild(answer, ClientSymbolOf(view, symbol));
    });
    return lsp::EndArrayAnswer(answer);
}

std::string Folding(const DocumentView& view, const lsp::DocumentParams&, const json& id)
{
    const std::vector<FoldingLines> folds = FoldingRanges(view.model);
    lsp::ArrayAnswer answer = lsp::StartArrayAnswer(id, 64 + 64 * folds.size());
    for (const FoldingLines& lines : folds) lsp::WriteFoldingRange(answer, {lines.first, lines.last});
    return lsp::EndArrayAnswer(answer);
}

// A request about one document: its params read, the document found,
// and the answer asked of a function that can change neither.
template <typename Params, json (*answer)(const DocumentView&, const Params&)>
json Ask(const LanguageServer& server, const json& message)
{
    const Params params = message.get<Params>();
    return answer(ViewOf(server, OpenDocumentOf(server, params.uri)), params);
}

// The same for a large answer, which its function writes whole.
template <typename Params, std::string (*write)(const DocumentView&, const Params&, const json& id)>
std::string AskLarge(const LanguageServer& server, const json& message, const json& id)
{
    const Params params = message.get<Params>();
    return write(ViewOf(server, OpenDocumentOf(server, params.uri)), params, id);
}

// --- the messages that change the server -------------------------------------

// Markdown unless the client's list of formats, in its order of liking,
// names plain text before it.
HoverFormat HoverFormatOf(const std::vector<std::string>& formats)
{
    for (const std::string& format : formats) {
        if (format == "markdown") return HoverFormat::Markdown;
        if (format == "plaintext") return HoverFormat::PlainText;
    }
    return HoverFormat::Markdown;
}

json Initialize(Exchange& exchange, json& message)
{
    const auto params = message.get<lsp::InitializeParams>();
    const std::vector<std::string>& encodings = params.positionEncodings;
    const bool utf8 = std::find(encodings.begin(), encodings.end(), "utf-8") != encodings.end();
    exchange.server.initialized = true;
    exchange.server.encoding = utf8 ? PositionEncoding::Utf8 : PositionEncoding::Utf16;
    exchange.server.hoverFormat = HoverFormatOf(params.hoverFormats);
    const std::vector<std::string>& resolved = params.codeActionResolvedProperties;
    exchange.server.resolvesActionEdits = std::find(resolved.begin(), resolved.end(), "edit") != resolved.end();
    return lsp::InitializeResult{utf8 ? "utf-8" : "utf-16"};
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

void PublishDiagnostics(Exchange& exchange, const std::string& uri, const OpenDocument* document)
{
    lsp::PublishDiagnosticsParams params{uri, std::nullopt, {}};
    if (document != nullptr) {
        const DocumentView view = ViewOf(exchange.server, *document);
        params.version = document->version;
        params.diagnostics.reserve(document->model.diagnostics.size());
        for (const Diagnostic& diagnostic : document->model.diagnostics)
            params.diagnostics.push_back(
                {ClientRangeOf(view, diagnostic.range), static_cast<int>(diagnostic.severity), diagnostic.message});
    }
    exchange.out.push_back(lsp::NotificationText("textDocument/publishDiagnostics", params));
}

// The new analysis takes the place of the old one, in its stores: two are
// never held at once.
void Analyze(Exchange& exchange, const std::string& uri, OpenDocument& document, std::string text)
{
    Reanalyze(document.model, std::move(text));
    PublishDiagnostics(exchange, uri, &document);
}

json DidOpen(Exchange& exchange, json& message)
{
    lsp::DidOpenParams params = lsp::TakeDidOpenParams(message);
    OpenDocument& document = exchange.server.documents[params.uri];
    document.version = params.version.value_or(0);
    Analyze(exchange, params.uri, document, std::move(params.text));
    return nullptr;
}

// A change to a document that is not open has nothing to stand on.
RequestError NotOpen(const std::string& uri) { return {InvalidParams, uri + " is not open"}; }

// Every change is read before the first is applied: one that cannot be
// read leaves the text as it was.
json DidChange(Exchange& exchange, json& message)
{
    const lsp::DidChangeParams params = lsp::TakeDidChangeParams(message);
    const auto found = exchange.server.documents.find(params.uri);
    if (found == exchange.server.documents.end()) throw NotOpen(params.uri);
    OpenDocument& document = found->second;
    std::string text = ApplyChanges(document.model.text, params.changes, exchange.server.encoding);
    document.version = params.version.value_or(document.version + 1);
    Analyze(exchange, params.uri, document, std::move(text));
    return nullptr;
}

json DidClose(Exchange& exchange, json& message)
{
    const auto params = message.get<lsp::DocumentParams>();
    if (exchange.server.documents.erase(params.uri) == 0) throw NotOpen(params.uri);
    PublishDiagnostics(exchange, params.uri, nullptr);
    return nullptr;
}

// --- the table ------------------------------------------------------------------

// A method the server knows, with at most one of its handlers: one that
// may change the server (its params are its own, to take texts from), one
// that only reads it, or one that only reads it and writes its whole
// answer, a large one. A method with none needs nothing done.
struct Method {
    std::string_view name;
    json (*change)(Exchange&, json& params) = nullptr;
    json (*read)(const LanguageServer&, const json& params) = nullptr;
    std::string (*writeAnswer)(const LanguageServer&, const json& params, const json& id) = nullptr;
};

// Every method the server knows: requests are answered, notifications not.
// A request is answered before the next message is read, so there is
// nothing that "$/cancelRequest" could still stop.
constexpr std::array Methods = {
    Method{.name = "initialize", .change = Initialize},
    Method{.name = "initialized"},
    Method{.name = "shutdown", .change = Shutdown},
    Method{.name = "exit", .change = Exit},
    Method{.name = "$/cancelRequest"},
    Method{.name = "textDocument/didOpen", .change = DidOpen},
    Method{.name = "textDocument/didChange", .change = DidChange},
    Method{.name = "textDocument/didClose", .change = DidClose},
    Method{.name = "textDocument/definition", .read = Ask<lsp::PositionParams, Definition>},
    Method{.name = "textDocument/references", .read = Ask<lsp::ReferenceParams, References>},
    Method{.name = "textDocument/prepareRename", .read = Ask<lsp::PositionParams, PrepareRenameAnswer>},
    Method{.name = "textDocument/rename", .read = Ask<lsp::RenameParams, Rename>},
    Method{.name = "textDocument/documentSymbol", .writeAnswer = AskLarge<lsp::DocumentParams, Symbols>},
    Method{.name = "textDocument/hover", .read = Ask<lsp::PositionParams, Hover>},
    Method{.name = "textDocument/codeAction", .read = Ask<lsp::DocumentParams, CodeActions>},
    Method{.name = "codeAction/resolve", .read = Ask<lsp::CodeActionResolveParams, ResolveCodeAction>},
    Method{.name = "textDocument/completion", .read = Ask<lsp::PositionParams, Complete>},
    Method{.name = "textDocument/formatting", .read = Ask<lsp::DocumentParams, Format>},
    Method{.name = "textDocument/foldingRange", .writeAnswer = AskLarge<lsp::DocumentParams, Folding>},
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

// The answer to a message, or its result alone where the handler gives
// a value; none for a notification.
void Handle(Exchange& exchange, const Method& method, json& params, const std::optional<json>& id)
{
    if (method.writeAnswer != nullptr || method.read != nullptr) {
        if (!id) throw RequestError{InvalidRequest, "a request without an id"};
        if (method.writeAnswer != nullptr) {
            exchange.out.push_back(method.writeAnswer(exchange.server, params, *id));
            return;
        }
        exchange.out.push_back(lsp::AnswerText(*id, method.read(exchange.server, params)));
        return;
    }
    json result = method.change != nullptr ? method.change(exchange, params) : json(nullptr);
    if (id) exchange.out.push_back(lsp::AnswerText(*id, std::move(result)));
}

// A request that cannot be answered gets an error; a notification that
// is dropped is logged.
void Refuse(Exchange& exchange, std::string_view name, const std::optional<json>& id, const RequestError& error)
{
    if (id)
        exchange.out.push_back(lsp::ErrorAnswerText(*id, error));
    else
        Log(exchange, "dropped " + std::string(name) + ": " + error.message);
}

void HandleParsed(Exchange& exchange, json& message)
{
    if (!message.is_object() || !message.contains("method") || !message["method"].is_string()) {
        // An answer to a request of ours (the server sends none) needs nothing.
        if (message.is_object() && message.contains("id") && !message.contains("method")) return;
        exchange.out.push_back(lsp::ErrorAnswerText(message.is_object() && message.contains("id") ? message["id"] : json(nullptr),
                                                    {InvalidRequest, "not a JSON-RPC request"}));
        return;
    }
    const std::string name = message["method"].get<std::string>();
    const std::optional<json> id = message.contains("id") ? std::optional<json>(message["id"]) : std::nullopt;
    json noParams = json::object();
    json& params = message.contains("params") ? message["params"] : noParams;
    try {
        if (const std::optional<RequestError> refusal = OutOfOrder(exchange.server, name)) throw *refusal;
        const Method* method = FindMethod(name);
        if (method == nullptr) throw RequestError{MethodNotFound, "unknown method: " + name};
        Handle(exchange, *method, params, id);
    } catch (const RequestError& error) {
        Refuse(exchange, name, id, error);
    } catch (const json::exception& error) {
        Refuse(exchange, name, id, {InvalidParams, error.what()});
    }
}

}  // namespace

std::string RefusedFrameAnswer(std::string_view fault)
{
    return lsp::ErrorAnswerText(nullptr, {ParseError, std::string(fault)});
}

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
        out.push_back(lsp::ErrorAnswerText(nullptr, {ParseError, "the message is not JSON"}));
        return out;
    }
    HandleParsed(exchange, parsed);
    return out;
}

}  // namespace zelt
