#include "platform.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

// No <windows.h>: its macros rename functions (ReplaceFile becomes
// ReplaceFileW), and the C runtime's wide calls are all this file needs.
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zelt {

namespace {

std::filesystem::path PathOf(const std::string& utf8)
{
    // On Windows a path made from plain char would be read in the system's code page; char8_t text
    // is taken as UTF-8.
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

#ifdef _WIN32
// The lead byte tells the length, and each further byte carries six bits: U+20AC becomes E2 82 AC.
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
            // At the end of the text at[1] is the closing zero, which is no low surrogate, so
            // nothing behind it is read.
            char32_t low = static_cast<char16_t>(at[1]);
            if (low >= 0xDC00 && low < 0xE000) {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
                // The extra step skips the low half.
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
    // An argc of 0 leaves no program name to skip and gives an empty list.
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
    // In text mode the runtime would turn the line feed of each CR LF into another CR LF.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);  // its notes end with a line feed alone, as everywhere
#endif
}

void SetBinaryStandardInput()
{
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
#endif
}

bool StandardOutputIsTerminal()
{
#ifdef _WIN32
    return _isatty(_fileno(stdout)) != 0;
#else
    return isatty(fileno(stdout)) != 0;
#endif
}

std::string SystemReason(int error) { return std::strerror(error); }

bool IsFolder(const std::string& name)
{
    std::error_code error;
    return std::filesystem::is_directory(PathOf(name), error);
}

std::FILE* OpenFileForReading(const std::string& name)
{
    // On POSIX systems fopen can open a folder for reading and only the read fails, so folders are
    // turned away here.
    if (IsFolder(name)) {
        errno = EISDIR;
        return nullptr;
    }
#ifdef _WIN32
    return _wfopen(PathOf(name).c_str(), L"rb");
#else
    return std::fopen(name.c_str(), "rb");
#endif
}

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The first piece of a file that tells no size (a pipe, a device): a read
// of a pipe gives what it holds, mostly less.
constexpr std::size_t FirstPiece = 1 << 16;

// The size that the system tells of an open regular file; none for a
// pipe or a device. Asked of the system, not found by seeking to the end,
// which would read the file's last block into a buffer of the stream.
std::optional<std::uint64_t> SizeOfRegularFile(std::FILE* file)
{
#ifdef _WIN32
    struct _stat64 status;
    if (_fstat64(_fileno(file), &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) return std::nullopt;
#else
    struct stat status;
    if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
#endif
    return static_cast<std::uint64_t>(status.st_size);
}

// One reader for both kinds of store: a source is text, an image bytes.
template <class Bytes>
FileRead ReadInto(const std::string& name, std::size_t limit, Bytes& bytes, bool (*readOn)(std::string_view))
{
    FileRead read;
    bytes.clear();
    // Closed on every way out, a store that cannot grow included.
    const std::unique_ptr<std::FILE, FileCloser> file(OpenFileForReading(name));
    if (!file) {
        read.error = errno;
        return read;
    }
    read.opened = true;
    std::size_t room = limit == AnySize ? AnySize : limit + 1;
    // Room for the size a file tells and one byte more, which finds a file
    // that grew, but not for the limit: that room would be zeroed and so
    // touched in full.
    std::size_t wanted = std::min(room, FirstPiece);
    if (const std::optional<std::uint64_t> told = SizeOfRegularFile(file.get()))
        wanted = static_cast<std::size_t>(std::min<std::uint64_t>(room, *told + 1));
    std::size_t size = 0;
    for (;;) {
        bytes.resize(size + wanted);
        const std::size_t got = std::fread(bytes.data() + size, 1, wanted, file.get());
        size += got;
        if (got < wanted) {
            if (std::ferror(file.get()) != 0) read.error = errno;
            break;
        }
        if (size == room) {
            const std::string_view first(reinterpret_cast<const char*>(bytes.data()), size);
            if (readOn == nullptr || !readOn(first)) break;
            room = AnySize;
        }
        // Pieces that grow with what was read: a long pipe costs few reads
        // and its bytes are moved a few times at most.
        wanted = std::min(room - size, std::max(size, FirstPiece));
    }
    bytes.resize(size);
    return read;
}

}  // namespace

FileRead ReadWholeFile(const std::string& name, std::size_t limit, std::string& bytes,
                       bool (*readOn)(std::string_view))
{
    return ReadInto(name, limit, bytes, readOn);
}

FileRead ReadWholeFile(const std::string& name, std::size_t limit, std::vector<std::uint8_t>& bytes,
                       bool (*readOn)(std::string_view))
{
    return ReadInto(name, limit, bytes, readOn);
}

FileKind KindOfFile(const std::string& name)
{
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(PathOf(name), error);
    // A link that leads nowhere and a file whose status cannot be read both count as None.
    if (error || !std::filesystem::exists(status)) return FileKind::None;
    if (std::filesystem::is_regular_file(status)) return FileKind::Regular;
    if (std::filesystem::is_directory(status)) return FileKind::Folder;
    return FileKind::Other;
}

std::optional<std::string> FollowLinks(const std::string& name)
{
    std::filesystem::path path = PathOf(name);
    for (int step = 0;; ++step) {
        std::error_code error;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))) break;
        // Reached only after 40 links were followed and the path is still a link, which also ends
        // a circle of links.
        if (step == 40) return std::nullopt;
        const std::filesystem::path target = std::filesystem::read_symlink(path, error);
        if (error) break;
        // A relative target counts from the folder of the link, not from the working folder.
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

int CheckNewFileName(const std::string& name)
{
#ifdef _WIN32
    (void)name;
    return 0;
#else
    const std::filesystem::path path = PathOf(name);
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    const long longest = pathconf(folder.c_str(), _PC_NAME_MAX);
    // pathconf gives -1 for no limit as well as for a failure; either way the name passes. The
    // length counts bytes, not characters.
    if (longest > 0 && path.filename().native().size() > static_cast<std::size_t>(longest)) return ENAMETOOLONG;
    return 0;
#endif
}

bool IsSameFile(const std::string& first, const std::string& second)
{
    std::error_code error;
    // A missing file sets the error and so gives false.
    return std::filesystem::equivalent(PathOf(first), PathOf(second), error) && !error;
}

// The folder of `target` with a separator behind it, or nothing for a name
// in the working folder.
std::string FolderOf(const std::string& target)
{
    // The separator stays, so a file name can be appended directly; on Windows "C:a" gives "C:".
    const std::size_t slash = target.find_last_of(
#ifdef _WIN32
        "/\\:"
#else
        "/"
#endif
    );
    return slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
}

TempFile::TempFile(TempFile&& other) noexcept
    : file(std::exchange(other.file, nullptr)), name(std::exchange(other.name, {}))
{
}

TempFile& TempFile::operator=(TempFile&& other) noexcept
{
    if (this != &other) {
        TempFile gone(std::move(*this));
        file = std::exchange(other.file, nullptr);
        name = std::exchange(other.name, {});
    }
    return *this;
}

TempFile::~TempFile()
{
    if (file != nullptr) std::fclose(file);
    if (!name.empty()) RemoveFile(name);
}

TempFile CreateFileBeside(const std::string& target)
{
    // In the same folder the later rename stays within one file system, where it can replace the
    // target in one step.
    const std::string folder = FolderOf(target);
#ifdef _WIN32
    // A name of the process and a count: unique among the runs at one time.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = folder + ".zeltmake-" + std::to_string(_getpid()) + "-" + std::to_string(attempt);
        int fd = _wopen(PathOf(name).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd >= 0) {
            std::FILE* file = _fdopen(fd, "wb");
            if (file == nullptr) _close(fd);
            return {file, name};
        }
        // Only a name already taken is worth another number; other errors would come back each
        // time.
        if (errno != EEXIST) break;
    }
    return {};
#else
    std::string name = folder + ".zeltmake-XXXXXX";
    // Writes the unique letters over the X's in `name` itself, which is then the name handed back.
    const int fd = mkstemp(name.data());
    if (fd < 0) return {};
    // mkstemp makes a file that only its owner may read: the image takes
    // the bits of the file it replaces, or those of any new file.
    struct stat old;
    mode_t mode = 0;
    if (stat(target.c_str(), &old) == 0) {
        mode = old.st_mode & 0777;
    } else {
        // The mask can only be read by setting it, so it is put back at once. With a mask of 022 a
        // new file gets 0644.
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    std::FILE* file = fchmod(fd, mode) == 0 ? fdopen(fd, "wb") : nullptr;
    if (file == nullptr) {
        // close and unlink may change errno, and the caller needs the reason of the first failure.
        const int error = errno;
        close(fd);
        unlink(name.c_str());
        errno = error;
        return {};
    }
    return {file, name};
#endif
}

std::FILE* OpenFileForWriting(const std::string& name)
{
#ifdef _WIN32
    return _wfopen(PathOf(name).c_str(), L"wb");
#else
    return std::fopen(name.c_str(), "wb");
#endif
}

std::error_code ReplaceFile(const std::string& from, const std::string& to)
{
    std::error_code error;
    std::filesystem::rename(PathOf(from), PathOf(to), error);
    return error;
}

void RemoveFile(const std::string& name)
{
    std::error_code error;
    std::filesystem::remove(PathOf(name), error);
}

}  // namespace zelt
