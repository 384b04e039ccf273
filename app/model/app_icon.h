#pragma once

// The product glyph and the application's icon as SVG text: one source for the island's mark, the
// icon the build installs and the one the in-app install puts beside the menu entry.

#include <string>

namespace brindlecap::AppIcon {

// The glyph: one filled path in a 100 x 100 view box.
std::string glyph();

// The icon, 256 x 256: the glyph in white on the island's black, a rounded square.
std::string svg();

}  // namespace brindlecap::AppIcon
