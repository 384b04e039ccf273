// The main of every shell test: a QApplication (offscreen, or X11 for the X11 checks) in a
// sandboxed environment.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    ::testing::InitGoogleMock(&argc, argv);

    // Nothing a test does may reach the real home folder, configuration or desktop settings.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "brindlecap-shell-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 2;
    const std::filesystem::path home = std::filesystem::path(pattern) / "home";
    std::filesystem::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
    const std::filesystem::path runtime = std::filesystem::path(pattern) / "runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    ::setenv("QT_QPA_PLATFORM", BRINDLECAP_TEST_PLATFORM, 1);
    ::unsetenv("BRINDLECAP_REDUCE_MOTION");
    ::unsetenv("BRINDLECAP_INCREASE_CONTRAST");

    int result = 0;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    std::error_code ignored;
    std::filesystem::remove_all(pattern, ignored);
    return result;
}
