#include "text_output.hpp"

namespace zelt {

namespace {
constexpr std::size_t FlushThreshold = 1 << 16;
constexpr std::size_t DirectWriteSize = 1 << 12;
}

void UseStandardOutput(TextOutput& out)
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    out.file = stdout;
}

bool FlushOutput(TextOutput& out)
{
    if (out.file == nullptr) return !out.failed;
    if (!out.text.empty() && !out.failed) {
        if (std::fwrite(out.text.data(), 1, out.text.size(), out.file) != out.text.size()) out.failed = true;
    }
    out.text.clear();
    if (std::fflush(out.file) != 0) out.failed = true;
    return !out.failed;
}

void Write(TextOutput& out, std::string_view text)
{
    // A large piece goes to the file as it is, behind the text that waits
    // in the buffer, without a copy in the buffer.
    if (out.file != nullptr && text.size() >= DirectWriteSize) {
        if (!out.text.empty() && !out.failed &&
            std::fwrite(out.text.data(), 1, out.text.size(), out.file) != out.text.size())
            out.failed = true;
        out.text.clear();
        if (!out.failed && std::fwrite(text.data(), 1, text.size(), out.file) != text.size()) out.failed = true;
        return;
    }
    // Room for a whole block at once: a buffer that grew step by step would
    // touch fresh memory for every copy it left behind.
    if (out.file != nullptr && out.text.empty()) out.text.reserve(FlushThreshold + DirectWriteSize);
    out.text.append(text);
    if (out.file != nullptr && out.text.size() >= FlushThreshold) {
        if (!out.failed && std::fwrite(out.text.data(), 1, out.text.size(), out.file) != out.text.size())
            out.failed = true;
        out.text.clear();
    }
}

void WriteLine(TextOutput& out, std::string_view text)
{
    if (!text.empty()) Write(out, text);
    Write(out, "\r\n");
}

int FinishConsoleRun(TextOutput& out, int exitCode, std::string_view program)
{
    if (FlushOutput(out)) return exitCode;
    std::fprintf(stderr, "%.*s: cannot write standard output\n", static_cast<int>(program.size()), program.data());
    return 1;
}

}  // namespace zelt
