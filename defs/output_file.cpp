#include "output_file.hpp"

#include <cerrno>

#include "text_output.hpp"

namespace zelt {

namespace {

std::string CannotCreate(const std::string& name, int error) { return FileNote("cannot create", name, SystemReason(error)); }

// The folder part of a name, as the modder wrote it; "." for none.
std::string FolderPartOf(const std::string& name)
{
    std::string folder = FolderOf(name);
    if (folder.empty()) return ".";
    if (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    return folder;
}

}  // namespace

OutputFault OpenOutputFile(OutputFile& output, const std::string& name, const std::string* input,
                           std::string_view inputKind)
{
    output.name = name;
    if (name.empty()) return CannotCreate(name, ENOENT);
    // The system itself follows a name such as /dev/stdout or /dev/fd/1 to
    // the pipe or terminal it stands for; no link of a folder leads there.
    FileKind kind = KindOfFile(name);
    if (kind == FileKind::Folder) return CannotCreate(name, EISDIR);
    if (input != nullptr && kind != FileKind::None && IsSameFile(*input, name))
        return "the output file is the " + std::string(inputKind) + " file";
    if (kind == FileKind::Other) {
        output.target = name;
        output.temp.file = OpenFileForWriting(name);
        if (output.temp.file == nullptr) return CannotCreate(name, errno);
        return std::nullopt;
    }
    const std::optional<std::string> target = FollowLinks(name);
    if (!target) return CannotCreate(name, ELOOP);
    output.target = *target;
    // The file is made under another name and takes this one at the end:
    // a name that cannot be made must stop the run here.
    if (kind == FileKind::None)
        if (const int error = CheckNewFileName(output.target)) return CannotCreate(name, error);
    output.temp = CreateFileBeside(output.target);
    if (output.temp.file == nullptr) {
        const int error = errno;
        // An existing file may well be writable where its folder takes no
        // new file: the folder is what stops the run.
        if (kind == FileKind::Regular)
            return FileNote("cannot create a temporary file in", FolderPartOf(output.target),
                            SystemReason(error) + " (it would replace " + QuotedFileName(name) + ")");
        return CannotCreate(name, error);
    }
    return std::nullopt;
}

OutputFault StoreOutputFile(OutputFile& output, std::string_view bytes)
{
    std::FILE* const file = output.temp.file;
    output.temp.file = nullptr;
    // The reason is that of the first step that failed: the write, or the close.
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const int writeError = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) return FileNote("cannot write", output.name, SystemReason(written ? errno : writeError));
    if (output.temp.name.empty()) return std::nullopt;
    if (const std::error_code error = ReplaceFile(output.temp.name, output.target))
        return FileNote("cannot replace", output.name, error.message());
    output.temp.name.clear();
    return std::nullopt;
}

}  // namespace zelt
