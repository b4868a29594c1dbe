// What a modder reads behind an error of zeltmake, on standard error and
// in an editor: why an instruction's operands are wrong, and the names
// near a word that names no command or no label.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "label_table.hpp"
#include "pass1.hpp"

namespace zelt {

// Why the operands are wrong that `read` found so, for the command that
// the line names `command` and that takes `count` byte operands.
std::string OperandNote(std::string_view command, int count, const OperandsRead& read);

inline constexpr std::string_view GotoOperandNote = "GOTO takes one operand: the name of the label where the code goes on";

// A first word that names no command, with the names of the command table
// nearest to it.
std::string UnknownCommandNote(std::string_view word);

// The labels that a label line defines at an offset from `from` up to
// `to`, whose names lie nearest to `name`, asked about ("did you mean
// Event_02E8?"); empty when none is near.
std::string NearLabelsQuestion(const LabelTable& table, std::string_view name, std::size_t from, std::size_t to);

}  // namespace zelt
