#pragma once
// An island on a model made from fakes: the anchor set by hand, the host's callbacks counted, the
// desktop asking for reduced motion so that every change lands at once.
#include <QApplication>
#include <QTest>
#include <memory>

#include "../look/look_kit.h"
#include "kit/fakes.h"
#include "look/anchor.h"
#include "shell/island_view.h"

namespace brindlecap::testing_look {

class IslandTest : public LookTest {
protected:
    void SetUp() override {
        LookTest::SetUp();
        DesktopSettings::shared().setReduceMotion(true);
        harness.defaults->setBoolean("didSetup", true);
    }
    void TearDown() override {
        island.reset();
        LookTest::TearDown();
    }

    AppModel& model() { return harness.model(); }

    // At a notch of `notch`, or under the status item `iconOffset` right of the window's centre.
    void place(bool isNotch, QSizeF notch = {190, 32}, qreal maxHeight = 820,
               qreal iconOffset = 0) {
        anchor.apply({isNotch, notch, maxHeight, iconOffset});
    }

    IslandView& make(QSize window = {480, 820}) {
        island = std::make_unique<IslandView>(
            model(), anchor, pages, [this] { ++toggles; }, [this] { ++menus; });
        island->resize(window);
        island->show();
        settle();
        return *island;
    }

    // Lets the model's work, the island's refreshes and the layouts they post run.
    void settle() {
        harness.settle();
        for (int i = 0; i < 4; ++i) QApplication::processEvents();
        harness.settle();
    }

    QImage pixels() { return island->grab().toImage().convertToFormat(QImage::Format_ARGB32); }
    QRect islandRect() const { return island->currentFrame().rect.toAlignedRect(); }

    testkit::Harness harness;
    Anchor anchor;
    IslandPages pages;
    int toggles = 0;
    int menus = 0;
    std::unique_ptr<IslandView> island;
};

inline int alphaAt(const QImage& image, QPoint point) {
    return qAlpha(image.pixel(point));
}

}  // namespace brindlecap::testing_look
