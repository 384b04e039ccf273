#pragma once

// The Usage tab's page: the window shown large as the timeline, the other one (if it has anything
// to show) as the strip under it, or the model's sentence when there is nothing to draw. It keeps
// no copy of the model's state: it redraws when what it read changes, the model's clock included.

#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "model/app_model.h"
#include "model/watch.h"

class QLabel;
class QVariantAnimation;

namespace brindlecap {

class LinkButton;
class Strip;
class Timeline;

class UsageView : public QWidget {
public:
    // The space left and right of the content; the strip's hover background reaches into it.
    static constexpr int margin = 20;
    // The space between the timeline and the strip.
    static constexpr int stripGap = 8;

    // Non-owning: the model outlives the page.
    explicit UsageView(AppModel& model, QWidget* parent = nullptr);
    ~UsageView() override;

    // Shows `window` large: clears a held trial, cross-fades the windows and says so.
    void swap(corvale::Limit::Window window);

    // The window shown large now, and the widgets showing it (null when absent).
    std::optional<corvale::Limit::Window> big() const { return big_; }
    Timeline* timeline() const { return timeline_; }
    Strip* strip() const { return strip_; }
    QLabel* emptyText() const { return empty_; }
    LinkButton* settingsLink() const { return link_; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Input {
        std::vector<corvale::Forecast> watched;
        std::optional<QString> empty;
        bool watchesNothing = false;
        std::optional<corvale::Limit::Window> chosen;
        bool isOpen = false;
        std::optional<AppModel::Trial> trial;
        corvale::Date now = 0;
        QString paceTitle;
    };
    Input gather() const;
    void apply(Animation animation);
    void replaceStack(corvale::Limit::Window big);
    void syncStrip(const std::vector<corvale::Limit::Window>& windows);
    void suggest();
    void place();
    int stackHeight() const;

    AppModel& model_;
    Input input_;
    std::optional<corvale::Limit::Window> big_;
    std::vector<corvale::Limit::Window> windows_;
    bool wasOpen_ = false;
    bool fadeNext_ = false;

    QLabel* empty_;  // non-owning: children of this widget
    LinkButton* link_;
    QWidget* stack_ = nullptr;  // the timeline and the strip, replaced as a whole on a swap
    Timeline* timeline_ = nullptr;
    Strip* strip_ = nullptr;
    std::unique_ptr<Watch> watch_;
};

}  // namespace brindlecap
