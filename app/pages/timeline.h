#pragma once

// The window shown large on the Usage page: a section head with the window's name and reach, the
// ruler, one limit row per limit and a placeholder per tool without a five-hour limit. The
// pointer over the rows shows one hover position in all of them and on the ruler, also while a
// row's handle holds the mouse.

#include <QWidget>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "look/accessible.h"
#include "model/app_model.h"
#include "pages/ruler.h"

class QLabel;

namespace brindlecap {

class LimitRow;
class SectionHead;

// A tool that is signed in but has no five-hour limit running: its name, "no session now" and an
// empty track.
class NoSession : public QWidget, public AccessibleSource {
    Q_OBJECT

public:
    NoSession(AppModel& model, corvale::Tool tool, QWidget* parent = nullptr);

    corvale::Tool tool() const { return tool_; }
    AccessibleNode accessibleNode() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppModel& model_;
    corvale::Tool tool_;
};

class Timeline : public QWidget {
    Q_OBJECT

public:
    struct State {
        Limit::Window window = Limit::Window::fiveHours;
        std::vector<Forecast> forecasts;  // in the page's order
        std::vector<corvale::Tool> missing;
        int reserve = 0;
        Date now = 0;
        std::optional<AppModel::Trial> trial;
        QString paceTitle;
    };

    // The section head and ruler above the rows.
    static constexpr qreal headHeight = 28;
    static constexpr qreal rowSpacing = 12;

    explicit Timeline(AppModel& model, QWidget* parent = nullptr);

    // Rows of limits already shown stay (with their grow-in and focus); others come and go.
    void setState(State state, Animation animation = std::nullopt);
    const State& state() const { return state_; }

    double span() const { return span_; }
    const std::vector<Mark>& marks() const { return marks_; }
    std::optional<double> hover() const { return hover_; }
    // The rows' area, in this widget's coordinates.
    QRectF rowsArea() const;
    // The height it takes in the page; it draws `BarGeometry::overhang` further down.
    qreal layoutHeight() const;
    std::vector<LimitRow*> rows() const;
    std::vector<NoSession*> placeholders() const;
    SectionHead* head() const { return head_; }

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void rebuild();
    void place();
    void push(Animation animation);
    void follow(const QPointF& at);
    void setHover(std::optional<double> hover);

    AppModel& model_;
    State state_;
    double span_ = 0;
    std::vector<Mark> marks_;
    std::optional<double> hover_;
    SectionHead* head_;  // non-owning: children of this widget
    QLabel* reach_;
    std::map<std::string, LimitRow*> rows_;
    std::map<corvale::Tool, NoSession*> placeholders_;
    std::vector<QWidget*> order_;
};

}  // namespace brindlecap
