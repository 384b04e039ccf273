// The main of every page test program: a QApplication on the offscreen platform in a sandboxed
// home, with the desktop asking for full motion and normal contrast unless a test says otherwise.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <filesystem>

#include "kit/sandbox.h"
#include "kit/temp_dir.h"
#include "look/desktop_settings.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleMock(&argc, argv);
    testkit::TempDir session("brindlecap-pages");
    testkit::sandbox(session.folder("home"));
    const std::filesystem::path runtime = session.folder("runtime");
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::unsetenv("BRINDLECAP_REDUCE_MOTION");
    ::unsetenv("BRINDLECAP_INCREASE_CONTRAST");
    QApplication application(argc, argv);
    brindlecap::DesktopSettings::shared().setReduceMotion(false);
    brindlecap::DesktopSettings::shared().setIncreaseContrast(false);
    return RUN_ALL_TESTS();
}
