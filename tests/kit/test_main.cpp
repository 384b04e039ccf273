// The main of every test program: a sandboxed environment before any test runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kit/sandbox.h"
#include "kit/temp_dir.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleMock(&argc, argv);
    // Nothing a test does may reach the real home folder, Trash or configuration.
    testkit::TempDir session("brindlecap-session");
    testkit::sandbox(session.folder("home"));
    return RUN_ALL_TESTS();
}
