// The first-run setup page: the footer on each step, the move row, the login wish, the place
// sentence and the page's least height.
#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollArea>
#include <QTest>

#include "look/anchor.h"
#include "look/fitted_scroll.h"
#include "look/lilac_switch.h"
#include "look/main_button.h"
#include "look/section_head.h"
#include "look/small_button.h"
#include "pages/app_options.h"
#include "pages/problem_line.h"
#include "pages/settings_parts.h"
#include "pages/setup_footer.h"
#include "pages/setup_view.h"
#include "pages/watch_rows.h"
#include "settings_kit.h"

using namespace brindlecap;
using namespace settingskit;
using namespace Qt::StringLiterals;

namespace {

class Setup : public ::testing::Test {
protected:
    AppModel& model() { return harness.model(); }
    SetupView* make() {
        return new SetupView(model(), anchor, [] { return PlaceFacts{false, true}; });
    }
    // Moves to a step the way the model does (posted), and lets the page follow.
    void goTo(int step) {
        model().setStep(step);
        harness.settle();
        flush();
    }
    testkit::Harness harness;
    Anchor anchor;
};

TEST_F(Setup, FooterOnEachStep) {
    struct Case {
        int step;
        bool atNotch;
        const char16_t* hint;  // none: blank and not read out
        const char16_t* back;
        const char16_t* next;
        const char16_t* spoken = nullptr;  // the hint with the keys named, for a voice
    };
    const Case cases[] = {
        {0, true, nullptr, u"Finish now", u"Continue"},
        {1, true, u"Open it any time: click the notch or press ⌃⌥N.", u"Back", u"Done",
         u"Open it any time: click the notch or press Control+Alt+N."},
        {1, false, u"Open it any time: click the icon or press ⌃⌥N.", u"Back", u"Done",
         u"Open it any time: click the icon or press Control+Alt+N."},
    };
    for (const Case& c : cases) {
        anchor.setIsNotch(c.atNotch);
        goTo(c.step);
        SetupView* page = make();
        Shown shown(page);
        SetupFooter& footer = *page->footer();
        if (c.hint) {
            EXPECT_EQ(footer.hint(), QString::fromUtf16(c.hint));
            ASSERT_EQ(footer.accessibleChildCount(), 1);
            EXPECT_EQ(footer.accessibleChild(0).label, QString::fromUtf16(c.spoken));
        } else {
            EXPECT_EQ(footer.hint(), u" "_s);
            EXPECT_EQ(footer.accessibleChildCount(), 0);
        }
        EXPECT_EQ(footer.back()->text(), QString::fromUtf16(c.back));
        EXPECT_EQ(footer.next()->text(), QString::fromUtf16(c.next));
        EXPECT_FALSE(footer.back()->style().isPrimary);
        EXPECT_TRUE(footer.next()->style().isPrimary);
        EXPECT_EQ(footer.back()->width(), footer.next()->width());
        EXPECT_EQ(footer.back()->toolTip().isEmpty(), c.step != 0);
    }
}

TEST_F(Setup, FooterButtonsMoveThroughTheSteps) {
    SetupView* page = make();
    Shown shown(page);
    page->footer()->next()->click();
    harness.settle();
    flush();
    EXPECT_EQ(model().step(), 1);
    EXPECT_EQ(page->current(), page->watchRows()->parentWidget());
    page->footer()->back()->click();
    harness.settle();
    flush();
    EXPECT_EQ(model().step(), 0);
    page->footer()->back()->click();  // "Finish now"
    harness.settle();
    EXPECT_FALSE(model().isSetup());
}

TEST_F(Setup, PageIsAtLeast314HighWithTheFooterAtTheBottom) {
    for (const int step : {0, 1}) {
        goTo(step);
        SetupView* page = make();
        Shown shown(page);
        EXPECT_GE(page->heightForWidth(440), SetupView::minimumHeight);
        // The island gives the page its overreach above and below.
        const int reach = page->overreach();
        page->resize(440, SetupView::minimumHeight + 2 * reach);
        flush();
        EXPECT_EQ(page->footer()->geometry().bottom() + 1, SetupView::minimumHeight + reach)
            << step;
    }
}

// A 960 x 540 screen leaves the page 300 of room under the header: the step scrolls in what the
// footer leaves, the footer stays whole at the bottom, and a control the keyboard reaches comes
// into view.
TEST_F(Setup, OnAShortScreenTheStepScrollsAndTheButtonsStay) {
    harness.installer->installed = false;  // the longest first step: with the move row
    QWidget window;
    SetupView* page = make();
    page->setParent(&window);
    window.resize(440, 600);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));  // keyboard focus needs an active window
    constexpr int room = 300;
    page->setRoom(room);
    EXPECT_EQ(page->heightForWidth(440), room);
    const int reach = page->overreach();
    page->resize(440, room + 2 * reach);
    flush();
    const QRect footer = page->footer()->geometry();
    EXPECT_EQ(footer.bottom() + 1, room + reach);
    EXPECT_EQ(page->footer()->next()->mapTo(page, QPoint(0, 0)).y() +
                  page->footer()->next()->height(),
              room + reach);
    EXPECT_LE(page->scroll()->geometry().bottom() + 1 - reach,
              footer.top() - SetupView::footerGap + reach);
    EXPECT_TRUE(page->scroll()->hasMore());

    // The login switch lies below the visible part until the keyboard reaches it.
    LilacSwitch* login = page->options()->loginSwitch();
    const auto shownInScroll = [&] {
        const QWidget* viewport = page->scroll()->area()->viewport();
        return viewport->rect().contains(QRect(login->mapTo(viewport, QPoint()), login->size()));
    };
    EXPECT_FALSE(shownInScroll());
    login->setFocus(Qt::TabFocusReason);
    flush();
    EXPECT_TRUE(shownInScroll());

    // With room to spare the page is as before: at least 314, no scrolling.
    page->setRoom(800);
    EXPECT_GE(page->heightForWidth(440), SetupView::minimumHeight);
    page->resize(440, page->heightForWidth(440) + 2 * reach);
    flush();
    EXPECT_FALSE(page->scroll()->hasMore());
}

