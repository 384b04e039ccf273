// The main of every model test program: a sandboxed environment and a QCoreApplication (no
// window, no display) before any test runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "kit/sandbox.h"
#include "kit/temp_dir.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleMock(&argc, argv);
    testkit::TempDir session("brindlecap-session");
    testkit::sandbox(session.folder("home"));
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
