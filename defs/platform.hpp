// Everything that differs between the platforms: argument words, binary
// standard output, and files opened, created, replaced and removed by their
// UTF-8 names (wide names on Windows).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace zelt {

// The argument words that follow the program's name, as UTF-8.
std::vector<std::string> ProgramArguments(int argc, char* argv[]);
#ifdef _WIN32
std::vector<std::string> ProgramArguments(int argc, wchar_t* argv[]);
#endif

// Standard output carries CR LF itself; no platform may translate it.
void SetBinaryStandardOutput();
// Standard input carries a byte count of every message (a language
// server's); no platform may translate its line ends either.
void SetBinaryStandardInput();

bool StandardOutputIsTerminal();

// The system's words for an error number of errno.
std::string SystemReason(int error);

// Opens an existing regular file for binary reading; none for a folder or a
// file that cannot be opened, with errno telling why.
std::FILE* OpenFileForReading(const std::string& name);

bool IsFolder(const std::string& name);

// The most bytes that a caller of ReadWholeFile can take: a file of any
// size is read to its end.
inline constexpr std::size_t AnySize = std::numeric_limits<std::size_t>::max();

// How a read of a whole file ended: `opened` false when the file could not
// be opened, else `error` is the errno of a read that failed, or 0.
struct FileRead {
    int error = 0;
    bool opened = false;
};

// Reads the file `name` into `bytes` as far as its end, but no further than
// one byte past `limit`: a file longer than the limit (one that grows, a
// device without end, a pipe) gives its first limit + 1 bytes, so that
// `bytes.size() > limit` tells it. A file that tells its size is read in one
// piece of that size and one byte more; a pipe or a device in pieces that
// grow with what was read. Where `readOn` is given and says of the first
// limit + 1 bytes that they begin a kind of file that is read whole, the
// file is read on to its end.
FileRead ReadWholeFile(const std::string& name, std::size_t limit, std::string& bytes,
                       bool (*readOn)(std::string_view firstBytes) = nullptr);
FileRead ReadWholeFile(const std::string& name, std::size_t limit, std::vector<std::uint8_t>& bytes,
                       bool (*readOn)(std::string_view firstBytes) = nullptr);

// What stands at a name, following symbolic links.
enum class FileKind { None, Regular, Folder, Other };
FileKind KindOfFile(const std::string& name);

// The file that `name` stands for: the name itself, or for a symbolic link
// the file it leads to, through further links; none for more than 40.
std::optional<std::string> FollowLinks(const std::string& name);

// 0 when a new file of this name can be made as far as its name goes, or
// the errno that tells why not (a name too long for its folder).
int CheckNewFileName(const std::string& name);

// True when both names are one existing file, however each is written.
bool IsSameFile(const std::string& first, const std::string& second);

// The folder of `target` with a separator behind it, or nothing for a name
// in the working folder.
std::string FolderOf(const std::string& target);

// A file of the run's own, which its one owner closes and removes when it
// goes, on every way out of the run but a kill: an exception of any kind
// included. Emptying `name` keeps the file (it has taken its place).
struct TempFile {
    std::FILE* file = nullptr;
    std::string name;

    TempFile() = default;
    TempFile(std::FILE* opened, std::string named) : file(opened), name(std::move(named)) {}
    TempFile(TempFile&& other) noexcept;
    TempFile& operator=(TempFile&& other) noexcept;
    ~TempFile();
};

// A new, empty file in the folder of `target` under a short name of its
// own, opened for binary writing, with the permission bits of `target`
// where it exists and the system has them; none, with errno telling why,
// when it cannot be made.
TempFile CreateFileBeside(const std::string& target);

// Opens an existing file for binary writing as it is (a device, a pipe).
std::FILE* OpenFileForWriting(const std::string& name);

// Puts `from` in the place of `to` in one step, replacing an existing `to`.
std::error_code ReplaceFile(const std::string& from, const std::string& to);
void RemoveFile(const std::string& name);

}  // namespace zelt
