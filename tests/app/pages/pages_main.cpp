// The main of every page test program: a sandboxed home and a QApplication on the offscreen
// platform, with the desktop asking for neither reduced motion nor more contrast.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <filesystem>

#include "kit/sandbox.h"
#include "kit/temp_dir.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleMock(&argc, argv);
    testkit::TempDir session("brindlecap-session");
    testkit::sandbox(session.folder("home"));
    const std::filesystem::path runtime = session.folder("runtime");
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    ::setenv("BRINDLECAP_REDUCE_MOTION", "0", 1);
    ::setenv("BRINDLECAP_INCREASE_CONTRAST", "0", 1);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
