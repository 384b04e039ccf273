#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvale {

// A path's bytes percent-encoded, as a .trashinfo's Path= and a file URL carry them: letters,
// digits, "-", "_", ".", "~" and "/" stay, every other byte becomes %XX.
std::string percentEncodePath(std::string_view path);

// The bytes a percent-encoded text stands for; none when a "%" is not followed by two hex digits.
std::optional<std::string> percentDecode(std::string_view text);

}  // namespace corvale
