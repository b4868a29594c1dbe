// The one output path of the programs: text collects in a buffer with
// explicit CR LF line ends and leaves in large writes. Without a file the
// whole text stays in the buffer, which is how tests and fuzzers read it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelt {

// The message that ended a run, beside the output that holds it: where it
// starts there, so that what stands before it (a listing, a report) is
// known as it is, and what it says, line by line without the line ends
// (an empty line left out).
struct RunMessage {
    std::size_t start = 0;  // bytes of the output before it
    std::vector<std::string> lines;
};

// Standard output carries the listing and every message, exactly as they
// are; standard error gets lines of its own for the person at the screen,
// each behind the program's name.
struct TextOutput {
    std::FILE* file = nullptr;  // none: keep everything in `text`
    bool discard = false;       // drop the text: a run that is made for its outcome alone
    std::string text;
    std::size_t handedOn = 0;  // bytes already handed to the file, no longer in `text`
    bool failed = false;
    // The message that ended the run, once one is written: its lines are
    // repeated on standard error when standard output is not a terminal,
    // so that they reach the screen.
    std::optional<RunMessage> message;
    // What explains that error (the file and the system's reason, what kind
    // of file it is): shown on standard error, on a terminal too, where the
    // message alone tells too little.
    std::vector<std::string> notes;
    // Shown on standard error after every run that has them.
    std::vector<std::string> warnings;
};

// Sends `out` to standard output. The text already leaves in large pieces,
// so the stream keeps no buffer of its own, which would only cut them into
// smaller writes.
void UseStandardOutput(TextOutput& out);

void Write(TextOutput& out, std::string_view text);
void WriteLine(TextOutput& out, std::string_view text = {});
// Hands the buffered text to the file; true when every write so far succeeded.
bool FlushOutput(TextOutput& out);

// The lines of a message (lines end with CR LF) without their line ends,
// an empty line left out.
std::vector<std::string> MessageLines(std::string_view message);
// Writes a message that ends the run (lines end with CR LF) as its line or
// lines, and keeps it as (the next lines of) the run's message.
void WriteErrorMessage(TextOutput& out, std::string_view message);
// Writes the message that ended `run`, a run kept in memory, as the next
// lines of the message of `out`: its bytes as `run` wrote them, and its lines.
void ForwardMessage(TextOutput& out, const TextOutput& run);
// A file's name as a message or a note names it: in double quotes, as it
// stands.
std::string QuotedFileName(std::string_view name);
// The note on a file: what could not be done with it, its name and why.
std::string FileNote(std::string_view action, std::string_view name, std::string_view why);

// A control character other than the tab (NUL among them): shown as the
// text "\xNN" wherever a modder reads a name or a line, as it would cut the
// line, move the cursor or break a picture.
bool IsControlCharacter(char c);
// "\x1b": the text that stands for a control character.
std::string ControlCharacterText(char c);

// A line for standard error as it stands, but that a control character is
// shown by its text.
std::string PrintableLine(std::string_view line);

// "20,894": a count as a modder reads it, its digits in groups of three.
std::string CountText(std::size_t count);
// "8,431 bytes", "1 byte": the count as CountText writes it and its noun,
// with an s for any count but one.
std::string CountedText(std::size_t count, std::string_view noun);

// Runs on the console: flushes standard output, shows the notes on standard
// error, and turns a failed write into `troubleCode` with a note, so a full
// disk never exits 0.
int FinishConsoleRun(TextOutput& out, int exitCode, std::string_view program, int troubleCode = 1);

}  // namespace zelt
