// Writes the desktop entry that starts PROGRAM to OUT: the one template the login item and the
// installer use too. Run by the build for the installed entry.
#include <cstdio>
#include <fstream>
#include <string>

#include "model/desktop_entry.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: brindlecap_desktop_entry PROGRAM OUT.desktop\n");
        return 2;
    }
    const std::string text = brindlecap::DesktopEntry::text(argv[1]);
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return out ? 0 : 1;
}
