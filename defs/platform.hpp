// Everything that differs between the platforms: argument words, binary
// standard output, and files opened, created, replaced and removed by their
// UTF-8 names (wide names on Windows).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace zelt {

// The argument words that follow the program's name, as UTF-8.
std::vector<std::string> ProgramArguments(int argc, char* argv[]);
#ifdef _WIN32
std::vector<std::string> ProgramArguments(int argc, wchar_t* argv[]);
#endif

// Standard output carries CR LF itself; no platform may translate it.
void SetBinaryStandardOutput();

// Opens an existing regular file for binary reading; none for a folder or a
// file that cannot be opened.
std::FILE* OpenFileForReading(const std::string& name);

bool IsFolder(const std::string& name);

// A new, empty file beside `target` (same folder), opened for binary writing.
struct TempFile {
    std::FILE* file = nullptr;
    std::string name;
};
TempFile CreateFileBeside(const std::string& target);

// Puts `from` in the place of `to` in one step, replacing an existing `to`.
bool ReplaceFile(const std::string& from, const std::string& to);
void RemoveFile(const std::string& name);

}  // namespace zelt
