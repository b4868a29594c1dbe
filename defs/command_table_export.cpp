// zelt_command_table: the command table of script_defs.hpp for the parts of
// the tree that are no C++. The build writes it as JSON, which the tests of
// the editors' grammars and of the page's highlighter take as their oracle;
// the README, the zeltmake manual and the grammars that a user installs as
// they are keep copies of it, which `check` compares line by line and
// `update` rewrites from the table.
//
//   zelt_command_table json FILE     write the table as JSON
//   zelt_command_table check ROOT    exit 1, naming each line, where a copy differs
//   zelt_command_table update ROOT   write the table into the copies that differ
#include "script_defs.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelt {
namespace {

// The names go into JSON, regular expressions and keyword lists unescaped.
constexpr bool IsPlainName(std::string_view name)
{
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}
static_assert([] {
    for (const CommandRow& row : CommandTable)
        for (std::string_view name : row.names)
            if (!IsPlainName(name)) return false;
    return true;
}());

// ---------------------------------------------------------------- renderings

std::string OperandText(Opcode op, std::string_view label)
{
    return TakesLabel(op) ? std::string(label) : std::to_string(CommandTable[op].operandCount);
}

std::string Json()
{
    std::string text = "{\n  \"commands\": [\n";
    for (Opcode op = 0; op < OpcodeCount; ++op) {
        const CommandRow& row = CommandTable[op];
        text += "    {\"opcode\": " + std::to_string(op) + ", \"names\": [";
        for (int column = 0; column < CommandColumnCount; ++column)
            text += (column > 0 ? ", \"" : "\"") + std::string(row.names[column]) + "\"";
        text += "], \"operandBytes\": " + std::to_string(row.operandCount);
        text += std::string(", \"takesLabel\": ") + (TakesLabel(op) ? "true" : "false") + "}";
        text += op + 1 < OpcodeCount ? ",\n" : "\n";
    }
    return text + "  ]\n}\n";
}

std::string ReadmeRow(Opcode op)
{
    const auto& names = CommandTable[op].names;
    return "| " + std::to_string(op) + " | `" + std::string(names[0]) + "` | `" + std::string(names[1]) + "` | `" +
           std::string(names[2]) + "` | " + OperandText(op, "a label") + " |";
}

std::string ManualRow(Opcode op)
{
    const auto& names = CommandTable[op].names;
    return std::to_string(op) + "\t" + std::string(names[0]) + "\t" + std::string(names[1]) + "\t" +
           std::string(names[2]) + "\t" + OperandText(op, "label");
}

// The commands that take a label, and those that take `bytes` operand
// bytes (any number where that is missing): the grammars tell them apart.
std::vector<Opcode> LabelCommands()
{
    std::vector<Opcode> ops;
    for (Opcode op = 0; op < OpcodeCount; ++op)
        if (TakesLabel(op)) ops.push_back(op);
    return ops;
}

std::vector<Opcode> ByteCommands(std::optional<int> bytes = std::nullopt)
{
    std::vector<Opcode> ops;
    for (Opcode op = 0; op < OpcodeCount; ++op)
        if (!TakesLabel(op) && (!bytes || CommandTable[op].operandCount == *bytes)) ops.push_back(op);
    return ops;
}

// Every name of the commands `ops`, each once, in the table's order,
// joined by `separator`.
std::string NameList(const std::vector<Opcode>& ops, std::string_view separator, bool lowerCase = false)
{
    std::vector<std::string_view> names;
    for (Opcode op : ops)
        for (std::string_view name : CommandTable[op].names)
            if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    std::string text;
    for (std::string_view name : names) {
        if (!text.empty()) text += separator;
        text += name;
    }
    if (lowerCase) std::transform(text.begin(), text.end(), text.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return text;
}

// ---------------------------------------------------------------- the copies

// A part of a line that the table makes: the line stands `offset` lines
// below the one line of its file that starts with `anchor`; the part
// follows `prefix` at the start of the line and runs to `closing` (to the
// end of the line where that is empty).
struct Slot {
    std::string_view anchor;
    int offset;
    std::string_view prefix;
    std::string_view closing;
    std::string text;
};

struct Copy {
    std::string_view path;
    std::vector<Slot> slots;
};

// A table of rows right below its heading, and the line that ends it.
std::vector<Slot> Rows(std::string_view anchor, std::string (*row)(Opcode), std::string_view end)
{
    std::vector<Slot> slots;
    for (Opcode op = 0; op < OpcodeCount; ++op) slots.push_back({anchor, op + 1, "", "", row(op)});
    slots.push_back({anchor, OpcodeCount + 1, "", "", std::string(end)});
    return slots;
}

std::vector<Copy> Copies()
{
    constexpr std::string_view vimComment = "\" Commands, in any letter case, by the number of operands they take.";
    constexpr std::string_view vimCommand = "syn match zeltCommand \"^\\s*\\zs\\%(";
    constexpr std::string_view textMateMatch = "      \"match\": \"^[ \\\\t]*((?i:";
    constexpr std::string_view keywords1 = "            <Keywords name=\"Keywords1\">";
    constexpr std::string_view keywords2 = "            <Keywords name=\"Keywords2\">";
    return {
        {"README.md", Rows("|---:|---|---|---|---:|", ReadmeRow, "")},
        {"man/zeltmake.1", Rows("Opcode\tGeneric\tShort\tLong\tOperands", ManualRow, ".TE")},
        {"editors/vim/syntax/zelt.vim",
         {{vimComment, 1, vimCommand, "\\)", NameList(ByteCommands(0), "\\|")},
          {vimComment, 2, vimCommand, "\\)", NameList(ByteCommands(1), "\\|")},
          {vimComment, 3, vimCommand, "\\)", NameList(ByteCommands(2), "\\|")},
          {vimComment, 4, "syn match zeltGoto \"^\\s*\\zs\\%(", "\\)", NameList(LabelCommands(), "\\|")}}},
        {"editors/notepad++/zelt.xml",
         {{keywords1, 0, keywords1, "</Keywords>", NameList(ByteCommands(), " ")},
          {keywords2, 0, keywords2, "</Keywords>", NameList(LabelCommands(), " ")}}},
        {"editors/vscode/syntaxes/zelt.tmLanguage.json",
         {{"    \"goto\": {", 2, textMateMatch, ")", NameList(LabelCommands(), "|", true)},
          {"    \"command-0\": {", 2, textMateMatch, ")", NameList(ByteCommands(0), "|", true)},
          {"    \"command-1\": {", 2, textMateMatch, ")", NameList(ByteCommands(1), "|", true)},
          {"    \"command-2\": {", 2, textMateMatch, ")", NameList(ByteCommands(2), "|", true)}}},
    };
}

// ---------------------------------------------------------------- checking

struct Line {
    std::string text;  // without its line end
    std::string end;   // "\n", "\r\n" or nothing at the end of the file
};

std::optional<std::vector<Line>> ReadLines(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::vector<Line> lines;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t newline = bytes.find('\n', at);
        const std::size_t stop = newline == std::string::npos ? bytes.size() : newline;
        const bool crlf = stop > at && bytes[stop - 1] == '\r';
        lines.push_back({bytes.substr(at, stop - at - (crlf ? 1 : 0)),
                         newline == std::string::npos ? "" : crlf ? "\r\n" : "\n"});
        at = stop + 1;
    }
    return lines;
}

bool WriteLines(const std::string& path, const std::vector<Line>& lines)
{
    std::string bytes;
    for (const Line& line : lines) bytes += line.text + line.end;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
    file.close();
    return !file.fail();
}

// Where the part of a slot stands in the lines: its line and its columns.
struct Place {
    std::size_t line = 0;
    std::size_t start = 0;
    std::size_t length = 0;
};

// The place of the slot's part, or why it cannot be found.
std::optional<Place> Locate(const std::vector<Line>& lines, const Slot& slot, std::string& why)
{
    std::vector<std::size_t> anchors;
    for (std::size_t index = 0; index < lines.size(); ++index)
        if (lines[index].text.starts_with(slot.anchor)) anchors.push_back(index);
    if (anchors.size() != 1) {
        why = std::to_string(anchors.size()) + " lines start with \"" + std::string(slot.anchor) + "\", not one";
        return std::nullopt;
    }
    const std::size_t index = anchors[0] + static_cast<std::size_t>(slot.offset);
    const std::string_view text = index < lines.size() ? std::string_view(lines[index].text) : "";
    if (index >= lines.size() || !text.starts_with(slot.prefix)) {
        why = "the line " + std::to_string(slot.offset) + " below \"" + std::string(slot.anchor) +
              "\" should start with \"" + std::string(slot.prefix) + "\"";
        return std::nullopt;
    }
    const std::size_t stop = slot.closing.empty() ? text.size() : text.find(slot.closing, slot.prefix.size());
    if (stop == std::string_view::npos) {
        why = "line " + std::to_string(index + 1) + " has no \"" + std::string(slot.closing) + "\" after \"" +
              std::string(slot.prefix) + "\"";
        return std::nullopt;
    }
    return Place{index, slot.prefix.size(), stop - slot.prefix.size()};
}

// Compares one copy with the table, and with `update` mends it; gives the
// number of problems found, each reported in `report`.
int CheckCopy(const std::string& root, const Copy& copy, bool update, std::string& report)
{
    const std::string path = root + "/" + std::string(copy.path);
    auto lines = ReadLines(path);
    if (!lines) {
        report += std::string(copy.path) + ": cannot be read\n";
        return 1;
    }
    int problems = 0;
    bool changed = false;
    std::string lastWhy;  // the slots of one anchor miss it together: said once
    for (const Slot& slot : copy.slots) {
        std::string why;
        const auto place = Locate(*lines, slot, why);
        if (!place) {
            if (why != lastWhy) report += std::string(copy.path) + ": " + why + "\n";
            lastWhy = why;
            ++problems;
            continue;
        }
        std::string& text = (*lines)[place->line].text;
        if (text.compare(place->start, place->length, slot.text) == 0) continue;
        if (update) {
            text.replace(place->start, place->length, slot.text);
            changed = true;
            continue;
        }
        report += std::string(copy.path) + ":" + std::to_string(place->line + 1) + ": has \"" +
                  text.substr(place->start, place->length) + "\", the command table makes \"" + slot.text + "\"\n";
        ++problems;
    }
    if (changed) {
        if (!WriteLines(path, *lines)) {
            report += std::string(copy.path) + ": cannot be written\n";
            return problems + 1;
        }
        report += "updated " + std::string(copy.path) + "\n";
    }
    return problems;
}

bool WriteText(const std::string& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    return !file.fail();
}

int Run(const std::vector<std::string>& args)
{
    const std::string usage = "usage: zelt_command_table json FILE | check ROOT | update ROOT\n";
    if (args.size() != 3 || (args[1] != "json" && args[1] != "check" && args[1] != "update")) {
        std::fputs(usage.c_str(), stderr);
        return 2;
    }
    if (args[1] == "json") {
        if (WriteText(args[2], Json())) return 0;
        std::fprintf(stderr, "zelt_command_table: %s cannot be written\n", args[2].c_str());
        return 1;
    }
    const bool update = args[1] == "update";
    std::string report;
    int problems = 0;
    for (const Copy& copy : Copies()) problems += CheckCopy(args[2], copy, update, report);
    if (problems > 0 && !update)
        report += "The copies of the command table above differ from defs/script_defs.hpp. To write the table into "
                  "them, run: " + args[0] + " update " + args[2] + "\n";
    std::fputs(report.c_str(), problems > 0 ? stderr : stdout);
    return problems > 0 ? 1 : 0;
}

}  // namespace
}  // namespace zelt

int main(int argc, char* argv[])
{
    return zelt::Run(std::vector<std::string>(argv, argv + argc));
}
