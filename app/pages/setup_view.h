#pragma once

// The first-run setup, shown instead of the tabs until it is finished: step 0 ("Where": the move
// to the install folders when needed, the place, the shortcut and opening at login) or step 1
// ("Watch": the watched agents), then a footer with a hint and the buttons that go back, finish
// early, continue or finish. It keeps no state of its own. On a screen too short for the whole
// step, the step scrolls and the footer stays in view at the bottom of the page's room. The page
// keeps its content 20 off the island's sides itself, so the scroll area spans the island's width.

#include <functional>
#include <memory>

#include "look/island_page.h"
#include "model/app_model.h"
#include "pages/place_picker.h"

class QLabel;
class QStackedLayout;

namespace brindlecap {

class Anchor;
class AppOptions;
class FittedScroll;
class OneLine;
class MainButton;
class ModelFollower;
class ProblemLine;
class SetupFooter;
class SmallButton;
class WatchRows;

class SetupView : public IslandPage {
public:
    // The page is never lower than this, unless its room is, so the footer stays at the bottom
    // on either step.
    static constexpr int minimumHeight = 314;
    static constexpr int padding = 20, footerGap = 16;

    // Non-owning: the model and the anchor outlive the page.
    SetupView(AppModel& model, const Anchor& anchor, std::function<PlaceFacts()> facts,
              QWidget* parent = nullptr);
    ~SetupView() override;

    // Step 0's parts; the move row is null when the application runs from where it is installed.
    QWidget* moveRow() const { return moveRow_; }
    SmallButton* move() const { return move_; }
    ProblemLine* moveProblem() const { return moveProblem_; }
    PlacePicker* place() const { return place_; }
    OneLine* placeLine() const { return placeLine_; }
    AppOptions* options() const { return options_; }
    // Step 1's parts.
    WatchRows* watchRows() const { return watch_; }
    QLabel* watchLine() const { return watchLine_; }
    SetupFooter* footer() const { return footer_; }
    FittedScroll* scroll() const { return scroll_; }
    // The step shown now.
    QWidget* current() const;

    void setRoom(int room) override;
    int overreach() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* makeWhere(std::function<PlaceFacts()> facts);
    QWidget* makeWatch();
    void refresh();
    void arrange();
    int footerHeight() const;

    AppModel& model_;
    std::function<PlaceFacts()> facts_;
    QWidget* where_;  // non-owning: children of this widget
    QWidget* moveRow_ = nullptr;
    SmallButton* move_ = nullptr;
    ProblemLine* moveProblem_ = nullptr;
    PlacePicker* place_ = nullptr;
    OneLine* placeLine_ = nullptr;
    AppOptions* options_ = nullptr;
    QWidget* watchStep_;
    WatchRows* watch_ = nullptr;
    QLabel* watchLine_ = nullptr;
    SetupFooter* footer_;
    FittedScroll* scroll_;
    int room_ = QWIDGETSIZE_MAX;
    std::unique_ptr<ModelFollower> follower_;
};

}  // namespace brindlecap
