// The one output path of both programs: text collects in a buffer with
// explicit CR LF line ends and leaves in large writes. Without a file the
// whole text stays in the buffer, which is how tests and fuzzers read it.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace zelt {

struct TextOutput {
    std::FILE* file = nullptr;  // none: keep everything in `text`
    std::string text;
    bool failed = false;
};

// Sends `out` to standard output. The text already leaves in large pieces,
// so the stream keeps no buffer of its own, which would only cut them into
// smaller writes.
void UseStandardOutput(TextOutput& out);

void Write(TextOutput& out, std::string_view text);
void WriteLine(TextOutput& out, std::string_view text = {});
// Hands the buffered text to the file; true when every write so far succeeded.
bool FlushOutput(TextOutput& out);

// Runs on the console: flushes standard output and turns a failed write into
// exit code 1 with a note on standard error, so a full disk never exits 0.
int FinishConsoleRun(TextOutput& out, int exitCode, std::string_view program);

}  // namespace zelt
