#include "platform.hpp"

#include <cerrno>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>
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
std::string Utf8Of(const wchar_t* wide)
{
    int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string text(static_cast<std::size_t>(size - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), size, nullptr, nullptr);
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
