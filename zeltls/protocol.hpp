// The messages of the Language Server Protocol that zeltls reads and
// writes, as plain types, and their one conversion to and from JSON.
// Positions here count the client's units (text_units.hpp); the handlers
// turn them into the service's bytes and back. Beyond JSON-RPC's own
// members (method, id, params), which the dispatch reads, nothing else in
// the server picks a member out of a message or spells one of an answer.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text_changes.hpp"

namespace zelt {

// JSON-RPC's and the protocol's error codes.
inline constexpr int ParseError = -32700;
inline constexpr int InvalidRequest = -32600;
inline constexpr int MethodNotFound = -32601;
inline constexpr int InvalidParams = -32602;
inline constexpr int ServerNotInitialized = -32002;
inline constexpr int RequestFailed = -32803;

// A message that cannot be answered as asked, with the error it gets
// instead: thrown where a member is read, or where a handler refuses.
struct RequestError {
    int code;
    std::string message;
};

// The piece tree takes the client's positions and changes as they are
// read (text_changes.hpp); the conversion of a position is found beside
// its type, where the library looks for it.
void from_json(const nlohmann::json& value, ClientPosition& position);
void to_json(nlohmann::json& value, const ClientPosition& position);

namespace lsp {

using Position = ClientPosition;

struct Range {
    Position start;
    Position end;
};

// --- what the client sends ----------------------------------------------

// Of the client's capabilities, the three the server heeds; a member that
// is missing or of another type counts as an empty list.
struct InitializeParams {
    std::vector<std::string> positionEncodings;  // general.positionEncodings
    std::vector<std::string> hoverFormats;       // textDocument.hover.contentFormat, in the client's order of liking
    // textDocument.codeAction.resolveSupport.properties: what of a code
    // action the client asks for once it is chosen.
    std::vector<std::string> codeActionResolvedProperties;
};

// A document's version: an integer of 32 bits, or none (missing or null).
using Version = std::optional<std::int64_t>;

struct DidOpenParams {
    std::string uri;
    Version version;
    std::string text;
};

// A change without a range replaces the whole text.
struct DidChangeParams {
    std::string uri;
    Version version;
    std::vector<TextChange> changes;
};

// The params of didClose, documentSymbol, formatting, foldingRange and
// codeAction (whose only action is about the whole document):
// a document, and nothing the server reads beside it.
struct DocumentParams {
    std::string uri;
};

// definition, hover, completion, prepareRename.
struct PositionParams {
    std::string uri;
    Position position;
};

struct ReferenceParams {
    std::string uri;
    Position position;
    bool includeDeclaration = true;
};

struct RenameParams {
    std::string uri;
    Position position;
    std::string newName;
};

void from_json(const nlohmann::json& value, InitializeParams& params);
void from_json(const nlohmann::json& value, DocumentParams& params);
void from_json(const nlohmann::json& value, PositionParams& params);
void from_json(const nlohmann::json& value, ReferenceParams& params);
void from_json(const nlohmann::json& value, RenameParams& params);

// A code action to resolve: the document, which the action carries as its
// data, as the server gave it.
struct CodeActionResolveParams {
    std::string uri;
};
void from_json(const nlohmann::json& value, CodeActionResolveParams& params);

// The two notifications that carry a document's text take it out of
// their message, which is the server's own: a text of megabytes is
// moved, not copied. Every member is read before any is used, so a
// message that cannot be read is refused whole.
DidOpenParams TakeDidOpenParams(nlohmann::json& params);
DidChangeParams TakeDidChangeParams(nlohmann::json& params);

// --- what the server sends -----------------------------------------------

struct InitializeResult {
    std::string positionEncoding;
};

struct Diagnostic {
    Range range;
    int severity = 1;  // the protocol's numbers: 1 error, 2 warning
    std::string message;
};

struct PublishDiagnosticsParams {
    std::string uri;
    Version version;  // none once the document is closed
    std::vector<Diagnostic> diagnostics;
};

// window/logMessage at the level Log: what the server dropped, and why.
struct LogMessageParams {
    std::string message;
};

struct Location {
    std::string uri;
    Range range;
};

struct PrepareRenameResult {
    Range range;
    std::string placeholder;
};

struct TextEdit {
    Range range;
    std::string newText;
};

// The edits of one document.
struct WorkspaceEdit {
    std::string uri;
    std::vector<TextEdit> edits;
};

// A code action that edits a document when the client applies it; its
// data names the document, so that an action without its edit can be
// resolved.
struct CodeAction {
    std::string title;
    std::string kind;  // such as "refactor.rewrite"
    std::string uri;
    std::optional<WorkspaceEdit> edit;
};

struct Hover {
    bool markdown = true;  // else plain text
    std::string value;
    Range range;
};

enum class CompletionItemKind { Keyword = 14, Reference = 18 };

struct CompletionItem {
    std::string label;
    std::string detail;
    CompletionItemKind kind = CompletionItemKind::Keyword;
};

enum class SymbolKind { Namespace = 3, Function = 12, Key = 20, Struct = 23 };

// A symbol of the outline but its children, which its writer puts in;
// its texts are the service's, for as long as it is written.
struct DocumentSymbol {
    std::string_view name;
    std::string_view detail;  // empty: the symbol has none
    SymbolKind kind = SymbolKind::Namespace;
    Range range;
    Range selectionRange;
};

// Of the kind "region".
struct FoldingRange {
    std::uint32_t startLine = 0;
    std::uint32_t endLine = 0;
};

void to_json(nlohmann::json& value, const Range& range);
void to_json(nlohmann::json& value, const InitializeResult& result);
void to_json(nlohmann::json& value, const Diagnostic& diagnostic);
void to_json(nlohmann::json& value, const PublishDiagnosticsParams& params);
void to_json(nlohmann::json& value, const LogMessageParams& params);
void to_json(nlohmann::json& value, const Location& location);
void to_json(nlohmann::json& value, const PrepareRenameResult& result);
void to_json(nlohmann::json& value, const TextEdit& edit);
void to_json(nlohmann::json& value, const WorkspaceEdit& edit);
void to_json(nlohmann::json& value, const CodeAction& action);
void to_json(nlohmann::json& value, const Hover& hover);
void to_json(nlohmann::json& value, const CompletionItem& item);

// --- the messages themselves -----------------------------------------------

// The text of an answer, of an error answer and of a notification.
std::string AnswerText(const nlohmann::json& id, nlohmann::json result);
std::string ErrorAnswerText(const nlohmann::json& id, const RequestError& error);
std::string NotificationText(std::string_view method, nlohmann::json params);

// The large answers, the outline of some 20,000 symbols and its folding
// ranges, are written element by element straight into the answer's
// text, which takes its room once: the whole answer is never held as a
// tree of values. Their members are written in the order of their
// names, the order in which the library writes every other answer.
struct ArrayAnswer {
    std::string text;
    bool firstElement = true;
    std::string sectionTail;  // the members of the outline's section whose children are being written
    bool sectionOpen = false;
    bool sectionHasChildren = false;
};

// An answer to `id` whose result is an array, in `room` bytes at first.
ArrayAnswer StartArrayAnswer(const nlohmann::json& id, std::size_t room);
void WriteFoldingRange(ArrayAnswer& answer, const FoldingRange& range);
// A section of the outline, then each of its children: a section's
// members are written behind its children, so they wait until the next
// section or the end.
void WriteSection(ArrayAnswer& answer, const DocumentSymbol& section);
void WriteChild(ArrayAnswer& answer, const DocumentSymbol& child);
std::string EndArrayAnswer(ArrayAnswer& answer);

}  // namespace lsp
}  // namespace zelt
