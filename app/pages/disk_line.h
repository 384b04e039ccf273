#pragma once

#include <QRectF>
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "look/fade.h"
#include "look/painted_button.h"
#include "look/spring_animation.h"
#include "look/tick_box.h"
#include "pages/line_button.h"

class QPainter;

namespace brindlecap {

// What one line of the Disk list shows: a row (the candidates of one category and safety) or one
// of a row's items.
struct DiskLineState {
    std::string id;                  // the row's or the candidate's id
    QString title;
    QString size;
    TickBox::Mark mark = TickBox::Mark::off;
    double share = 0;                // of the largest row's total
    QString detail;                  // the sentence that explains the line
    std::optional<QString> afterwards;  // what becomes of its items once removed
    std::optional<bool> opens;       // none: cannot be opened; else whether it is open
    QString group;                   // the title of the group it is listed in (its description)

    bool operator==(const DiskLineState&) const = default;
};

// The sentence a line reads out: "title, size, afterwards. detail" (afterwards when it has one,
// ticked or not).
QString diskLineSpoken(const DiskLineState& state);

// Where a line's parts go, in the line's coordinates: the chevron's slot, then the button with
// the tick, the title (cut in the middle), the afterwards text and the size at the right.
struct DiskLineLayout {
    static constexpr qreal height = 32;
    static constexpr qreal slot = 24;

    QRectF chevron;
    QRectF button;
    // The rest in the button's coordinates.
    QRectF tick;
    QRectF title;
    std::optional<QRectF> afterwards;
    QRectF size;
};
DiskLineLayout layoutDiskLine(qreal width, const QString& size,
                              const std::optional<QString>& afterwards);

// Paints the button's texts (the tick is a widget of its own). `afterwardsOpacity` fades the
// afterwards text in and out.
void paintDiskLabel(QPainter& painter, const DiskLineLayout& layout, const DiskLineState& state,
                    qreal afterwardsOpacity);
// The chevron turned by `degrees` about the centre of `rect`.
void paintChevron(QPainter& painter, const QRectF& rect, qreal degrees);

// The chevron that opens and closes a row.
class ChevronButton : public PaintedButton {
    Q_OBJECT

public:
    explicit ChevronButton(QWidget* parent = nullptr);
    // The chevron turns to a new state unless `animated` is false.
    void setState(const QString& rowTitle, bool isOpen, bool animated = true);
    bool isOpen() const { return isOpen_; }
    qreal degrees() const { return degrees_; }

    AccessibleNode accessibleNode() const override;
    FocusOutline focusOutline() const override { return {QRectF(rect()), 6}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool isOpen_ = false;
    qreal degrees_ = 0;
    SpringAnimation turning_{Spring{0.25, 1.0}};
};

// The button of a Disk line: its tick and texts.
class DiskLineButton : public LineButton {
    Q_OBJECT

public:
    explicit DiskLineButton(QWidget* parent = nullptr);
    void setState(const DiskLineState& state);
    // The afterwards text is shown while the line is ticked, fading in and out.
    std::optional<QString> shownAfterwards() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    DiskLineLayout currentLayout() const;

    DiskLineState state_;
    bool hasState_ = false;
    QString fading_;  // the afterwards text while it fades
    Fade afterwards_{150};
};

// One line of the Disk list on its row surface: the chevron when the line can be opened, and the
// button.
class DiskLine : public LineSurface {
    Q_OBJECT

public:
    explicit DiskLine(QWidget* parent = nullptr);

    const DiskLineState& state() const { return state_; }
    // The first state shows as it is; later ones move the tick, the surface and the chevron.
    void setState(const DiskLineState& state);

    DiskLineButton* button() const { return button_; }
    ChevronButton* chevron() const { return chevron_; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void toggled();  // the chevron

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    DiskLine(DiskLineButton* button, QWidget* parent);

    DiskLineButton* button_;  // non-owning: children
    ChevronButton* chevron_;
    DiskLineState state_;
    bool hasState_ = false;
};

}  // namespace brindlecap