TEST_F(Setup, MoveRowOnlyOutsideTheInstallFolders) {
    harness.installer->installed = true;
    {
        SetupView* page = make();
        Shown shown(page);
        EXPECT_EQ(page->moveRow(), nullptr);
        // The step begins with the place.
        auto* first = page->current()->layout()->itemAt(0)->widget();
        auto* head = qobject_cast<SectionHead*>(first);
        ASSERT_TRUE(head);
        EXPECT_EQ(head->title(), u"Place on your screen"_s);
        EXPECT_EQ(head->currentLayout().row.top(), 0);
    }
    harness.installer->installed = false;
    harness.installer->fails = InstallPart::program;
    SetupView* page = make();
    Shown shown(page);
    ASSERT_TRUE(page->moveRow());
    const int below = page->place()->mapTo(page, QPoint()).y();
    page->move()->click();
    harness.settle();
    flush();
    ASSERT_TRUE(page->moveProblem()->isVisible());
    EXPECT_EQ(page->moveProblem()->text(), model().moveProblem());
    EXPECT_EQ(harness.announcer->said.back(), *model().moveProblem());
    // The problem's slot keeps the rows below in their place.
    EXPECT_EQ(page->place()->mapTo(page, QPoint()).y(), below);
}

TEST_F(Setup, LoginWishWaitsForContinue) {
    SetupView* page = make();
    Shown shown(page);
    EXPECT_TRUE(page->options()->loginSwitch()->isChecked());  // the wish starts on
    page->options()->loginSwitch()->click();
    page->options()->loginSwitch()->click();
    flush();
    EXPECT_TRUE(model().wantsLogin());
    EXPECT_TRUE(harness.loginItem->requests.empty());
    page->footer()->next()->click();
    harness.settle();
    EXPECT_EQ(harness.loginItem->requests, std::vector<bool>{true});
}

TEST_F(Setup, PlaceSentenceAndShortcutFollowTheModel) {
    anchor.setIsNotch(true);
    SetupView* page = make();
    Shown shown(page);
    model().place.set(AppModel::Place::automatic);
    flush();
    EXPECT_EQ(page->placeLine()->text(),
              u"In the tray on this computer, at the notch on others."_s);
    model().place.set(AppModel::Place::notch);
    flush();
    EXPECT_EQ(page->placeLine()->text(), u"It draws its own notch at the top of the screen."_s);

    // A long sentence shrinks to 0.85 of its size before it is cut.
    page->placeLine()->setFixedWidth(250);
    const FittedText fitted = page->placeLine()->fitted();
    EXPECT_GE(fitted.font.pixelSize(), int(14 * 0.85));
    EXPECT_TRUE(fitted.text.endsWith(u'…'));

    model().hotkey.set(Hotkey{Hotkey::spaceCode, Hotkey::control | Hotkey::option, u"⌃⌥Space"_s});
    goTo(1);
    EXPECT_EQ(page->footer()->hint(), u"Open it any time: click the notch or press ⌃⌥Space."_s);
    anchor.setIsNotch(false);  // the island moved under the status item
    EXPECT_EQ(page->footer()->hint(), u"Open it any time: click the icon or press ⌃⌥Space."_s);
    EXPECT_EQ(page->watchLine()->text(), model().watchLine());
}

}  // namespace
