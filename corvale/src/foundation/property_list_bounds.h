#pragma once

#include <cstddef>
#include <string_view>

// libplist parses and frees nested containers by recursion and copies a binary file's shared
// references once per use, so deep nesting overflows the stack and a few shared references
// blow a small file up. These bounds are checked on the bytes before libplist sees them.
namespace corvale::plist {

inline constexpr std::size_t maxDepth = 128;
// More values than a 1 MiB XML file can hold (at 7 bytes each) is no definition worth reading.
inline constexpr std::size_t maxValues = std::size_t{1} << 18;

// Whether a property list nests at most `maxDepth` containers deep and, for a binary one, holds
// at most `maxValues` values with every reference counted where it is used. A binary file whose
// objects cannot all be read is refused; XML is only scanned for its nesting.
bool withinBounds(std::string_view bytes);

}  // namespace corvale::plist
