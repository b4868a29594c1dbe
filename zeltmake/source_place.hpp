// Places in a script source, for messages that point at a part of a line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace zelt {

// A line (counted from 1, as the messages count them) and a span of its
// bytes, counted from 0 as they stand in the file. A span of length 0 is
// the place between two bytes.
struct SourcePlace {
    std::uint64_t line = 0;
    std::size_t column = 0;
    std::size_t length = 0;
};

// A warning of an assembly, as standard error shows it, and the place in
// the source that it is about where there is one.
struct AssemblyWarning {
    std::string text;
    std::optional<SourcePlace> place;
};

}  // namespace zelt
