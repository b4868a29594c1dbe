#include "fault_notes.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace zelt {

namespace {

// --- Wrong operands ----------------------------------------------------------

// Words for the operands a command takes and for their places; no
// command takes more than two.
constexpr std::array<std::string_view, 3> OperandCountWords = {"no operand", "one operand", "two operands"};
constexpr std::array<std::string_view, 2> OperandPlaces = {"first", "second"};
constexpr bool EveryCountHasItsWords()
{
    for (const std::uint8_t count : OperandCounts)
        if (count >= OperandCountWords.size()) return false;
    return true;
}
static_assert(EveryCountHasItsWords());

std::string OperandsTaken(std::string_view command, int count)
{
    return std::string(command) + " takes " + std::string(OperandCountWords[static_cast<std::size_t>(count)]) +
           " from 0 to 255" + (count > 1 ? ", apart by a comma" : "");
}

// The operand that a note is about, among those the command takes.
std::string OperandName(std::size_t index, int count)
{
    return count == 1 ? "the operand" : "the " + std::string(OperandPlaces[index]);
}

// The operand as written (in quotes where it holds a blank) and what is
// shown beside it, named as the subject of a sentence: alone where the
// command takes one operand, else behind the name of its place.
std::string Subject(const OperandsRead& read, int count, std::string_view beside = {})
{
    const std::string_view written = read.operand;
    std::string shown = written.find(' ') != std::string_view::npos ? "\"" + std::string(written) + "\"" : std::string(written);
    shown += beside;
    return count == 1 ? shown : OperandName(read.index, count) + ", " + shown + ",";
}

std::string MissingOperand(const OperandsRead& read, int count)
{
    if (read.field.empty()) return read.index == 0 ? "no operand is written" : OperandName(read.index, count) + " is missing";
    return OperandName(read.index, count) + " is missing: nothing stands before its comma";
}

// A character that no number holds, named where it can be shown alone.
std::string NotADigit(char c, bool hexadecimal)
{
    const std::string digits = hexadecimal ? "hexadecimal digit (0 to 9, A to F)" : "decimal digit";
    if (c > ' ' && c < 0x7F) return std::string(1, c) + " is no " + digits;
    return "it holds a character that is no " + digits;
}

// The sign written in front of a number's digits, kept in a number
// written again ("-0x8A" as "-$8A").
std::string SignOf(std::string_view before)
{
    const std::size_t sign = before.find_first_of("+-");
    return sign == std::string_view::npos ? std::string() : std::string(1, before[sign]);
}

// A text that ParseNumber refused at a character: a blank behind the
// operand (before its comma, as a normalised line ends in none), a blank
// inside it, "0x" in front of hexadecimal digits, or another character.
std::string NoNumber(const OperandsRead& read, int count)
{
    const ParsedNumber& number = read.number;
    const std::string subject = Subject(read, count);
    if (number.fault == NumberFault::NoDigit) return subject + " is no number: it holds no digit";
    const std::string_view behind = read.field.substr(number.at);
    if (behind.find_first_not_of(' ') == std::string_view::npos)
        return subject + " ends in a blank before its comma: remove the blank";
    if (behind.front() == ' ') return subject + " is no number: a blank stands in it, and operands stand apart by commas";
    const std::string_view before = read.field.substr(0, number.at);
    if (!number.hexadecimal && (behind.front() == 'x' || behind.front() == 'X') && before.ends_with('0') &&
        before.find_first_not_of(" +-0") == std::string_view::npos)
        return subject + " is no number: a hexadecimal number starts with $, as " + SignOf(before) + "$" +
               std::string(behind.substr(1));
    return subject + " is no number: " + NotADigit(behind.front(), number.hexadecimal);
}

// A number outside 0 to 255; its value is shown beside the text where the
// text does not show it plainly ("$100 (256)").
std::string OutOfRange(const OperandsRead& read, int count)
{
    const ParsedNumber& number = read.number;
    const std::string value = std::to_string(number.value);
    const std::string beside = number.valid && read.operand != value ? " (" + value + ")" : "";
    return Subject(read, count, beside) + (number.negative ? " is below 0" : " is above 255");
}

// --- Names near a word -------------------------------------------------------

// The edits that make one name the other (a character put in, taken out or
// changed, or two neighbours swapped), the letters a to z taken as A to Z;
// `limit` + 1 where more than `limit` are needed. Only the cells within
// `limit` of the diagonal are filled, and a row without one within the
// limit ends the count: the cost grows with the length times the limit.
std::size_t EditDistance(std::string_view a, std::string_view b, std::size_t limit)
{
    if (a.size() > b.size()) std::swap(a, b);
    const std::size_t over = limit + 1;
    if (b.size() - a.size() > limit || b.size() > ShortTextCapacity) return over;
    std::array<std::array<std::size_t, ShortTextCapacity + 1>, 3> rows;
    std::size_t* before = rows[0].data();
    std::size_t* previous = rows[1].data();
    std::size_t* current = rows[2].data();
    for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = std::min(j, over);
    for (std::size_t i = 1; i <= a.size(); ++i) {
        const std::size_t low = i > limit ? i - limit : 1;
        const std::size_t high = std::min(b.size(), i + limit);
        current[low - 1] = low == 1 ? std::min(i, over) : over;
        std::size_t rowLeast = current[low - 1];
        for (std::size_t j = low; j <= high; ++j) {
            const char x = FoldCase(a[i - 1]);
            const char y = FoldCase(b[j - 1]);
            std::size_t cell = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + static_cast<std::size_t>(x != y)});
            if (i > 1 && j > 1 && x == FoldCase(b[j - 2]) && FoldCase(a[i - 2]) == y)
                cell = std::min(cell, before[j - 2] + 1);
            current[j] = std::min(cell, over);
            rowLeast = std::min(rowLeast, current[j]);
        }
        if (high < b.size()) current[high + 1] = over;
        if (rowLeast > limit) return over;
        std::swap(before, previous);
        std::swap(previous, current);
    }
    return previous[b.size()];
}

