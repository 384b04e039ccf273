#pragma once
// Helpers for pixel probes: components drawn on a black island, colours compared with a tolerance.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPalette>
#include <QWidget>
#include <cstdlib>

#include "look/desktop_settings.h"

namespace brindlecap::testing_look {

// Every test starts and ends with the desktop asking for full motion and normal contrast.
class LookTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        DesktopSettings::shared().setReduceMotion(false);
        DesktopSettings::shared().setIncreaseContrast(false);
    }
};

// A black surface, like the island, for components to be drawn on.
class Island : public QWidget {
public:
    explicit Island(QSize size) {
        QPalette black = palette();
        black.setColor(QPalette::Window, Qt::black);
        setPalette(black);
        setAutoFillBackground(true);
        resize(size);
    }
    QImage pixels() { return grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

// Content of a fixed height, white all over.
class WhiteBlock : public QWidget {
public:
    explicit WhiteBlock(int height) : height_(height) {
        QPalette white = palette();
        white.setColor(QPalette::Window, Qt::white);
        setPalette(white);
        setAutoFillBackground(true);
    }
    QSize sizeHint() const override { return {200, height_}; }

private:
    int height_;
};

// `color` at `opacity` over black.
inline QColor overBlack(const QColor& color, qreal opacity) {
    return QColor(int(color.red() * opacity + 0.5), int(color.green() * opacity + 0.5),
                  int(color.blue() * opacity + 0.5));
}

inline ::testing::AssertionResult near(const QColor& actual, const QColor& expected,
                                       int tolerance = 3) {
    if (std::abs(actual.red() - expected.red()) <= tolerance &&
        std::abs(actual.green() - expected.green()) <= tolerance &&
        std::abs(actual.blue() - expected.blue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel " << actual.name().toStdString() << ", expected "
                                         << expected.name().toStdString();
}

inline QColor at(const QImage& image, int x, int y) {
    return QColor(image.pixel(x, y));
}

// Whether some pixel of the image's region is close to the colour.
inline bool anywhere(const QImage& image, const QRect& region, const QColor& color,
                     int tolerance = 6) {
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            if (near(at(image, x, y), color, tolerance)) return true;
    return false;
}

}  // namespace brindlecap::testing_look
