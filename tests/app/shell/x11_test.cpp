/*
 * Checks that without an X server the X11 helpers have no connection, refuse to mark a panel, find
 * no compositor, and showing a window still works.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include "shell/x11/x11_window.h"

namespace brindlecap {
namespace {

TEST(X11, DoesNothingOffX11) {
    EXPECT_EQ(X11::connection(), nullptr);
    QWidget window(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    window.winId();
    EXPECT_FALSE(X11::markAsPanel(window));
    EXPECT_FALSE(X11::hasCompositor());
    window.show();  // and nothing breaks
    SUCCEED();
}

}  // namespace
}  // namespace brindlecap
