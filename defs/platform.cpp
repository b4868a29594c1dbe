#include "platform.hpp"

#include <cerrno>
#include <filesystem>
#include <system_error>

// No <windows.h>: its macros rename functions (ReplaceFile becomes
// ReplaceFileW), and the C runtime's wide calls are all this file needs.
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace zelt {

namespace {

std::filesystem::path PathOf(const std::string& utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

#ifdef _WIN32
void AppendUtf8(std::string& text, char32_t code)
{
    auto byte = [&text](char32_t value) { text.push_back(static_cast<char>(value)); };
    if (code < 0x80) {
        byte(code);
    } else if (code < 0x800) {
        byte(0xC0 | (code >> 6));
        byte(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        byte(0xE0 | (code >> 12));
        byte(0x80 | ((code >> 6) & 0x3F));
        byte(0x80 | (code & 0x3F));
    } else {
        byte(0xF0 | (code >> 18));
        byte(0x80 | ((code >> 12) & 0x3F));
        byte(0x80 | ((code >> 6) & 0x3F));
        byte(0x80 | (code & 0x3F));
    }
}

// UTF-16 to UTF-8. An unpaired surrogate, which no UTF-8 text can carry,
// becomes U+FFFD, so every name handed on converts back without failing.
std::string Utf8Of(const wchar_t* wide)
{
    constexpr char32_t Replacement = 0xFFFD;
    std::string text;
    for (const wchar_t* at = wide; *at != 0; ++at) {
        char32_t unit = static_cast<char16_t>(*at);
        if (unit >= 0xD800 && unit < 0xDC00) {
            char32_t low = static_cast<char16_t>(at[1]);
            if (low >= 0xDC00 && low < 0xE000) {
                AppendUtf8(text, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                ++at;
            } else {
                AppendUtf8(text, Replacement);
            }
        } else if (unit >= 0xDC00 && unit < 0xE000) {
            AppendUtf8(text, Replacement);
        } else {
            AppendUtf8(text, unit);
        }
    }
    return text;
}
#endif

}  // namespace

std::vector<std::string> ProgramArguments(int argc, char* argv[])
{
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

#ifdef _WIN32
std::vector<std::string> ProgramArguments(int argc, wchar_t* argv[])
{
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) words.push_back(Utf8Of(argv[i]));
    return words;
}
#endif

void SetBinaryStandardOutput()
{
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#endif
}

bool IsFolder(const std::string& name)
{
    std::error_code error;
    return std::filesystem::is_directory(PathOf(name), error);
}

std::FILE* OpenFileForReading(const std::string& name)
{
    if (IsFolder(name)) return nullptr;
#ifdef _WIN32
    return _wfopen(PathOf(name).c_str(), L"rb");
#else
    return std::fopen(name.c_str(), "rb");
#endif
}

TempFile CreateFileBeside(const std::string& target)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = target + ".tmp" + std::to_string(attempt);
#ifdef _WIN32
        int fd = _wopen(PathOf(name).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd >= 0) {
            std::FILE* file = _fdopen(fd, "wb");
            if (file == nullptr) _close(fd);
            return {file, name};
        }
#else
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd >= 0) {
            std::FILE* file = fdopen(fd, "wb");
            if (file == nullptr) close(fd);
            return {file, name};
        }
#endif
        if (errno != EEXIST) break;
    }
    return {};
}

bool ReplaceFile(const std::string& from, const std::string& to)
{
    std::error_code error;
    std::filesystem::rename(PathOf(from), PathOf(to), error);
    return !error;
}

void RemoveFile(const std::string& name)
{
    std::error_code error;
    std::filesystem::remove(PathOf(name), error);
}

}  // namespace zelt
