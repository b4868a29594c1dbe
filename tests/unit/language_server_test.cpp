/*
 * Drives the language server with JSON-RPC messages and compares what it sends back, from single
 * messages up to whole sessions of the program. Most tests talk through a Client, which hands a
 * message's text straight to HandleMessage and parses the answers, with no framing in between. The
 * open documents live in the Client's server, so calls build on each other: initialize has to come
 * first, then didOpen, then requests about the document. Further tests take the layers below by
 * themselves: counting UTF-16 units in damaged UTF-8, mending lone surrogates, and finding frames
 * behind bad headers. The last ones run RunZeltls on temporary files and check its exit code and
 * the frames it wrote.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "framing.hpp"
#include "language_fixture.hpp"
#include "language_server.hpp"
#include "text_units.hpp"
#include "version.hpp"
#include "zeltls.hpp"
#include "zeltmake.hpp"

namespace zelt {
namespace {

using nlohmann::json;

// A message as a client frames it for the server's input, the header
// written out here as the protocol has it.
std::string Framed(std::string_view content)
{
    // The length counts the bytes of the content, without the header: "[2]" becomes
    // "Content-Length: 3", a blank line and the three bytes.
    return "Content-Length: " + std::to_string(content.size()) + "\r\n\r\n" + std::string(content);
}

// A client and its server in one process. The members are open to the tests, which also read the
// server's documents and exit code or set its log.
struct Client {
    LanguageServer server;
    // The id of the next request; Request counts it up, so ids are not used twice within one
    // Client.
    int next = 1;

    // One message may bring several answers or none, so a list is returned. An answer that is not
    // valid JSON makes parse throw and fails the test.
    std::vector<json> Send(const json& message)
    {
        std::vector<json> answers;
        for (const std::string& text : HandleMessage(server, message.dump())) answers.push_back(json::parse(text));
        return answers;
    }
    // Expects exactly one answer and gives it back whole, with "result" or "error" still inside.
    // The check is an EXPECT because gtest's ASSERT macros return without a value and do not
    // compile in a function that returns one.
    json Request(const std::string& method, const json& params)
    {
        const std::vector<json> answers = Send({{"jsonrpc", "2.0"}, {"id", next++}, {"method", method}, {"params", params}});
        EXPECT_EQ(answers.size(), 1u) << method;
        return answers.empty() ? json() : answers.back();
    }
    // Whatever the server sends back is thrown away here; a test that looks at published
    // diagnostics or log messages calls Send instead.
    void Notify(const std::string& method, const json& params) { Send({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}}); }
    json Open(const std::string& text)
    {
        Request("initialize", {{"capabilities", json::object()}});
        const std::vector<json> published = Send({{"jsonrpc", "2.0"}, {"method", "textDocument/didOpen"},
                                                  {"params", {{"textDocument", {{"uri", "file:///a.src"}, {"version", 1}, {"text", text}}}}}});
        EXPECT_EQ(published.size(), 1u);
        return published.empty() ? json() : published[0]["params"];
    }
};

// Names the document that Client::Open opens; the two URIs have to stay the same.
const json Document = {{"uri", "file:///a.src"}};

TEST(LanguageServer, TheOrderOfTheProtocolAndBadMessages)
{
    Client client;
    // Before initialize a request is refused as -32002, "server not initialized", whatever its
    // params hold.
    EXPECT_EQ(client.Request("textDocument/hover", json::object())["error"]["code"], -32002);
    EXPECT_EQ(client.Request("initialize", json::object())["result"]["capabilities"]["positionEncoding"], "utf-16");
    // Text that does not parse is a parse error, -32700; text that parses but is no request
    // object, such as an array or a number, is an invalid request, -32600.
    const std::pair<std::string_view, int> bad[] = {{"{\"jsonrpc\": \"2.0\", ", -32700}, {"[1, 2]", -32600}, {"42", -32600}};
    for (const auto& [text, code] : bad) {
        // The text goes to HandleMessage directly because Send takes a json value, which cannot
        // hold broken JSON.
        const std::vector<std::string> answers = HandleMessage(client.server, text);
        ASSERT_EQ(answers.size(), 1u) << text;
        EXPECT_EQ(json::parse(answers[0])["error"]["code"], code) << text;
        // No id can be read from such a message, and JSON-RPC asks for a null id then.
        EXPECT_TRUE(json::parse(answers[0])["id"].is_null()) << text;
    }
    // An unknown method and a known one with unusable params are told apart: -32601 for the first,
    // -32602 for the second.
    EXPECT_EQ(client.Request("textDocument/unknown", json::object())["error"]["code"], -32601);
    EXPECT_EQ(client.Request("textDocument/hover", json::object())["error"]["code"], -32602);
    EXPECT_TRUE(client.Send({{"jsonrpc", "2.0"}, {"method", "$/cancelRequest"}, {"params", {{"id", 1}}}}).empty());
    // A client's answer to a request (the server sends none) needs nothing.
    EXPECT_TRUE(client.Send({{"jsonrpc", "2.0"}, {"id", 7}, {"result", nullptr}}).empty());
    EXPECT_TRUE(client.Send({{"jsonrpc", "2.0"}, {"id", 8}, {"error", {{"code", -32601}, {"message", "no"}}}}).empty());
    EXPECT_TRUE(client.Request("shutdown", nullptr)["result"].is_null());
    // After shutdown the same hover is an invalid request, -32600, where it was -32602 before: the
    // state of the server is checked ahead of the params.
    EXPECT_EQ(client.Request("textDocument/hover", json::object())["error"]["code"], -32600);
    client.Notify("exit", nullptr);
    // The exit code depends on the order: 0 when shutdown came before exit, 1 for the abrupt
    // client below, which sends exit alone.
    EXPECT_EQ(client.server.exitCode, 0);

    Client abrupt;
    abrupt.Notify("exit", nullptr);
    EXPECT_EQ(abrupt.server.exitCode, 1);
}

// What the server drops is not answered but logged, at the level Log, or
// written to the file it was given to log to; what it knows and has
// nothing to do for stays silent.
TEST(LanguageServer, WhatTheServerDropsGoesToItsLog)
{
    const json other = {{"textDocument", {{"uri", "file:///b.src"}}}};
    // The braces around "text" make, from the inside out, a pair, an object of that pair and an
    // array of that one object. With one level less, contentChanges would be an object and no
    // list.
    const json change = {{"textDocument", {{"uri", "file:///b.src"}, {"version", 2}}}, {"contentChanges", {{{"text", "x"}}}}};
    const json at = {{"textDocument", Document}, {"position", {{"line", 0}, {"character", 0}}}};
    const struct {
        std::string method;
        json params;
        std::string logged;  // empty: nothing is sent
    } cases[] = {
        {"textDocument/didChange", change, "dropped textDocument/didChange: file:///b.src is not open"},
        {"textDocument/didClose", other, "dropped textDocument/didClose: file:///b.src is not open"},
        {"workspace/didChangeWatchedFiles", json::object(),
         "dropped workspace/didChangeWatchedFiles: unknown method: workspace/didChangeWatchedFiles"},
        {"textDocument/hover", at, "dropped textDocument/hover: a request without an id"},
        {"textDocument/didOpen", json::object(), "dropped textDocument/didOpen: [json.exception.out_of_range.403] key 'textDocument' not found"},
        {"initialized", json::object(), ""},
        {"$/cancelRequest", {{"id", 1}}, ""},
    };
    // The cases share one client with a.src open, so a reason such as "is not open" is about b.src
    // and not about a server without documents.
    Client client;
    client.Open(SmallSource());
    for (const auto& test : cases) {
        // The messages carry no id, which makes them notifications. That is why even the hover, a
        // request by its method, gets no answer but a log entry.
        const std::vector<json> sent = client.Send({{"jsonrpc", "2.0"}, {"method", test.method}, {"params", test.params}});
        if (test.logged.empty()) {
            EXPECT_TRUE(sent.empty()) << test.method;
            continue;
        }
        ASSERT_EQ(sent.size(), 1u) << test.method;
        // The whole message is compared, so an additional member would fail too; the order of the
        // members does not matter to json's comparison.
        EXPECT_EQ(sent[0], json({{"jsonrpc", "2.0"}, {"method", "window/logMessage"}, {"params", {{"type", 4}, {"message", test.logged}}}}));
    }
    // None of the dropped messages opened or closed a document: a.src is still the one that is
    // open.
    EXPECT_EQ(client.server.documents.size(), 1u);

    Client early;
    // Before initialize the reason is the server's state, although b.src is not open here either.
    EXPECT_EQ(early.Send({{"jsonrpc", "2.0"}, {"method", "textDocument/didClose"}, {"params", other}})[0]["params"]["message"],
              "dropped textDocument/didClose: the server is not initialized");

    std::FILE* log = std::tmpfile();
    Client logging;
    // With a file set, the dropped messages go there. Open still passes, because published
    // diagnostics reach the client as before.
    logging.server.log = log;
    logging.Open(SmallSource());
    EXPECT_TRUE(logging.Send({{"jsonrpc", "2.0"}, {"method", "textDocument/didChange"}, {"params", change}}).empty());
    EXPECT_TRUE(logging.Send({{"jsonrpc", "2.0"}, {"method", "textDocument/didClose"}, {"params", other}}).empty());
    // C wants a file positioned or flushed between writing and reading; rewind does that and goes
    // back to the first byte.
    std::rewind(log);
    // The buffer has to hold both lines: 59 and 58 bytes with their line ends, 117 of 200. It is
    // then cut to the number of bytes that fread reports.
    std::string written(200, '\0');
    written.resize(std::fread(written.data(), 1, written.size(), log));
    std::fclose(log);
    EXPECT_EQ(written, "dropped textDocument/didChange: file:///b.src is not open\r\n"
                       "dropped textDocument/didClose: file:///b.src is not open\r\n");
}

TEST(LanguageServer, ChangesPublishDiagnosticsOnTheWordTheyAreAbout)
{
    Client client;
    const std::string source = SmallSource();
    // A text without faults still publishes, with an empty array and not a missing member.
    EXPECT_EQ(client.Open(source)["diagnostics"], json::array());
    // In this line the tab is column 0, GOTO 1 to 4, the second tab 5 and Event_Idle 6 to 15. The
    // change from 15 to 16 therefore replaces the last "e".
    const std::uint32_t line = LineHolding(source, "\tGOTO\tEvent_Idle");
    // An incremental change: "Event_Idle" becomes "Event_Idly".
    const std::vector<json> published = client.Send(
        {{"jsonrpc", "2.0"},
         {"method", "textDocument/didChange"},
         {"params",
          {{"textDocument", {{"uri", "file:///a.src"}, {"version", 2}}},
           {"contentChanges", {{{"range", {{"start", {{"line", line}, {"character", 15}}}, {"end", {{"line", line}, {"character", 16}}}}},
                                {"text", "y"}}}}}}});
    ASSERT_EQ(published.size(), 1u);
    const json& params = published[0]["params"];
    // The version of the change comes back with the diagnostics, so a client can tell which text
    // they belong to.
    EXPECT_EQ(params["version"], 2);
    const json& first = params["diagnostics"][0];
    // zeltmake's message, and behind it its note.
    EXPECT_EQ(first["message"], "Error: Label Event_Idly: not found.\nno label line defines Event_Idly, which line " +
                                    std::to_string(line + 1) +
                                    " names; did you mean Event_Idle? If not, define it with a label line "
                                    "\"Event_Idly:\" in the EVENTS section");
    EXPECT_EQ(first["severity"], 1);
    // The range is the whole label, 6 to 16, and not just the character that was changed. Severity
    // 1 above is the protocol's Error.
    EXPECT_EQ(first["range"], json({{"start", {{"line", line}, {"character", 6}}}, {"end", {{"line", line}, {"character", 16}}}}));
}

// The later changes of one notification stand on the text the earlier
// ones made: a line put in front moves the GOTO line down by one.
TEST(LanguageServer, ChangesOfOneNotificationApplyInTurn)
{
    Client client;
    const std::string source = SmallSource();
    client.Open(source);
    const std::uint32_t line = LineHolding(source, "\tGOTO\tEvent_Idle");
    // An empty range inserts. The text ends in a line feed, so the lines that follow move down by
    // exactly one.
    const json inFront = {{"range", {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 0}, {"character", 0}}}}},
                          {"text", "; moved\n"}};
    // The position is right for the text after the insertion. In the text before it, line + 1 is
    // "Global_A:", which has no column 15.
    const json rename = {{"range", {{"start", {{"line", line + 1}, {"character", 15}}}, {"end", {{"line", line + 1}, {"character", 16}}}}},
                         {"text", "y"}};
    const std::vector<json> published = client.Send(
        {{"jsonrpc", "2.0"},
         {"method", "textDocument/didChange"},
         {"params", {{"textDocument", {{"uri", "file:///a.src"}, {"version", 2}}}, {"contentChanges", {inFront, rename}}}}});
    // Two changes in one notification publish once, for the text that both of them leave.
    ASSERT_EQ(published.size(), 1u);
    const json& first = published[0]["params"]["diagnostics"][0];
    EXPECT_TRUE(first["message"].get<std::string>().starts_with("Error: Label Event_Idly: not found.\n"));
    EXPECT_EQ(first["range"]["start"], json({{"line", line + 1}, {"character", 6}}));
}

// The outline is written piece by piece: its exact text, with a section
// without children, a symbol without detail, and a name with a quote, a
// letter beyond ASCII and a control character.
TEST(LanguageServer, OutlineAnswerText)
{
    Client client;
    // The label line is P, a quote, a two-byte letter, a control character and the colon. That
    // makes 4 units for the name and 5 for the line, although it takes 6 bytes.
    client.Open("UNITS:\nU0\nPROGRAMS:\nP\"\xC3\xA9\x01:\nEVENTS:\n");
    const std::string request = R"({"jsonrpc":"2.0","id":7,"method":"textDocument/documentSymbol","params":{"textDocument":{"uri":"file:///a.src"}}})";
    // The answer is kept as text: after parsing, the order of the members and the way characters
    // are escaped could no longer be seen.
    const std::vector<std::string> answers = HandleMessage(client.server, request);
    ASSERT_EQ(answers.size(), 1u);
    // Members stand in alphabetical order. The quote and the control character are escaped while
    // the letter stays as UTF-8 bytes. EVENTS has no "children" member at all, not an empty list,
    // and the unit no "detail".
    EXPECT_EQ(answers[0],
              R"({"id":7,"jsonrpc":"2.0","result":[)"
              R"({"children":[{"kind":23,"name":"U0 Footman","range":{"end":{"character":2,"line":1},"start":{"character":0,"line":1}},)"
              R"("selectionRange":{"end":{"character":2,"line":1},"start":{"character":0,"line":1}}}],)"
              R"("kind":3,"name":"UNITS:","range":{"end":{"character":2,"line":1},"start":{"character":0,"line":0}},)"
              R"("selectionRange":{"end":{"character":6,"line":0},"start":{"character":0,"line":0}}},)"
              R"({"children":[{"detail":"no unit","kind":12,"name":"P\")" "\xC3\xA9" R"(\u0001","range":{"end":{"character":5,"line":3},"start":{"character":0,"line":3}},)"
              R"("selectionRange":{"end":{"character":4,"line":3},"start":{"character":0,"line":3}}}],)"
              R"("kind":3,"name":"PROGRAMS:","range":{"end":{"character":5,"line":3},"start":{"character":0,"line":2}},)"
              R"("selectionRange":{"end":{"character":9,"line":2},"start":{"character":0,"line":2}}},)"
              R"({"kind":3,"name":"EVENTS:","range":{"end":{"character":7,"line":4},"start":{"character":0,"line":4}},)"
              R"("selectionRange":{"end":{"character":7,"line":4},"start":{"character":0,"line":4}}}]})");
}

// Columns count UTF-16 units: a character beyond 127 before a label moves
// its range by one unit, one above U+FFFF by two, however many bytes they take.
TEST(LanguageServer, ColumnsCountUtf16Units)
{
    Client client;
    // The name is 7 units long in 10 bytes: four letters, one of two bytes that counts 1, and one
    // of four bytes that counts 2.
    std::string events = "Zelt\xC3\xB6\xF0\x9F\x98\x80:\n\tWAIT\t5\t; \xC3\xA9t\xC3\xA9\n\tGOTO\tZelt\xC3\xB6\xF0\x9F\x98\x80\n";
    std::string source = SmallSource(std::string(IdleEvent) + events);
    // 14 is the length of "\tU0\tProg_Seven". With the comment the line has 22 units: these 14, 3
    // for " ; ", 3 for the letters and 2 for the last character.
    source.replace(source.find("\tU0\tProg_Seven"), 14, "\tU0\tProg_Seven ; F\xC3\xBC\xC3\x9F\xF0\x9F\x98\x80");
    client.Open(source);
    const std::uint32_t jump = LineHolding(source, "\tGOTO\tZelt");
    // Column 9 lies inside the name, which starts at 6. The label line is two lines above the
    // jump, and its range ends at 7, before the colon.
    const json definition = client.Request("textDocument/definition", {{"textDocument", Document}, {"position", {{"line", jump}, {"character", 9}}}});
    EXPECT_EQ(definition["result"]["range"], json({{"start", {{"line", jump - 2}, {"character", 0}}}, {"end", {{"line", jump - 2}, {"character", 7}}}}));
    const json hover = client.Request("textDocument/hover", {{"textDocument", Document}, {"position", {{"line", 1}, {"character", 5}}}});
    // The characters beyond ASCII stand behind the word here, so the hover keeps the plain columns
    // 4 to 14.
    EXPECT_EQ(hover["result"]["range"], json({{"start", {{"line", 1}, {"character", 4}}}, {"end", {{"line", 1}, {"character", 14}}}}));
    const json symbols = client.Request("textDocument/documentSymbol", {{"textDocument", Document}});
    EXPECT_EQ(symbols["result"][0]["children"][0]["range"]["end"], json({{"line", 1}, {"character", 22}}));
    // Column 12 falls between the two halves of the surrogate pair at 11 and 12, and the label is
    // still found.
    const json references = client.Request("textDocument/references", {{"textDocument", Document}, {"position", {{"line", jump}, {"character", 12}}}});
    ASSERT_EQ(references["result"].size(), 2u);
    // Entry 0 is the label line and entry 1 the jump, where the name ends at 6 + 7 = 13.
    EXPECT_EQ(references["result"][1]["range"]["end"]["character"], 13);
}

// What the client offers at the start: the position encoding, and the
// hover's format in the client's order of liking.
TEST(LanguageServer, TheEncodingAndTheHoverFormatTheClientOffers)
{
    // The encoding is utf-8 if the client lists it, even behind utf-16, and utf-16 otherwise, also
    // when the list holds just an encoding the server does not take. The hover takes the first
    // format of the client's list; a contentFormat that is no list counts as not given, which
    // means markdown.
    const struct {
        json capabilities;
        std::string encoding;
        std::uint32_t referenceEnd;  // of "Caf\xC3\xA9_1" behind "\tGOTO\t": 6 units or 7 bytes
        std::string hoverKind;
        std::string hoverStart;
    } cases[] = {
        {json::object(), "utf-16", 12, "markdown", "Label `Caf\xC3\xA9_1`"},
        {{{"general", {{"positionEncodings", {"utf-16", "utf-8"}}}}}, "utf-8", 13, "markdown", "Label `Caf\xC3\xA9_1`"},
        {{{"general", {{"positionEncodings", {"utf-32"}}}}}, "utf-16", 12, "markdown", "Label `Caf\xC3\xA9_1`"},
        {{{"textDocument", {{"hover", {{"contentFormat", {"plaintext"}}}}}}}, "utf-16", 12, "plaintext", "Label Caf\xC3\xA9_1:"},
        {{{"textDocument", {{"hover", {{"contentFormat", {"plaintext", "markdown"}}}}}}}, "utf-16", 12, "plaintext", "Label Caf\xC3\xA9_1:"},
        {{{"textDocument", {{"hover", {{"contentFormat", {"markdown", "plaintext"}}}}}}}, "utf-16", 12, "markdown", "Label `Caf\xC3\xA9_1`"},
        {{{"textDocument", {{"hover", {{"contentFormat", "plaintext"}}}}}}, "utf-16", 12, "markdown", "Label `Caf\xC3\xA9_1`"},
    };
    const std::string source = SmallSource(std::string(IdleEvent) + "Caf\xC3\xA9_1:\n\tWAIT\t5\n\tGOTO\tCaf\xC3\xA9_1\n");
    const std::uint32_t jump = LineHolding(source, "\tGOTO\tCaf");
    for (const auto& test : cases) {
        // Capabilities are told once, in initialize, so a case needs a server of its own. Open
        // cannot be used here, as it sends an empty capabilities object.
        Client client;
        const json answer = client.Request("initialize", {{"capabilities", test.capabilities}});
        EXPECT_EQ(answer["result"]["capabilities"]["positionEncoding"], test.encoding) << test.capabilities;
        client.Send({{"jsonrpc", "2.0"}, {"method", "textDocument/didOpen"},
                     {"params", {{"textDocument", {{"uri", "file:///a.src"}, {"version", 1}, {"text", source}}}}}});
        // Column 7 lies before the letter beyond ASCII, so it means the same place in units and in
        // bytes, and one position serves the cases of both encodings.
        const json at = {{"textDocument", Document}, {"position", {{"line", jump}, {"character", 7}}}};
        const json references = client.Request("textDocument/references", at)["result"];
        ASSERT_EQ(references.size(), 2u) << test.capabilities;
        // Entry 1 is the jump. Its end shows the encoding at work: 6 + 6 = 12 in UTF-16 units, 6 +
        // 7 = 13 in bytes.
        EXPECT_EQ(references[1]["range"]["end"], json({{"line", jump}, {"character", test.referenceEnd}})) << test.capabilities;
        const json hover = client.Request("textDocument/hover", at)["result"]["contents"];
        EXPECT_EQ(hover["kind"], test.hoverKind) << test.capabilities;
        EXPECT_TRUE(hover["value"].get<std::string>().starts_with(test.hoverStart)) << hover;
    }
}

// The one code action renames every label by meaning in place: comments
// and layout stay, and the text assembles to the same image; a text that
// does not assemble is offered none.
TEST(LanguageServer, CodeActionNamesEveryLabelByMeaning)
{
    Client client;
    // The comments stand on a line of their own, behind the label and behind the jump, the places
    // where a rename could disturb them.
    const std::string source = SmallSource("; idles\nEvent_Idle:\t; here\n\tWAIT\t5\n\tGOTO\tEvent_Idle\t; again\n");
    client.Open(source);
    // The range is an empty one at the very start: the action covers the whole document wherever
    // the cursor stands.
    const json asked = {{"textDocument", Document},
                        {"range", {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 0}, {"character", 0}}}}},
                        {"context", {{"diagnostics", json::array()}}}};
    const json actions = client.Request("textDocument/codeAction", asked)["result"];
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0]["title"], "Name every label by meaning");
    const SourceModel model = AnalyzeSource(source);
    std::vector<TextEdit> edits;
    // The edits are taken in the order of the answer. WithEdits applies them from the last to the
    // first, so they have to come in ascending order of position.
    for (const json& edit : actions[0]["edit"]["changes"]["file:///a.src"]) {
        const json& range = edit["range"];
        edits.push_back({{{range["start"]["line"], range["start"]["character"]}, {range["end"]["line"], range["end"]["character"]}},
                         edit["newText"]});
    }
    const std::string named = WithEdits(model, edits);
    // U0 and U105 are the first units on Prog_Seven and Prog_Six. The part with the comments runs
    // over several lines, so it also shows that tabs and line ends stayed.
    for (std::string_view part : {"\tU0\tFootman_Program\n", "\tU105\tCorpse_Program\n", "Peasant_with_Wood_Program:\n",
                                  "; idles\nFootman_AfterDie:\t; here\n\tWAIT\t5\n\tGOTO\tFootman_AfterDie\t; again\n",
                                  "GlobalEvent0:\n\tWALK_SHOW\t1,2\n"})
        EXPECT_NE(named.find(part), std::string::npos) << part;
    TextOutput out;
    // The names differ between the two sources, but labels leave no trace in the image, so the
    // bytes have to be equal.
    EXPECT_EQ(AssembleSource(named, out).image, AssembleSource(source, out).image);

    // A client that resolves an action's edit gets the action without it,
    // and the same edit when it resolves the action.
    Client resolving;
    // Naming "edit" under resolveSupport tells the server that it may leave the edit out at first
    // and work it out on request.
    resolving.Request("initialize",
                      {{"capabilities", {{"textDocument", {{"codeAction", {{"resolveSupport", {{"properties", {"edit"}}}}}}}}}}});
    resolving.Send({{"jsonrpc", "2.0"}, {"method", "textDocument/didOpen"},
                    {"params", {{"textDocument", {{"uri", "file:///a.src"}, {"version", 1}, {"text", source}}}}}});
    const json offered = resolving.Request("textDocument/codeAction", asked)["result"];
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_FALSE(offered[0].contains("edit"));
    // The action goes back just as it was offered, so what it holds must be enough for the server
    // to find the edit again.
    EXPECT_EQ(resolving.Request("codeAction/resolve", offered[0])["result"]["edit"], actions[0]["edit"]);

    // A change without a range replaces the whole text. The new one has a single unit line with a
    // program that is not defined, so it does not assemble.
    client.Notify("textDocument/didChange", {{"textDocument", {{"uri", "file:///a.src"}, {"version", 2}}},
                                             {"contentChanges", {{{"text", "UNITS:\n\tU0\tNowhere\n"}}}}});
    // Having nothing to offer is an empty list, not an error.
    EXPECT_EQ(client.Request("textDocument/codeAction", asked)["result"], json::array());
}

// Sends the requests of an editing session to one client. The order counts at the end: didClose
// comes last, and the hover behind it relies on that.
TEST(LanguageServer, EveryRequestOfTheTable)
{
    Client client;
    const std::string source = SmallSource();
    client.Open(source);
    const std::uint32_t jump = LineHolding(source, "\tGOTO\tEvent_Idle");
    const json at = {{"textDocument", Document}, {"position", {{"line", jump}, {"character", 8}}}};
    EXPECT_EQ(client.Request("textDocument/prepareRename", at)["result"]["placeholder"], "Event_Idle");
    json renameParams = at;
    renameParams["newName"] = "Idle";
    // The 21 edits are the label line, its own GOTO, the 16 slot lines of the three programs (7 +
    // 6 + 3) and the GOTO of each of the 3 global events.
    EXPECT_EQ(client.Request("textDocument/rename", renameParams)["result"]["changes"]["file:///a.src"].size(), 21u);
    renameParams["newName"] = "Global_A";
    // A name that is taken is refused as -32803, "request failed": the params are well formed, but
    // the rename cannot be done.
    EXPECT_EQ(client.Request("textDocument/rename", renameParams)["error"],
              json({{"code", -32803}, {"message", "Label Global_A exists already."}}));
    EXPECT_EQ(client.Request("textDocument/completion", {{"textDocument", Document}, {"position", {{"line", jump}, {"character", 6}}}})["result"][0]["label"],
              "Event_Idle");
    EXPECT_EQ(client.Request("textDocument/documentSymbol", {{"textDocument", Document}})["result"].size(), 3u);
    EXPECT_EQ(client.Request("textDocument/formatting", {{"textDocument", Document}, {"options", {{"tabSize", 8}, {"insertSpaces", false}}}})["result"].size(), 8u);
    EXPECT_EQ(client.Request("textDocument/foldingRange", {{"textDocument", Document}})["result"][0],
              json({{"startLine", 0}, {"endLine", 139}, {"kind", "region"}}));
    // Column 99 is far behind the end of "UNITS:"; such a position gives a null result and no
    // error.
    EXPECT_TRUE(client.Request("textDocument/hover", {{"textDocument", Document}, {"position", {{"line", 0}, {"character", 99}}}})["result"].is_null());
    const std::vector<json> closed = client.Send({{"jsonrpc", "2.0"}, {"method", "textDocument/didClose"}, {"params", {{"textDocument", Document}}}});
    ASSERT_EQ(closed.size(), 1u);
    // Closing publishes an empty list, which makes the client take down the diagnostics it still
    // shows.
    EXPECT_EQ(closed[0]["params"]["diagnostics"], json::array());
    // The position that worked above is now refused: once closed, the document is unknown to the
    // server.
    EXPECT_EQ(client.Request("textDocument/hover", at)["error"]["code"], -32602);
}

// A number is taken as the protocol types it, an integer of 32 bits or a
// uinteger, or the request is refused with the member named; none is
// cast out of its range first.
TEST(LanguageServer, NumbersOutOfTheirRangeAreInvalidParams)
{
    Client client;
    const std::string source = SmallSource();
    client.Open(source);
    // The numbers are put into the message as text, so that forms such as 1e20 or
    // 18446744073709551616 reach the server exactly as written. Anything but one answer gives
    // null.
    const auto hover = [&](const std::string& line, const std::string& character) {
        const std::string message = R"({"jsonrpc":"2.0","id":5,"method":"textDocument/hover","params":{"textDocument":)"
                                    R"({"uri":"file:///a.src"},"position":{"line":)" + line + R"(,"character":)" + character + "}}}";
        const std::vector<std::string> answers = HandleMessage(client.server, message);
        return answers.size() == 1 ? json::parse(answers[0]) : json();
    };
    // The values are too large, negative, fractional or quoted. 2147483648 is the first one beyond
    // the limit, and 4294967296 would become 0 if it were cut to 32 bits.
    const std::pair<std::string, std::string> refused[] = {
        {"1e20", "0"}, {"-1e20", "0"}, {"18446744073709551616", "0"}, {"1e300", "0"}, {"-1", "0"},
        {"1.5", "0"}, {"2147483648", "0"}, {"\"3\"", "0"}, {"0", "-1"}, {"0", "4294967296"}, {"0", "1e30"},
    };
    for (const auto& [line, character] : refused) {
        const json answer = hover(line, character);
        EXPECT_EQ(answer["error"]["code"], -32602) << line << " " << character;
        // The pairs with line "0" have their fault in the character, the others in the line, and
        // the message has to name the right one.
        const std::string named = line == "0" ? "\"character\"" : "\"line\"";
        EXPECT_TRUE(answer["error"]["message"].get<std::string>().starts_with(named + " is not an integer from 0 to 2147483647"))
            << answer;
    }
    // The largest number allowed is accepted for both members. It lies far outside the text, which
    // is a null result and not an error.
    EXPECT_TRUE(hover("2147483647", "2147483647")["result"].is_null());

    // A notification that cannot be read changes nothing: the document
    // is not opened, a change is not applied; the log says why.
    const auto logged = [&](const std::string& message) {
        // A reply that is no log message gives an empty string, which fails the starts_with checks
        // below.
        const std::vector<std::string> answers = HandleMessage(client.server, message);
        const json log = answers.size() == 1 ? json::parse(answers[0]) : json();
        return log.value("method", "") == "window/logMessage" ? log["params"]["message"].get<std::string>() : "";
    };
    const std::string versionRefused = "\"version\" is not an integer from -2147483648 to 2147483647: ";
    // 2147483648 and -2147483649 are the nearest integers outside the 32-bit range, one on either
    // side.
    for (const std::string version : {"1e30", "1.5", "2147483648", "-2147483649"}) {
        const std::string badOpen = R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":)"
                                    R"({"uri":"file:///b.src","version":)" + version + R"(,"text":"UNITS:\n"}}})";
        EXPECT_TRUE(logged(badOpen).starts_with("dropped textDocument/didOpen: " + versionRefused)) << version;
        EXPECT_FALSE(client.server.documents.contains("file:///b.src")) << version;
    }
    // In the second entry the first change is good and the one behind it is not. If changes were
    // applied while they are read, the text would already be "cleared".
    const std::pair<std::string, std::string> badChanges[] = {
        {R"({"uri":"file:///a.src","version":1e30},"contentChanges":[{"text":"cleared"}])", versionRefused},
        {R"({"uri":"file:///a.src","version":3},"contentChanges":[{"text":"cleared"},)"
         R"({"range":{"start":{"line":0,"character":0},"end":{"line":0,"character":-1}},"text":"x"}])",
         "\"character\" is not an integer from 0 to 2147483647: -1"},
    };
    for (const auto& [badChange, why] : badChanges) {
        const std::string message = R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":)" + badChange + "}}";
        EXPECT_TRUE(logged(message).starts_with("dropped textDocument/didChange: " + why)) << badChange;
        // Text and version are both as Open left them, so the notification was dropped as a whole.
        EXPECT_EQ(client.server.documents.at("file:///a.src").model.text, source);
        EXPECT_EQ(client.server.documents.at("file:///a.src").version, 1);
    }
    // The protocol's integer goes below 0.
    client.Notify("textDocument/didOpen", {{"textDocument", {{"uri", "file:///c.src"}, {"version", -2147483648LL}, {"text", ""}}}});
    EXPECT_EQ(client.server.documents.at("file:///c.src").version, -2147483648LL);
}

// A text from a broken file: the message is read with U+FFFD for the
// lone surrogate, and the document gets its diagnostics.
TEST(LanguageServer, ALoneSurrogateInADocumentIsReadAsReplacement)
{
    Client client;
    client.Request("initialize", json::object());
    const std::string message = R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":)"
                                R"({"uri":"file:///b.src","version":1,"text":"UNITS:\n\tU0\tProg_X\n\tQ\ud800Z\n"}}})";
    const std::vector<std::string> answers = HandleMessage(client.server, message);
    ASSERT_EQ(answers.size(), 1u);
    const json published = json::parse(answers[0]);
    EXPECT_EQ(published["params"]["diagnostics"][0]["message"], "Error: invalid line in UNITS section.");
    // The line counts a tab, Q, the replacement character as one unit and Z, so it ends at column
    // 4.
    EXPECT_EQ(published["params"]["diagnostics"][0]["range"]["end"]["character"], 4);
    // The stored text holds U+FFFD as its three UTF-8 bytes, so later positions are counted on the
    // mended text.
    EXPECT_EQ(client.server.documents.at("file:///b.src").model.text, "UNITS:\n\tU0\tProg_X\n\tQ\xEF\xBF\xBDZ\n");
}

// A document beyond the size that is read: no line of it is looked at,
// and every request about it is answered all the same.
TEST(LanguageServer, ADocumentBeyondTheSizeThatIsRead)
{
    Client client;
    // One byte beyond the limit. The text is line feeds alone, so reading it would give a very
    // long table of line starts.
    const json published = client.Open(std::string(LargestDocument + 1, '\n'));
    EXPECT_EQ(published["diagnostics"],
              json::parse(R"([{"message":"The document is larger than any script source (8 MB); it is not read.",)"
                          R"("range":{"end":{"character":0,"line":0},"start":{"character":0,"line":0}},"severity":1,"source":"zeltls"}])"));
    EXPECT_TRUE(client.server.documents.at("file:///a.src").model.lineStarts.empty());
    const json at = {{"textDocument", Document}, {"position", {{"line", 5}, {"character", 0}}}};
    for (const char* method : {"textDocument/hover", "textDocument/definition", "textDocument/completion"})
        EXPECT_FALSE(client.Request(method, at).contains("error")) << method;
    json renameParams = at;
    renameParams["newName"] = "Idle";
    // Rename is the exception among these requests: it answers with an error, "request failed", as
    // there is no label to rename.
    EXPECT_EQ(client.Request("textDocument/rename", renameParams)["error"]["code"], -32803);
    for (const char* method : {"textDocument/documentSymbol", "textDocument/foldingRange", "textDocument/formatting"})
        EXPECT_EQ(client.Request(method, {{"textDocument", Document}})["result"], json::array()) << method;
}

TEST(LanguageServer, BytesThatAreNotUtf8AreReadAsTheReaderReadsThem)
{
    Client client;
    client.Request("initialize", json::object());
    // dump throws on bytes that are not UTF-8 unless told otherwise. With ignore it leaves the bad
    // byte out, so the message holds "QZ" at this place.
    std::string message = json({{"jsonrpc", "2.0"}, {"method", "textDocument/didOpen"},
                                {"params", {{"textDocument", {{"uri", "file:///b.src"}, {"text", "UNITS:\n\tU0\tProg_X\n\tQ\xEEZ\n"}}}}}})
                              .dump(-1, ' ', false, json::error_handler_t::ignore);
    // Puts the single byte back between Q and Z, now in the finished text, where no JSON library
    // checks it any more.
    message.replace(message.find("QZ"), 2, "Q\xEEZ");
    const std::vector<std::string> answers = HandleMessage(client.server, message);
    ASSERT_EQ(answers.size(), 1u);
    const json published = json::parse(answers[0]);
    EXPECT_EQ(published["params"]["diagnostics"][0]["message"], "Error: invalid line in UNITS section.");
    // The bad byte counts as one unit: tab, Q, the byte and Z end at column 4, just as with the
    // lone surrogate.
    EXPECT_EQ(published["params"]["diagnostics"][0]["range"]["end"]["character"], 4);
}

// Gives the text as a file that stands at its beginning, ready to be read. The caller closes it;
// tmpfile removes it then.
std::FILE* FileHolding(std::string_view text)
{
    std::FILE* file = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), file);
    std::rewind(file);
    return file;
}

// Each frame read from the input, "!" for one refused, until the end.
std::vector<std::string> FramesOf(std::string_view input, std::size_t largest)
{
    std::FILE* file = FileHolding(input);
    // The reader keeps its place in the file between the calls, so one reader must serve the whole
    // input.
    FrameReader reader{file};
    std::vector<std::string> frames;
    while (const std::optional<Frame> frame = ReadFrame(reader, largest)) frames.push_back(frame->fault.empty() ? frame->content : "!");
    std::fclose(file);
    return frames;
}

// A refused header costs its own frame only: the content is passed over
// when its length is known (a text in it that looks like a header is not
// read as one), else the next frame is found by its "Content-Length:".
// Bytes outside well-formed UTF-8 are one unit each, and U+FFFD each
// where the text is mended: overlong forms, surrogates, beyond U+10FFFF.
TEST(TextUnits, BytesThatAreNotWellFormedUtf8)
{
    const std::string_view replacement = "\xEF\xBF\xBD";
    const struct {
        std::string_view bytes;
        // For the forms that are not well formed this equals the number of bytes, and the mended
        // text gets as many replacements: C0 80 counts 2 and becomes U+FFFD twice.
        std::size_t units;  // UTF-16 units
        bool wellFormed;
    } cases[] = {
        {"\xC3\xA9", 1, true},           // U+00E9
        {"\xED\x9F\xBF", 1, true},       // U+D7FF, the last before the surrogates
        {"\xF4\x8F\xBF\xBF", 2, true},   // U+10FFFF: a surrogate pair
        {"\xC0\x80", 2, false},          // U+0000 written long
        {"\xE0\x9F\xBF", 3, false},      // U+07FF written long
        {"\xF0\x8F\xBF\xBF", 4, false},  // U+FFFF written long
        {"\xED\xA0\x80", 3, false},      // U+D800, a surrogate
        {"\xF4\x90\x80\x80", 4, false},  // beyond U+10FFFF
        {"\xC3", 1, false},              // cut short
    };
    for (const auto& [bytes, units, wellFormed] : cases) {
        // The letters on both sides show that a bad sequence swallows neither neighbour, above all
        // the "b" behind a sequence that is cut short.
        const std::string line = "a" + std::string(bytes) + "b";
        // The 2 stands for "a" and "b". The next line goes the other way: units + 1 is the place
        // just before "b", the last byte of the line.
        EXPECT_EQ(UnitsOfBytes(line, line.size(), PositionEncoding::Utf16), units + 2) << line;
        EXPECT_EQ(BytesOfUnits(line, units + 1, PositionEncoding::Utf16), line.size() - 1) << line;
        std::string mended = "a";
        for (std::size_t n = 0; n < bytes.size(); ++n) mended += replacement;
        EXPECT_EQ(WithValidUtf8(line), wellFormed ? line : mended + "b") << line;
    }
}

// Escapes of lone surrogates in strings, and only those, become U+FFFD.
TEST(TextUnits, LoneSurrogatesInJsonStrings)
{
    // The raw strings hold the escapes as JSON has them. An escaped backslash before "ud800" makes
    // it plain text, and an escape outside a string or with too few digits stays. A high half
    // followed by another high half is alone, while the second may still pair with the low half
    // behind it.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"(["\ud800"])", R"(["\ufffd"])"},
        {R"(["a\uDBFFb"])", R"(["a\ufffdb"])"},
        {R"(["\udc00"])", R"(["\ufffd"])"},
        {R"(["\ud800\u0041"])", R"(["\ufffd\u0041"])"},
        {R"(["\ud800\ud800\udc00"])", R"(["\ufffd\ud800\udc00"])"},
        {R"(["\ud83d\ude00"])", R"(["\ud83d\ude00"])"},
        {R"(["\\ud800"])", R"(["\\ud800"])"},
        {R"(["\\\ud800"])", R"(["\\\ufffd"])"},
        {R"(["\"\ud800"])", R"(["\"\ufffd"])"},
        {R"(["x", \ud800])", R"(["x", \ud800])"},
        {R"(["\ud80"])", R"(["\ud80"])"},
        {R"(["\ud800)", R"(["\ufffd)"},
        {R"(["\ud800\udc0)", R"(["\ufffd\udc0)"},
    };
    // Inside this loop json is the input text; the binding hides the type of that name.
    for (const auto& [json, mended] : cases) EXPECT_EQ(WithoutLoneSurrogates(json), mended) << json;
}

TEST(Framing, BadHeadersLoseNoFollowingFrame)
{
    // Put behind a bad frame, this one must come out whole, or the reader has lost its place.
    const std::string next = Framed("[2]");
    const struct {
        std::string_view name;
        std::string input;
        // "!" marks a refused frame. A frame that the end of the input cuts off is not refused but
        // missing from the list, as in the second case.
        std::vector<std::string> frames;
    } cases[] = {
        {"frames, another header, any case, blanks", Framed("{}") + "X-Other: 1\r\ncontent-length:\t2 \r\n\r\n[]", {"{}", "[]"}},
        {"an input that ends in the content", Framed("{}") + "Content-Length: 19\r\n\r\n{\"a\"", {"{}"}},
        {"a blank line between frames", "\r\n\n" + next, {"[2]"}},
        {"negative", "Content-Length: -5\r\n\r\n{\"id\":1}" + next, {"!", "[2]"}},
        {"a sign", "Content-Length: +7\r\n\r\n{\"id\":1}" + next, {"!", "[2]"}},
        {"not a number", "Content-Length: seven\r\n\r\n{\"id\":1}" + next, {"!", "[2]"}},
        {"no number", "Content-Length:\r\n\r\n{\"id\":1}" + next, {"!", "[2]"}},
        {"beyond 64 bits", "Content-Length: 18446744073709551616\r\n\r\n{\"id\":1}" + next, {"!", "[2]"}},
        {"digits beyond the line's room", "Content-Length: " + std::string(1100, '0') + "7\r\n\r\n{\"id\":1}" + next, {"!", "[2]"}},
        {"missing", "Content-Type: x\r\n\r\n{\"id\":1}" + next, {"!", "[2]"}},
        {"missing, the next header in lower case", "X: 1\r\n\r\n{}cOnTeNt-LeNgTh: 3\r\n\r\n[3]", {"!", "[3]"}},
        {"a second one alike", "Content-Length: 2\r\nContent-Length: 2\r\n\r\n[]" + next, {"!", "[2]"}},
        {"a second one that differs", "Content-Length: 2\r\nContent-Length: 9\r\n\r\n[1]" + next, {"!", "[2]"}},
        {"too large", "Content-Length: 23\r\n\r\n\"Content-Length: 1\r\n\r\n\"" + next, {"!", "[2]"}},
        {"refused at the end of the input", "Content-Length: x\r\n\r\n{}", {"!"}},
    };
    // The limit of 20 bytes is what refuses the "too large" case: its 23 bytes are a quoted
    // header, 1 + 17 + 4 + 1. It also has to let the announced 19 bytes through, so that this case
    // ends with the input and not with a refusal.
    for (const auto& test : cases) EXPECT_EQ(FramesOf(test.input, 20), test.frames) << test.name;
}

// Reads from the beginning whatever the position was, so it can be called more than once on a
// file, and also right after writing.
std::string ContentOf(std::FILE* file)
{
    std::rewind(file);
    std::string text;
    // The result of fgetc stays an int until it has been compared: as a char, the byte FF could
    // look like EOF.
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) text += static_cast<char>(c);
    return text;
}

TEST(Zeltls, ArgumentsAndTheEndOfTheInput)
{
    const std::pair<std::vector<std::string>, std::string> infos[] = {
        {{"--version"}, "zeltls " + std::string(ProjectVersion) + "\r\n"},
        {{"--help"}, "Usage: zeltls [--stdio] [--log]\r\n"},
        {{"--tcp"}, "Usage: zeltls [--stdio] [--log]\r\n"},
        {{"--log", "--log"}, "Usage: zeltls [--stdio] [--log]\r\n"},
    };
    for (const auto& [args, start] : infos) {
        TextOutput out;
        // No input or output file is given: these arguments end the program before a session
        // starts, and the text goes to out.
        const int exitCode = RunZeltls(args, nullptr, nullptr, out);
        // 1 is for the arguments that are refused, the unknown --tcp and the doubled --log, the
        // one entry with two arguments. --help prints the same usage line but ends with 0.
        EXPECT_EQ(exitCode, args[0] == "--tcp" || args.size() == 2 ? 1 : 0) << args[0];
        EXPECT_TRUE(out.text.starts_with(start)) << out.text;
    }
    // A message announced longer than the input: the answers so far, then
    // the end, as a client that went away without shutdown.
    const std::string initialize = R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})";
    // Neither input holds an exit message. When the input simply ends, the exit code depends on
    // whether shutdown was seen: 1 without it, 0 with it.
    for (const auto& [tail, exitCode] : {std::pair{std::string("Content-Length: 500\r\n\r\n{\"jsonrpc\""), 1},
                                         {Framed(R"({"jsonrpc":"2.0","id":2,"method":"shutdown"})"), 0}}) {
        std::FILE* input = FileHolding(Framed(initialize) + tail);
        std::FILE* output = std::tmpfile();
        TextOutput out;
        EXPECT_EQ(RunZeltls({"--stdio"}, input, output, out), exitCode);
        // The answer to initialize was written although the input broke off later, and the output
        // starts with a frame's header and nothing before it.
        EXPECT_TRUE(ContentOf(output).starts_with("Content-Length: ")) << tail;
        EXPECT_NE(ContentOf(output).find(R"("id":1)"), std::string::npos);
        std::fclose(input);
        std::fclose(output);
    }
}

// With --log, what the server drops goes to standard error, not to the
// client: its frames are the answers alone.
TEST(Zeltls, TheLogGoesToStandardErrorWithLog)
{
    const std::string input = Framed(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})") +
                              Framed(R"({"jsonrpc":"2.0","method":"textDocument/didClose","params":{"textDocument":{"uri":"file:///b.src"}}})") +
                              Framed(R"({"jsonrpc":"2.0","id":2,"method":"shutdown"})");
    // The second set also shows that --log may stand before --stdio, the first that a session runs
    // with no argument at all.
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"--log", "--stdio"}}) {
        std::FILE* in = FileHolding(input);
        std::FILE* output = std::tmpfile();
        TextOutput out;
        EXPECT_EQ(RunZeltls(args, in, output, out), 0);
        std::vector<std::string> methods;
        // An answer has no "method" member and is listed as "answer"; a notification is listed by
        // its method.
        for (const std::string& frame : FramesOf(ContentOf(output), LargestMessage)) methods.push_back(json::parse(frame).value("method", "answer"));
        std::fclose(in);
        std::fclose(output);
        // Without --log the log message stands between the two answers, in the order of the
        // messages that caused them.
        const std::vector<std::string> expected =
            args.empty() ? std::vector<std::string>{"answer", "window/logMessage", "answer"} : std::vector<std::string>{"answer", "answer"};
        EXPECT_EQ(methods, expected);
    }
}

// The frames of a session: the refused one gets an error with no id,
// and the requests around it are answered.
TEST(Zeltls, ARefusedFrameThenARequest)
{
    // The refused frame has a complete shutdown request with id 9 as its content. If that were
    // read as a message, the real shutdown behind it would be refused.
    const std::string input = Framed(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})") +
                              "Content-Length: -5\r\n\r\n" + R"({"jsonrpc":"2.0","id":9,"method":"shutdown"})" +
                              Framed(R"({"jsonrpc":"2.0","id":2,"method":"shutdown"})") +
                              Framed(R"({"jsonrpc":"2.0","method":"exit"})");
    std::FILE* in = FileHolding(input);
    std::FILE* output = std::tmpfile();
    TextOutput out;
    EXPECT_EQ(RunZeltls({}, in, output, out), 0);
    const std::vector<std::string> answers = FramesOf(ContentOf(output), LargestMessage);
    std::fclose(in);
    std::fclose(output);
    // Three answers for five pieces of input: initialize, the refused header and the shutdown with
    // id 2. The content with id 9 and the exit notification bring none.
    ASSERT_EQ(answers.size(), 3u);
    // The error quotes the value it could not read. Its id is null because the refusal comes from
    // the header, before any request is known.
    EXPECT_EQ(json::parse(answers[1]), json::parse(R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,)"
                                                   R"("message":"the Content-Length is not a number of bytes: \"-5\""}})"));
    EXPECT_EQ(json::parse(answers[2]), json::parse(R"({"jsonrpc":"2.0","id":2,"result":null})"));
}

}  // namespace
}  // namespace zelt
