// zeltlist --dot: the graph of events' code instead of the listing.
#pragma once

#include <span>
#include <string>

#include "text_output.hpp"

namespace zelt {

// "IMAGE [UNIT [EVENT]]": prints the graph of one event of a unit, of all
// of a unit's events, or of every event, in Graphviz's DOT language. Gives
// the exit code; a fault of the image gets the listing's message.
int PrintEventGraph(std::span<const std::string> words, TextOutput& out);

}  // namespace zelt
