// An output file that takes the place of an existing one only once it is
// complete: it is written under a name of its own in the same folder and
// then renamed over its target in one step, so a run that fails leaves an
// old file as it was. A symbolic link stays and has the file it leads to
// replaced, and a replaced file's permission bits are kept. An existing
// file that is no regular file (a device, a pipe, /dev/stdout) is written
// into as it is.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform.hpp"

namespace zelt {

struct OutputFile {
    std::string name;    // as the command line gives it
    std::string target;  // the file replaced or written into
    TempFile temp;       // no name when the target is written into as it is
};

// What a step of an output file says when it fails: a note on the file and
// the system's reason.
using OutputFault = std::optional<std::string>;

// Opens the file that will become `name`. `input`, where given, is the
// run's own input, which is never replaced; `inputKind` names it in the
// note ("source").
OutputFault OpenOutputFile(OutputFile& output, const std::string& name, const std::string* input,
                           std::string_view inputKind);

// Writes `bytes` into the opened file and puts it in its target's place.
OutputFault StoreOutputFile(OutputFile& output, std::string_view bytes);

}  // namespace zelt
