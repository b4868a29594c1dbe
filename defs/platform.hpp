// Everything that differs between the platforms: argument words, binary
// standard output, and files opened, created, replaced and removed by their
// UTF-8 names (wide names on Windows).
#pragma once

#include <cstdio>
#include <optional>
#include <string>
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

// A file read whole, once: in one piece as large as the file says it is
// and one byte more, then on in large pieces while more comes (a pipe, or
// a file that grew). On failure `error` is the errno of the step that
// failed and `opened` tells whether it was the opening.
struct WholeFile {
    std::string bytes;
    int error = 0;
    bool opened = false;
};
WholeFile ReadWholeFile(const std::string& name);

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
