// The diagnostics of a source: what zeltmake says of it, on the ranges the
// messages are about, and the warnings of the service itself.
#pragma once

#include "source_model.hpp"

namespace zelt {

// The most errors given for one text, in the order in which zeltmake
// ranks them.
inline constexpr int MostErrors = 10;

// Fills `model.diagnostics` from one run of zeltmake: its errors in the
// order in which it ranks them, its warnings, and the service's own
// warnings.
void AddDiagnostics(SourceModel& model);

}  // namespace zelt
