// Writes the application's icon as SVG to the path given. Run by the build, so the icon has one
// source.
#include <cstdio>
#include <fstream>
#include <string>

#include "model/app_icon.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: brindlecap_icon OUT.svg\n");
        return 2;
    }
    const std::string icon = brindlecap::AppIcon::svg();
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << icon;
    out.close();
    return out ? 0 : 1;
}
