#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "look/fitted_scroll.h"
#include "look/island_page.h"
#include "look/spring_animation.h"
#include "model/observation.h"

namespace brindlecap {

// Where the pages of the open island go, from the top; a new page slides in over the old.
struct PageSlide {
    static constexpr qreal distance = 90;

    // Horizontal offsets of the page coming in and the page leaving at `progress` (0...1): the new
    // one comes from the right when the move goes right, the old one leaves to the left.
    static qreal incoming(qreal progress, bool goesRight, bool fadeOnly);
    static qreal outgoing(qreal progress, bool goesRight, bool fadeOnly);
};

// The page area of the open island: shows the page for an id, each new id a new page, and
// reports the current page's measured height whenever it changes. It reaches `overreach` beyond
// the page's room above and below, so that a page drawing past its room (IslandPage::overreach)
// is not cut there.
class PageArea : public QWidget {
    Q_OBJECT

public:
    static constexpr int overreach = int(FittedScrollGeometry::inset);

    PageArea(const IslandPages& pages, QWidget* parent = nullptr);

    // Shows the page for `id` (a new id makes a new page of `kind`): with an animation the new page
    // slides in and the old one out, both fading (only fading under reduced motion); without, it
    // replaces the old one at once.
    void present(const QString& id, PageKind kind, bool goesRight, Animation animation);
    // The greatest height a page may take.
    void setRoom(int room);

    const QString& id() const { return id_; }
    IslandPage* current() const { return current_; }
    IslandPage* leaving() const { return leaving_; }
    // The current page's height at the area's width.
    qreal measure() const;

Q_SIGNALS:
    // The current page's measured height changed (a leaving page is never measured).
    void measured(qreal height);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    void remeasure();
    void endSlide();

    const IslandPages& pages_;
    QString id_;
    int room_ = 0;
    QPointer<IslandPage> current_;
    QPointer<IslandPage> leaving_;
    qreal height_ = -1;
    qreal progress_ = 1;
    bool goesRight_ = true;
    bool fadeOnly_ = false;
    SpringAnimation sliding_;
};

}  // namespace brindlecap
