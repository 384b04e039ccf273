/*
 * Builds the large window view and the placeholder shown for a tool without a session. setState
 * recomputes the span and marks. It then runs rebuild, which matches child widgets to the state,
 * push, which hands each limit row its state, and place, which sets their geometry. That order
 * matters because push looks rows up by id and place walks order_. Pointer positions from the
 * widget itself, and through an event filter from its children, become one hover fraction that the
 * ruler and every row share.
 */
#include "pages/timeline.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "look/brand.h"
#include "look/fonts.h"
#include "look/look.h"
#include "look/section_head.h"
#include "look/shapes.h"
#include "pages/limit_bar.h"
#include "pages/limit_row.h"
#include "pages/text_line.h"

namespace brindlecap {

using namespace Qt::StringLiterals;

namespace {
constexpr qreal overhang = BarGeometry::overhang;
constexpr qreal rulerTop = Timeline::headHeight;
// The ruler sits directly under the head, and the rows start under the ruler.
constexpr qreal rowsTop = rulerTop + RulerGeometry::height;
}  // namespace

NoSession::NoSession(AppModel& model, corvale::Tool tool, QWidget* parent)
    : QWidget(parent), model_(model), tool_(tool) {
    installPaintedAccessibility();
    setMouseTracking(true);
    repaintOnLookChange(*this);
}

AccessibleNode NoSession::accessibleNode() const {
    return AccessibleNode::text(QString::fromUtf8(corvale::title(tool_)) +
                                u", 5-hour limit, no session now"_s);
}

QSize NoSession::sizeHint() const {
    return QSize(200, int(LimitRow::height));
}

void NoSession::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const TextLine line{{{QString::fromUtf8(corvale::title(tool_)), Font::bold(), Qt::white}},
                        {{u"no session now"_s, Font::text(), withOpacity(Qt::white, 0.72)}}};
    // The name and "no session now" share a 20-high line with an 8 gap and are never shrunk; the
    // track below takes a row's bar position and height.
    paintLine(painter, QRectF(0, 0, width(), 20), fitLine(line, width(), 8, 1));
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(Qt::white, usageContrast(model_) ? 0.24 : 0.12));
    painter.drawPath(roundedRect(QRectF(0, LimitRow::barTop, width(), BarScale::row().height), 9));
}

Timeline::Timeline(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), reach_(new QLabel) {
    reach_->setFont(Font::text());
    QPalette palette = reach_->palette();
    palette.setColor(QPalette::WindowText, withOpacity(Qt::white, 0.72));
    reach_->setPalette(palette);
    // The head starts with the default window's title and receives reach_; setState renames it.
    head_ = new SectionHead(titleOf(state_.window), true, {}, reach_, this);
    setMouseTracking(true);
}

void Timeline::setState(State state, Animation animation) {
    state_ = std::move(state);
    // Recomputed first, because the reach text, push and paintEvent all read the span and marks.
    span_ = brindlecap::span(state_.window, state_.forecasts, state_.now);
    marks_ = brindlecap::marks(state_.window, span_, state_.now);
    head_->setTitle(titleOf(state_.window));
    reach_->setText(reach(state_.window, span_));
    head_->updateGeometry();
    // rebuild must come before push, which uses at() on rows it creates, and before place, which
    // positions what it puts in order_.
    rebuild();
    push(animation);
    place();
    updateGeometry();
    update();
}

void Timeline::rebuild() {
    std::map<std::string, LimitRow*> rows;
    std::map<corvale::Tool, NoSession*> placeholders;
    order_.clear();
    for (const Forecast& forecast : state_.forecasts) {
        const std::string id = forecast.limit.id();
        // Rows are matched by limit id and taken out of rows_, so whatever is left in rows_
        // afterwards is no longer in the state and is deleted below.
        auto found = rows_.find(id);
        LimitRow* row = found != rows_.end() ? found->second : nullptr;
        if (row) {
            rows_.erase(found);
        } else {
            row = new LimitRow(model_, this);
            // The filter lets the timeline see pointer events sent to the row.
            row->installEventFilter(this);
            // A child added to a widget already shown stays hidden until shown explicitly.
            if (isVisible()) row->show();
        }
        rows[id] = row;
        order_.push_back(row);
    }
    for (corvale::Tool tool : state_.missing) {
        auto found = placeholders_.find(tool);
        NoSession* placeholder = found != placeholders_.end() ? found->second : nullptr;
        if (placeholder) {
            placeholders_.erase(found);
        } else {
            placeholder = new NoSession(model_, tool, this);
            placeholder->installEventFilter(this);
            if (isVisible()) placeholder->show();
        }
        placeholders[tool] = placeholder;
        order_.push_back(placeholder);
    }
    for (auto& [id, row] : rows_) delete row;
    for (auto& [tool, placeholder] : placeholders_) delete placeholder;
    rows_ = std::move(rows);
    placeholders_ = std::move(placeholders);
    // Tab order follows the order on screen: limits first, then placeholders.
    for (std::size_t i = 1; i < order_.size(); ++i) setTabOrder(order_[i - 1], order_[i]);
}

