#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvale::lsof {

// The file names a name field of lsof's listing may stand for. lsof prints a backslash as "\\",
// some control bytes as "\b", "\f", "\n", "\r", "\t", 0x7F and the bytes above as "\xhh" (in lower
// case) and the remaining control bytes as "^X" (0xFF as "^?" where its char is unsigned). A literal
// caret prints as itself, so "^^A" may be one control byte then "A", or "^" then control-A, or
// "^^A" as written: every reading is returned, the all-literal one first (up to 256 readings;
// beyond, only the all-literal and the all-control reading).
std::vector<std::string> decodeName(std::string_view printed);

// Every reading of the paths a listing of "lsof -F n" names: its lines that begin with "n/".
std::vector<std::string> openPaths(std::string_view listing);

}  // namespace corvale::lsof
