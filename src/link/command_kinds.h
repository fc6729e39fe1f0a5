// What a controller command does to the machine, read from its text: the
// controller port lets the harmless through and asks the verdict about the
// rest, whoever sent it.
#pragma once

#include <string_view>

namespace rv {

enum CommandKind : unsigned {
  kPowers = 1u << 0,  // switches a motor on or releases a brake
  kMoves = 1u << 1,   // starts or retargets a motion
};

// The kinds of every command in `text` (commands separated by ';', a
// carriage return or a line feed), or-ed; 0 for a text that only stops,
// brakes, reads or configures.
unsigned CommandKinds(std::string_view text);

// The first command in `text` that has a kind, for the refusal's words.
std::string_view FirstActingCommand(std::string_view text);

}  // namespace rv
