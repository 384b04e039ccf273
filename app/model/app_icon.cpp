/*
 * Builds the application's mark as SVG text from one shared even-odd path: bare in a 100 x 100
 * view box, or as a 256 x 256 icon with the path drawn in white on a black rounded square.
 */
#include "model/app_icon.h"

namespace brindlecap::AppIcon {

namespace {

// A cap seen from the side: a striped crown over a brim, one even-odd path.
constexpr const char* kPath =
    "<path fill-rule=\"evenodd\" d=\""
    "M14 64 C14 38 30 20 52 20 C72 20 86 36 86 58 L86 64 Z "
    "M36 30 L44 27 L40 62 L32 62 Z "
    "M56 27 L64 30 L68 62 L60 62 Z "
    "M8 68 L92 68 C96 68 98 71 96 74 C94 78 90 80 84 80 L14 80 "
    "C8 80 4 77 4 73 C4 70 5 68 8 68 Z\"/>";

}  // namespace

// The path carries no fill of its own, so here it takes the SVG default, black.
std::string glyph() {
    return std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\" "
                       "viewBox=\"0 0 100 100\">") +
           kPath + "</svg>";
}

std::string svg() {
    // Scale 0.68 shrinks the 100-unit glyph to 68 units, and translate(16 14) shifts it, so it
    // sits within x 16–84 and y 14–82 of the rounded square. Only this text ends in a newline.
    return std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
                       "viewBox=\"0 0 100 100\">"
                       "<rect width=\"100\" height=\"100\" rx=\"22\" fill=\"#000\"/>"
                       "<g fill=\"#fff\" transform=\"translate(16 14) scale(0.68)\">") +
           kPath + "</g></svg>\n";
}

}  // namespace brindlecap::AppIcon
