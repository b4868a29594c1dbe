// What an image says, independent of where its parts lie: used by the
// round-trip properties of the tests and the fuzzers.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace zelt {

// An image whose listing says all of it: every event start and jump target
// lies on an instruction boundary of the code around it, every run ends
// with a GOTO inside the image, and all of the last 16 bytes are reachable
// code. Other images list as well, but no source can say them exactly.
bool IsWellFormedImage(const std::vector<std::uint8_t>& image);

// A text that two images share exactly when every unit runs the same
// program, every program has the same events, and every event the same
// reachable instructions and jumps. Offsets play no part in it.
std::string DescribeImage(const std::vector<std::uint8_t>& image);

// A random well-formed image: shared programs, runs that share tails, jumps
// into the middle of earlier runs, every opcode, and the three global events
// filling the last 16 bytes as 6, 4 and 6 bytes.
std::vector<std::uint8_t> GenerateWellFormedImage(std::mt19937& random);

}  // namespace zelt
