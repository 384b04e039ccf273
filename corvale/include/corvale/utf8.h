#pragma once

#include <string>
#include <string_view>

namespace corvale {

// `bytes` as valid UTF-8: each invalid sequence becomes U+FFFD.
std::string decodeUtf8Lossy(std::string_view bytes);

// The longest prefix of `text` of at most `maxBytes` bytes that ends on a character boundary.
std::string_view utf8Prefix(std::string_view text, std::size_t maxBytes);

// `text` without leading and trailing white space and newlines.
std::string_view trimWhitespace(std::string_view text);

}  // namespace corvale
