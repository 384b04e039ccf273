#pragma once

#include <QRectF>
#include <QString>
#include <string>

#include "pages/line_button.h"

class QPainter;

namespace brindlecap {

// What one line of the Running list shows.
struct RunningLineState {
    std::string id;
    QString title;
    QString meta;    // age and maker or origin; may be empty
    QString memory;  // the memory's size text, without " RAM"
    QString detail;  // what stopping it does, or where to stop it instead
    bool isOn = false;
    bool canTick = true;  // false: Stop cannot end it, so the line has no tick
    QString group;        // the title of the group it is listed in (its description)

    bool operator==(const RunningLineState&) const = default;
};

// "title, size of RAM. meta. detail": the separators stay when meta is empty.
QString runningLineSpoken(const RunningLineState& state);

// Where a line's parts go, in its coordinates: inset 8 left, 10 right and 6 above and below, at
// least 48 high; the tick, the title over the meta line, the memory at the right.
struct RunningLineLayout {
    static constexpr qreal minimumHeight = 48;

    qreal height = 0;
    QRectF tick;
    QRectF title;
    std::optional<QRectF> meta;
    QRectF memory;
};
RunningLineLayout layoutRunningLine(qreal width, const RunningLineState& state);

// The title as it fits `width`: the name is cut in its middle and the port list after it kept
// whole; when the list alone is too long, only whole ports are shown, and "…" for the rest.
QString fittedRunningTitle(const QString& title, qreal width);

// Paints the texts (the tick is a widget of its own).
void paintRunningLabel(QPainter& painter, const RunningLineLayout& layout,
                       const RunningLineState& state);

// The button of a Running line: it covers the whole line.
class RunningLineButton : public LineButton {
    Q_OBJECT

public:
    explicit RunningLineButton(QWidget* parent = nullptr);
    void setState(const RunningLineState& state);
    AccessibleNode accessibleNode() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    RunningLineState state_;
};

// One line of the Running list on its row surface; its button covers it.
class RunningLine : public LineSurface {
    Q_OBJECT

public:
    explicit RunningLine(QWidget* parent = nullptr);

    const RunningLineState& state() const { return state_; }
    void setState(const RunningLineState& state);
    RunningLineButton* button() const { return button_; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    RunningLine(RunningLineButton* button, QWidget* parent);

    RunningLineButton* button_;  // non-owning: a child
    RunningLineState state_;
};

}  // namespace brindlecap