void Timeline::push(Animation animation) {
    const std::vector<double> lines = positions(marks_);
    for (const Forecast& forecast : state_.forecasts) {
        LimitRow::State row;
        row.forecast = forecast;
        row.span = span_;
        // During a trial, rows get no hover.
        row.hover = state_.trial ? std::nullopt : hover_;
        row.lines = lines;
        row.now = state_.now;
        row.tried = LimitRowFacts::triedFor(forecast, state_.trial);
        row.paceTitle = state_.paceTitle;
        rows_.at(forecast.limit.id())->setState(std::move(row), animation);
    }
}

void Timeline::place() {
    head_->setGeometry(0, 0, width(), int(headHeight));
    qreal y = rowsTop;
    for (QWidget* widget : order_) {
        // Limit rows grow by the bar overhang above and below and move up by it, so bars can draw
        // past the row; placeholders take the plain height. Each slot advances by the row height
        // plus 12.
        if (qobject_cast<LimitRow*>(widget))
            widget->setGeometry(0, int(y - overhang), width(),
                                int(LimitRow::height + 2 * overhang));
        else
            widget->setGeometry(0, int(y), width(), int(LimitRow::height));
        y += LimitRow::height + rowSpacing;
    }
}

QRectF Timeline::rowsArea() const {
    // Counts at least `reserve` rows, so the area keeps its height when fewer are shown.
    const int count = std::max<int>(state_.reserve, int(order_.size()));
    return QRectF(0, rowsTop, width(), rowsHeight(count, LimitRow::height, rowSpacing));
}

qreal Timeline::layoutHeight() const {
    return rowsArea().bottom();
}

std::vector<LimitRow*> Timeline::rows() const {
    std::vector<LimitRow*> out;
    for (QWidget* widget : order_)
        if (auto* row = qobject_cast<LimitRow*>(widget)) out.push_back(row);
    return out;
}

std::vector<NoSession*> Timeline::placeholders() const {
    std::vector<NoSession*> out;
    for (QWidget* widget : order_)
        if (auto* placeholder = qobject_cast<NoSession*>(widget)) out.push_back(placeholder);
    return out;
}

QSize Timeline::sizeHint() const {
    // Adds the overhang under the layout height, since the last row draws that far down.
    return QSize(400, int(layoutHeight() + overhang));
}

void Timeline::resizeEvent(QResizeEvent*) {
    place();
}

void Timeline::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.translate(0, rulerTop);
    // Only the ruler is painted here; the head and rows are child widgets.
    paintRuler(painter, layoutRuler(state_.window, marks_, width(), hover_, span_, state_.now));
}

void Timeline::follow(const QPointF& at) {
    const QRectF area = rowsArea();
    // The hover is set only inside the rows' area, edges included; anywhere else, such as over the
    // head or ruler, clears it.
    if (at.y() >= area.top() && at.y() <= area.bottom() && at.x() >= 0 && at.x() <= width())
        setHover(hoverFraction(at.x(), width()));
    else
        setHover(std::nullopt);
}

void Timeline::setHover(std::optional<double> hover) {
    // An unchanged hover returns early, so moving within the same spot repaints nothing.
    if (hover == hover_) return;
    hover_ = hover;
    // Only the ruler's band is repainted; rows get the new hover through push, without animation,
    // and not during a trial.
    update(QRect(0, int(rulerTop), width(), int(RulerGeometry::height)));
    if (!state_.trial) push(std::nullopt);
}

bool Timeline::eventFilter(QObject* watched, QEvent* event) {
    // Rows and placeholders pass the pointer on, also while a handle holds the mouse.
    auto* widget = qobject_cast<QWidget*>(watched);
    // Only direct children are followed, with positions mapped into the timeline's coordinates.
    if (widget && widget->parentWidget() == this) {
        const auto type = event->type();
        if (type == QEvent::MouseMove || type == QEvent::MouseButtonPress ||
            type == QEvent::MouseButtonRelease)
            follow(widget->mapTo(this, static_cast<QMouseEvent*>(event)->position()));
    }
    // The event is passed on, never consumed, so the child still handles it.
    return QWidget::eventFilter(watched, event);
}

void Timeline::mouseMoveEvent(QMouseEvent* event) {
    follow(event->position());
}

void Timeline::leaveEvent(QEvent*) {
    // Leaving the widget clears the hover everywhere.
    setHover(std::nullopt);
}

}  // namespace brindlecap
