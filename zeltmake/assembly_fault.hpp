// What an assembly finds wrong with a source, as values: the passes record
// every fault they meet, in the order in which zeltmake ranks them, and the
// program prints the first error while an editor shows them all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelt {

// A line (counted from 1, as the messages count them) and a span of its
// bytes, counted from 0 as they stand in the file. A span of length 0 is
// the place between two bytes.
struct SourcePlace {
    std::uint64_t line = 0;
    std::size_t column = 0;
    std::size_t length = 0;
};

// An error keeps the image from being written; a warning does not.
enum class FaultKind : std::uint8_t { Error, Warning };

// What a fault is about: the word of its line, or, for a fault that names
// no line, where an editor finds what it is about.
enum class FaultSubject : std::uint8_t {
    Line,           // the place's word, or the line as a whole
    Unit,           // the unit `unit`, whose line is missing or names a faulty program
    Label,          // the event label `label`, which event lines name
    EndOfText,      // what the text lacks at its end
    EventsSection,  // the code of the EVENTS section as a whole
    Run,            // the run itself: a file, the memory
};

struct AssemblyFault {
    FaultKind kind = FaultKind::Error;
    std::optional<SourcePlace> place;  // none for a fault without a line
    std::size_t lineStart = 0;         // where the place's line starts in the source text
    FaultSubject subject = FaultSubject::Line;
    int unit = -1;
    std::string label;
    // As zeltmake prints it, lines apart by CR LF; an error's first 255
    // characters. A warning's text says its line itself.
    std::string message;
    // What explains an error, where the message alone tells too little:
    // on standard error behind the error that is printed, and in an editor
    // on the line behind the message. An explanation that reads the source
    // again or searches the labels is made only for the error printed.
    std::string reason;
};

// The error that zeltmake prints: the first of the faults, which lie in the
// order that pass1.hpp gives; none when the run succeeded.
const AssemblyFault* FirstError(const std::vector<AssemblyFault>& faults);

}  // namespace zelt
