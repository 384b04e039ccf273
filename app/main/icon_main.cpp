// Writes the application's icon as SVG to the path given: the product glyph in white on the
// island's black, a rounded square. Run by the build, so the glyph has one source.
#include <QByteArray>
#include <QFile>
#include <cstdio>

#include "look/brand.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: brindlecap_icon OUT.svg\n");
        return 2;
    }
    const QByteArray glyph = brindlecap::Brand::markSvg();
    const qsizetype start = glyph.indexOf("<path");
    const qsizetype end = glyph.indexOf("/>", start);
    if (start < 0 || end < 0) return 1;
    const QByteArray icon =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
        "viewBox=\"0 0 100 100\">"
        "<rect width=\"100\" height=\"100\" rx=\"22\" fill=\"#000\"/>"
        "<g fill=\"#fff\" transform=\"translate(16 14) scale(0.68)\">" +
        glyph.mid(start, end + 2 - start) + "</g></svg>\n";
    QFile out(QString::fromLocal8Bit(argv[1]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(icon) != icon.size())
        return 1;
    return 0;
}