// How far a name may lie from a word to be near it. A typo is mostly one
// edit; two are allowed only in long names, as the names that a listing
// makes (Event_0605, Event_0407) differ in two digits of four by chance.
// A short word is near too many names to tell.
std::size_t NearLimit(std::string_view word) { return word.size() < 3 ? 0 : word.size() < 12 ? 1 : 2; }

// The first names met at the least distance from a word, within its limit.
struct NearNames {
    std::string_view word;
    std::size_t distance = 0;
    std::vector<std::string_view> names;
};

constexpr std::size_t MostNearNames = 3;

void ConsiderName(NearNames& near, std::string_view name)
{
    for (std::string_view taken : near.names)
        if (SameTextNoCase(taken, name)) return;
    const std::size_t distance = EditDistance(near.word, name, near.distance);
    if (distance > near.distance) return;
    if (distance < near.distance || near.names.empty()) {
        near.names.clear();
        near.distance = distance;
    }
    if (near.names.size() < MostNearNames) near.names.push_back(name);
}

// "did you mean A?", "did you mean A or B?", "did you mean A, B or C?".
std::string Question(const std::vector<std::string_view>& names)
{
    std::string text = "did you mean ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
        text += names[i];
    }
    return text + "?";
}

}  // namespace

std::string OperandNote(std::string_view command, int count, const OperandsRead& read)
{
    std::string why;
    if (read.message == ParameterExpected) {
        why = MissingOperand(read, count);
    } else if (read.number.valid || read.number.fault == NumberFault::TooLarge) {
        why = OutOfRange(read, count);
    } else {
        why = NoNumber(read, count);
    }
    return OperandsTaken(command, count) + "; " + why;
}

// The long names first, as listings write them.
std::string UnknownCommandNote(std::string_view word)
{
    NearNames near{word, NearLimit(word), {}};
    if (near.distance > 0)
        for (int column = CommandColumnCount - 1; column >= 0; --column)
            for (int op = 0; op < OpcodeCount; ++op) ConsiderName(near, CommandNames[op][column]);
    const std::string text = std::string(word) + " names no command";
    if (near.names.empty()) return text + "; man zeltmake lists the commands, each under three names";
    return text + "; " + Question(near.names);
}

std::string NearLabelsQuestion(const LabelTable& table, std::string_view name, std::size_t from, std::size_t to)
{
    NearNames near{name, NearLimit(name), {}};
    if (near.distance == 0) return {};
    for (const LabelEntry& entry : table.entries)
        if (entry.state == LabelState::Defined && *entry.value >= from && *entry.value < to)
            ConsiderName(near, LabelName(entry));
    return near.names.empty() ? std::string() : Question(near.names);
}

}  // namespace zelt
