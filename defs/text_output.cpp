#include "text_output.hpp"

#include "platform.hpp"

namespace zelt {

namespace {
constexpr std::size_t FlushThreshold = 1 << 16;
constexpr std::size_t DirectWriteSize = 1 << 12;
}

void UseStandardOutput(TextOutput& out)
{
    // setvbuf must come before any other use of the stream, so call this before anything is
    // printed.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    out.file = stdout;
}

namespace {

// Hands bytes to the file; after a write that failed nothing more is
// written, but every byte counts for where the output stands.
void HandOn(TextOutput& out, std::string_view bytes)
{
    if (!out.failed && std::fwrite(bytes.data(), 1, bytes.size(), out.file) != bytes.size()) out.failed = true;
    out.handedOn += bytes.size();
}

void HandOnBuffer(TextOutput& out)
{
    if (!out.text.empty()) HandOn(out, out.text);
    out.text.clear();
}

}  // namespace

bool FlushOutput(TextOutput& out)
{
    if (out.file == nullptr) return !out.failed;
    HandOnBuffer(out);
    if (std::fflush(out.file) != 0) out.failed = true;
    return !out.failed;
}

void Write(TextOutput& out, std::string_view text)
{
    if (out.discard) return;
    // A large piece goes to the file as it is, behind the text that waits
    // in the buffer, without a copy in the buffer.
    if (out.file != nullptr && text.size() >= DirectWriteSize) {
        HandOnBuffer(out);
        HandOn(out, text);
        return;
    }
    // Room for a whole block at once: a buffer that grew step by step would
    // touch fresh memory for every copy it left behind.
    if (out.file != nullptr && out.text.empty()) out.text.reserve(FlushThreshold + DirectWriteSize);
    out.text.append(text);
    if (out.file != nullptr && out.text.size() >= FlushThreshold) HandOnBuffer(out);
}

void WriteLine(TextOutput& out, std::string_view text)
{
    if (!text.empty()) Write(out, text);
    Write(out, "\r\n");
}

namespace {

// The message's place, where its first line is about to be written.
RunMessage& MessageOf(TextOutput& out)
{
    if (!out.message) out.message = RunMessage{out.handedOn + out.text.size(), {}};
    return *out.message;
}

}  // namespace

std::vector<std::string> MessageLines(std::string_view message)
{
    std::vector<std::string> lines;
    while (!message.empty()) {
        const std::size_t end = message.find("\r\n");
        if (end != 0) lines.emplace_back(message.substr(0, end));
        message = end == std::string_view::npos ? std::string_view() : message.substr(end + 2);
    }
    return lines;
}

void WriteErrorMessage(TextOutput& out, std::string_view message)
{
    RunMessage& kept = MessageOf(out);
    WriteLine(out, message);
    for (std::string& line : MessageLines(message)) kept.lines.push_back(std::move(line));
}

void ForwardMessage(TextOutput& out, const TextOutput& run)
{
    if (!run.message) return;
    RunMessage& kept = MessageOf(out);
    Write(out, std::string_view(run.text).substr(run.message->start));
    kept.lines.insert(kept.lines.end(), run.message->lines.begin(), run.message->lines.end());
}

std::string QuotedFileName(std::string_view name)
{
    std::string quoted = "\"";
    quoted += name;
    quoted += '"';
    return quoted;
}

std::string FileNote(std::string_view action, std::string_view name, std::string_view why)
{
    std::string note(action);
    note += ' ';
    note += QuotedFileName(name);
    note += ": ";
    note += why;
    return note;
}

namespace {

// One line in one write, so that lines of programs that share the screen
// do not mix.
void WriteNote(std::string_view program, std::string_view kind, std::string_view note)
{
    std::string line(program);
    line += ": ";
    line += kind;
    line += PrintableLine(note);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

bool IsControlCharacter(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t') || byte == 0x7F;
}

std::string ControlCharacterText(char c)
{
    constexpr std::string_view Hex = "0123456789abcdef";
    const auto byte = static_cast<unsigned char>(c);
    return {'\\', 'x', Hex[byte >> 4], Hex[byte & 0xF]};
}

std::string PrintableLine(std::string_view line)
{
    std::string shown;
    shown.reserve(line.size());
    for (const char c : line) {
        if (IsControlCharacter(c)) shown += ControlCharacterText(c);
        else shown += c;
    }
    return shown;
}

std::string CountText(std::size_t count)
{
    const std::string digits = std::to_string(count);
    std::string grouped;
    for (std::size_t at = 0; at < digits.size(); ++at) {
        if (at > 0 && (digits.size() - at) % 3 == 0) grouped += ',';
        grouped += digits[at];
    }
    return grouped;
}

std::string CountedText(std::size_t count, std::string_view noun)
{
    std::string text = CountText(count);
    text += ' ';
    text += noun;
    if (count != 1) text += 's';
    return text;
}

int FinishConsoleRun(TextOutput& out, int exitCode, std::string_view program, int troubleCode)
{
    const bool written = FlushOutput(out);
    if (exitCode != 0 && out.message && !StandardOutputIsTerminal())
        for (const std::string& line : out.message->lines) WriteNote(program, "", line);
    for (const std::string& note : out.notes) WriteNote(program, "", note);
    for (const std::string& warning : out.warnings) WriteNote(program, "warning: ", warning);
    if (written) return exitCode;
    WriteNote(program, "", "cannot write standard output");
    return troubleCode;
}

}  // namespace zelt
