#pragma once

// The other limit window, compact, under the timeline: its name and reach, then per limit a line
// of text over a mini bar, and per tool without a five-hour limit a line over an empty track.
// Clicking it shows that window large.

#include <QRectF>
#include <QString>
#include <functional>
#include <vector>

#include "look/painted_button.h"
#include "model/app_model.h"
#include "pages/text_line.h"
#include "pages/usage_axis.h"

namespace brindlecap {

// Where the strip's parts go in a strip `width` wide (its hover background reaching 12 beyond
// the text on both sides): the head line, then per item a text line and its bar.
struct StripLayout {
    static constexpr qreal inset = 12, itemHeight = 32, itemSpacing = 10;

    QRectF head;
    std::vector<QRectF> lines;
    std::vector<QRectF> bars;
    qreal height = 0;
};
StripLayout layoutStrip(qreal width, int items, int reserve);

// "Claude 42% · lasts until the reset at 6:00 PM", dimmed after the title when calm.
TextLine stripLine(const Forecast& forecast, Date now);
// "Codex · no session now".
TextLine missingLine(corvale::Tool tool);
// The strip read out: the window's title, each limit with its sentence, each missing tool.
QString stripSpoken(Limit::Window window, const std::vector<Forecast>& forecasts,
                    const std::vector<corvale::Tool>& missing, Date now);
// "Show the weekly limit in full"; the hint "Shows the weekly limit in full.".
QString stripTip(Limit::Window window);
QString stripHint(Limit::Window window);

class Strip : public PaintedButton {
    Q_OBJECT

public:
    struct State {
        Limit::Window window = Limit::Window::week;
        std::vector<Forecast> forecasts;
        std::vector<corvale::Tool> missing;
        int reserve = 0;
        Date now = 0;
    };

    // A click runs `action`.
    Strip(AppModel& model, std::function<void()> action, QWidget* parent = nullptr);

    void setState(State state);
    const State& state() const { return state_; }
    double span() const;
    StripLayout currentLayout() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    AccessibleNode accessibleNode() const override;
    FocusOutline focusOutline() const override { return {QRectF(rect()), 10}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void hoverChanged(bool over) override;

private:
    AppModel& model_;
    State state_;
};

}  // namespace brindlecap
