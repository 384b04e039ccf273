// The lines of the Disk and Running lists and the pages' footer: their geometry, their sentences
// for assistive technologies, and what a click, the pointer and keyboard focus do.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>

#include "look/fonts.h"
#include "pages/disk_line.h"
#include "model/wording.h"
#include "pages/footer.h"
#include "pages/running_line.h"

using namespace brindlecap;

namespace {

// A partly ticked line with an afterwards note and opens set to false, so its chevron shows as
// collapsed. Each test changes single fields from here.
DiskLineState rowState() {
    DiskLineState state;
    state.id = "safe-buildFolders";
    state.title = "Build folders";
    state.size = "2.4 GB";
    state.mark = TickBox::Mark::some;
    state.share = 0.5;
    state.detail = "Rebuilt by the next build.";
    state.afterwards = "to the Trash";
    state.opens = false;
    return state;
}

AccessibleNode nodeOf(const LineButton& button) {
    return button.accessibleNode();
}

// At width 400 the chevron takes the first 24 px and the button the other 376. The size ends 10 px
// inside the button. The title starts at 28 and ends 28 px before the size, or before the
// afterwards note when there is one, which itself ends 10 px before the size.
TEST(DiskLineLayout, AfterwardsSitsBeforeTheSizeAndNarrowsTheTitle) {
    const DiskLineLayout plain = layoutDiskLine(400, "2.4 GB", std::nullopt);
    const DiskLineLayout with = layoutDiskLine(400, "2.4 GB", QString("to the Trash"));
    EXPECT_EQ(plain.chevron, QRectF(0, 0, 24, 32));
    EXPECT_EQ(plain.button, QRectF(24, 0, 376, 32));
    EXPECT_DOUBLE_EQ(plain.size.right(), 376 - 10);
    EXPECT_DOUBLE_EQ(plain.title.left(), 18 + 10);
    EXPECT_DOUBLE_EQ(plain.title.right(), plain.size.left() - 28);  // spacing, 8, spacing
    ASSERT_TRUE(with.afterwards);
    EXPECT_DOUBLE_EQ(with.afterwards->right(), with.size.left() - 10);
    EXPECT_DOUBLE_EQ(with.title.right(), with.afterwards->left() - 28);
    EXPECT_FALSE(plain.afterwards);
    // Too narrow for a title: it gets no width rather than a negative one.
    EXPECT_EQ(layoutDiskLine(60, "2.4 GB", QString("to the Trash")).title.width(), 0);
}

// The label joins title, size and afterwards with commas, then adds the detail after a full stop.
// The tick state appears both as the value text and as the check field.
TEST(DiskLine, ReadsOutTitleSizeAfterwardsAndDetailWithItsTick) {
    DiskLine line;
    line.setState(rowState());
    const AccessibleNode node = nodeOf(*line.button());
    EXPECT_EQ(node.role, QAccessible::CheckBox);
    EXPECT_EQ(node.label, "Build folders, 2.4 GB, to the Trash. Rebuilt by the next build.");
    EXPECT_EQ(node.value, "partly selected");
    EXPECT_EQ(node.check, AccessibleNode::Check::partly);

    DiskLineState unticked = rowState();
    unticked.mark = TickBox::Mark::off;
    unticked.afterwards.reset();
    line.setState(unticked);
    EXPECT_EQ(nodeOf(*line.button()).label, "Build folders, 2.4 GB. Rebuilt by the next build.");
    EXPECT_EQ(nodeOf(*line.button()).value, "not selected");
    EXPECT_FALSE(line.style().isOn);
}

// opens is tri-state: false shows a collapsed chevron, true an expanded one, and no value hides
// the chevron altogether.
TEST(DiskLine, ShowsTheChevronOnlyForRowsThatOpen) {
    DiskLine line;
    line.resize(400, 32);
    DiskLineState state = rowState();
    line.setState(state);
    EXPECT_FALSE(line.chevron()->isHidden());
    EXPECT_EQ(line.chevron()->accessibleNode().label, "Items in Build folders");
    EXPECT_EQ(line.chevron()->accessibleNode().value, "hidden");
    state.opens = true;
    line.setState(state);
    EXPECT_EQ(line.chevron()->accessibleNode().value, "shown");
    state.opens.reset();
    line.setState(state);
    EXPECT_TRUE(line.chevron()->isHidden());
}

// The base mark is "some", so a partly ticked line counts as ticked and shows its afterwards note;
// only the off mark hides it.
TEST(DiskLine, AfterwardsShowsOnlyWhileTicked) {
    DiskLine line;
    DiskLineState state = rowState();
    line.setState(state);
    EXPECT_EQ(line.button()->shownAfterwards(), QString("to the Trash"));
    state.mark = TickBox::Mark::off;
    line.setState(state);
    EXPECT_FALSE(line.button()->shownAfterwards());
}

// Each input must reach exactly one signal: a click on the button emits clicked, a click on the
// chevron emits toggled, an enter event emits entered and sets isOver, and moving focus onto the
// button emits focused.
TEST(DiskLine, ClickToggleHoverAndFocusReachItsSignals) {
    QWidget window;
    window.resize(400, 40);
    auto* line = new DiskLine(&window);
    line->setGeometry(0, 0, 400, 32);
    line->setState(rowState());
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    line->chevron()->setFocus(Qt::TabFocusReason);  // activation may have focused the button
    QSignalSpy clicked(line, &LineSurface::clicked), toggled(line, &DiskLine::toggled),
        entered(line, &LineSurface::entered), focused(line, &LineSurface::focused);

    // Points are local to each child. x 12 falls inside the 24 px chevron, and x 100 falls inside
    // the button.
    QTest::mouseClick(line->button(), Qt::LeftButton, {}, QPoint(100, 16));
    QTest::mouseClick(line->chevron(), Qt::LeftButton, {}, QPoint(12, 16));
    QEnterEvent enter(QPointF(50, 10), QPointF(50, 10), QPointF(50, 10));
    QApplication::sendEvent(line, &enter);
    line->button()->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(toggled.count(), 1);
    EXPECT_EQ(entered.count(), 1);
    EXPECT_TRUE(line->style().isOver);
    EXPECT_EQ(focused.count(), 1);
}

// The two flags leave the line selected, as its accessible value reads below. Only the meta text
// differs between calls.
RunningLineState serverState(QString meta) {
    return {"server:1",
            "npm run dev",
            std::move(meta),
            "412 MB",
            "In ~/code/site. Stop asks it to quit, like Control\u2011C.",
            true,
            true,
            "Left running"};
}

// An empty meta still keeps its sentence slot, so the label shows ". . " between the memory and
// the detail.
TEST(RunningLine, KeepsTheSeparatorsAroundAnEmptyMeta) {
    RunningLine line;
    line.setState(serverState(""));
    EXPECT_EQ(line.button()->accessibleNode().label,
              "npm run dev, 412 MB of RAM. . In ~/code/site. Stop asks it to quit, like "
              "Control\u2011C.");
    EXPECT_EQ(line.button()->accessibleNode().value, "selected");
    line.setState(serverState("2h 5m · made by Claude Code"));
    EXPECT_EQ(line.button()->accessibleNode().label,
              "npm run dev, 412 MB of RAM. 2h 5m · made by Claude Code. In ~/code/site. Stop "
              "asks it to quit, like Control\u2011C.");
}

// A 300-character title cannot push the memory text out. That text keeps its full width and ends
// 10 px from the right at 390, and the title stops at least 28 px before it. Alone, the title is
// centred in the 48 px minimum height. With a meta line, the meta sits 2 px below the title.
TEST(RunningLineLayout, IsAtLeast48HighAndNeverPushesTheMemoryOut) {
    RunningLineState state = serverState("");
    state.title = QString(300, QChar('x'));
    const RunningLineLayout alone = layoutRunningLine(400, state);
    EXPECT_EQ(alone.height, 48);
    EXPECT_FALSE(alone.meta);
    EXPECT_DOUBLE_EQ(alone.title.center().y(), 24);  // the title alone is centred
    EXPECT_DOUBLE_EQ(alone.memory.right(), 390);
    EXPECT_DOUBLE_EQ(alone.memory.width(), textWidth("412 MB RAM", Font::text()));
    EXPECT_LE(alone.title.right(), alone.memory.left() - 28);

    state.meta = "5 min · started in tmux";
    const RunningLineLayout both = layoutRunningLine(400, state);
    ASSERT_TRUE(both.meta);
    EXPECT_GE(both.height, 48);
    EXPECT_DOUBLE_EQ(both.meta->top(), both.title.bottom() + 2);
    EXPECT_DOUBLE_EQ(both.tick.left(), 8);
}

// A kernel listens on five ports: however narrow the line, its name gives way first and no port
// is ever cut, only left out whole after the last one shown.
TEST(RunningLine, ATitleIsNeverCutInsideItsPortList) {
    const QStringList ports{"40001", "40002", "40003", "52347", "55127"};
    const QString portWord = QStringLiteral(" \u00b7 port ");
    const QString title = "ipykernel_launcher" + portWord + ports.join(", ");
    const QFontMetricsF metrics(Font::text());
    // One pixel more than the full title's width leaves it untouched. A title with no port list
    // falls back to plain middle elision.
    EXPECT_EQ(fittedRunningTitle(title, metrics.horizontalAdvance(title) + 1), title);
    EXPECT_EQ(fittedRunningTitle("vite", 10), metrics.elidedText("vite", Qt::ElideMiddle, 10));
    bool sawPortsLeftOut = false;
    // Every 7 px from 40 upward, the fitted title must fit its width. The ports it keeps must be a
    // leading run of the list, and the ellipsis may only stand last.
    for (qreal width = 40; width < metrics.horizontalAdvance(title); width += 7) {
        const QString fitted = fittedRunningTitle(title, width);
        const auto at = fitted.lastIndexOf(portWord);
        if (at < 0) continue;  // the name alone, the line being that narrow
        EXPECT_LE(metrics.horizontalAdvance(fitted), width) << width;
        const QStringList shown = fitted.mid(at + portWord.size()).split(", ");
        for (int i = 0; i < shown.size(); ++i) {
            if (shown[i] == QStringLiteral("\u2026")) {
                EXPECT_EQ(i + 1, shown.size()) << "only the last";
                sawPortsLeftOut = true;
            } else {
                EXPECT_EQ(shown[i], ports[i]) << width << ": " << fitted.toStdString();
            }
        }
    }
    // Makes sure at least one width actually left ports out, so the loop did not pass without
    // testing the ellipsis.
    EXPECT_TRUE(sawPortsLeftOut);

    // A list that fits keeps its place whole; the name is cut in its middle.
    const QString named = QString("long-name-").repeated(8) + portWord + "8000";
    // At half the width the single port still fits, so only the name before it is cut, in its
    // middle.
    const qreal width = metrics.horizontalAdvance(named) / 2;
    const QString fitted = fittedRunningTitle(named, width);
    EXPECT_TRUE(fitted.endsWith(portWord + "8000")) << fitted.toStdString();
    EXPECT_TRUE(fitted.startsWith("long-name-") && fitted.contains(QStringLiteral("\u2026")));
    EXPECT_LE(metrics.horizontalAdvance(fitted), width);
}

// Long text is cut to two lines, the second ending in an ellipsis. There is no symbol because the
// hint is not a warning.
TEST(HintLayout, TakesAtMostTwoLinesAndKeepsItsRoomWhenAsked) {
    const QString longText = QString("Tick what can go. ").repeated(20);
    const HintLayout two = layoutHint(400, longText, false, false);
    ASSERT_EQ(two.lines.size(), 2);
    EXPECT_TRUE(two.lines[1].endsWith(QChar(0x2026)));
    EXPECT_FALSE(two.symbol);
    // Cut short after a whole word, never in the middle of one.
    for (const QString& text : {longText, QString("Docker images you haven't used in 90 days, "
                                                  "dangling layers and old build cache. ")
                                              .repeated(4)}) {
        const HintLayout cut = layoutHint(400, text, false, false);
        ASSERT_EQ(cut.lines.size(), 2);
        // Dropping the ellipsis and finding the remainder in the whitespace-collapsed text shows
        // where the cut fell. The next character must be a space or punctuation.
        const QString kept = cut.lines[1].chopped(1);
        const qsizetype at = text.simplified().indexOf(kept);
        ASSERT_GE(at, 0) << kept.toStdString();
        const QChar next = text.simplified().at(at + kept.size());
        EXPECT_TRUE(next == u' ' || next.isPunct()) << kept.toStdString();
    }

    // With keepsRoom set, a single line still takes 40 px. Without it the height is smaller, and
    // empty text takes none.
    const HintLayout one = layoutHint(400, "Tick what can go.", false, true);
    EXPECT_EQ(one.lines.size(), 1);
    EXPECT_EQ(one.height, 40);
    EXPECT_LT(layoutHint(400, "Tick what can go.", false, false).height, 40);
    EXPECT_EQ(layoutHint(400, "", false, false).height, 0);

    // For a warning, the text starts 6 px past the symbol's width.
    const HintLayout warning = layoutHint(400, "This goes to the Trash: Build folders.", true, true);
    ASSERT_TRUE(warning.symbol);
    EXPECT_DOUBLE_EQ(warning.text.left(), warning.symbol->width() + 6);
}

// A very long outside name is cut in the middle, so our own words after it still show; with no
// name to cut, the end is cut as before.
TEST(HintLayout, ALongNameIsCutInTheMiddleSoTheReasonStays) {
    // The name is 200 characters long: 5 for "acme-", 17 × 11 for the repeats and 8 for
    // "main-api".
    const QString project = "acme-" + QString("storefront-").repeated(17) + "main-api";  // 200 long
    ASSERT_EQ(project.size(), 200);
    const QString reason = "Not changed in 45 days, and its branch is merged.";
    const QString text = Wording::isolated(project) + ". " + Wording::isolated(reason);
    const HintLayout layout = layoutHint(400, text, false, true);
    ASSERT_EQ(layout.lines.size(), 2);
    const QString shown = layout.lines.join("");  // a line may end at a hyphen of the name
    // Wording::isolated wraps its text in Unicode first-strong-isolate and pop-directional-isolate
    // marks. So the shown text opens with the name's start, keeps its tail after the ellipsis, and
    // the last line still ends with the whole reason and its closing mark.
    EXPECT_TRUE(shown.startsWith(QChar(0x2068) + QString("acme-storefront"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    EXPECT_TRUE(shown.contains("main-api")) << shown.toStdString();
    EXPECT_TRUE(layout.lines.back().endsWith(reason + QChar(0x2069))) << shown.toStdString();

    // A hint that fits is left whole; our own long sentence is cut at its end.
    EXPECT_EQ(layoutHint(400, Wording::isolated(QString("site")) + ". " + reason, false, true).lines.size(),
              1);
    const HintLayout plain = layoutHint(400, QString("Tick what can go. ").repeated(20), false, true);
    EXPECT_TRUE(plain.lines.back().endsWith(QChar(0x2026)));
}

// With cancel shown, the row splits into two buttons of equal width, the main one ending at the
// last pixel, 399. The height adds the 40 px hint kept by keepsRoom, a 12 px gap and 40 px for the
// buttons.
TEST(PageFooter, SplitsTheRowWhenCancelShowsAndCarriesTheWarningAsHint) {
    PageFooter footer;
    footer.resize(400, 200);
    FooterState state;
    state.text = "This won't come back on its own: Docker images.";
    state.isWarning = true;
    state.keepsRoom = true;
    state.showsButtons = true;
    state.showsCancel = true;
    state.title = "Delete 2.1 GB";
    state.isEnabled = true;
    state.buttonHint = state.text;
    footer.setState(state);
    EXPECT_FALSE(footer.cancelButton()->isHidden());
    EXPECT_EQ(footer.cancelButton()->width(), footer.mainButton()->width());
    EXPECT_EQ(footer.mainButton()->geometry().right(), 399);
    EXPECT_EQ(footer.mainButton()->accessibleNode().tip, state.text);
    EXPECT_EQ(footer.heightForWidth(400), 40 + 12 + 40);

    QSignalSpy pressed(&footer, &PageFooter::pressed), cancelled(&footer, &PageFooter::cancelled);
    footer.mainButton()->click();
    footer.cancelButton()->click();
    EXPECT_EQ(pressed.count(), 1);
    EXPECT_EQ(cancelled.count(), 1);

    // With no buttons and no kept room, the main button hides and the footer is exactly as tall as
    // its hint.
    state.showsCancel = false;
    state.showsButtons = false;
    state.keepsRoom = false;
    state.isWarning = false;
    state.text = "Nothing to clean up.";
    footer.setState(state);
    EXPECT_TRUE(footer.mainButton()->isHidden());
    EXPECT_EQ(footer.heightForWidth(400), footer.hint()->heightForWidth(400));
}

}  // namespace
