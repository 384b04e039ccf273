#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvale::lsof {

// The file names a name field of lsof's listing may stand for. lsof prints a backslash as "\\",
// some control bytes as "\b", "\f", "\n", "\r", "\t", other bytes it deems unprintable as "\xHH"
// and the remaining control bytes as "^X". A literal "^X" in a name prints the same, so every
// reading of such pairs is returned (all of them up to 8 pairs; beyond, the all-literal and the
// all-control reading).
std::vector<std::string> decodeName(std::string_view printed);

}  // namespace corvale::lsof
