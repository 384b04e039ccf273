#pragma once

#include <QRectF>
#include <QWidget>
#include <functional>
#include <optional>

#include "look/fade.h"
#include "look/island_page.h"
#include "look/model_follower.h"
#include "look/spring_animation.h"
#include "model/app_model.h"
#include "shell/island_geometry.h"
#include "shell/island_painter.h"

namespace brindlecap {

class Anchor;
class ClosedIsland;
class OpenPanel;

// What the island reads of the model; the open panel's part only while it is open.
struct IslandRead {
    bool isOpen = false;
    std::optional<QString> signal;
    std::optional<QString> glance;
    QString glanceTip;
    bool isSetup = false;
    int step = 0;
    AppModel::Tab tab = AppModel::Tab::disk;
    bool goesRight = true;
    bool showsUsage = false;
    AppModel::Head head;
};

// The page id: "step-" and the setup's step during setup, else "tab-" and the tab's raw value.
QString pageId(bool isSetup, int step, AppModel::Tab tab);

// The black island in the panel's window, centred at its top: closed, a pill around the notch with
// the mark and the glance (and a signal line below), or under the status item only a signal line;
// open, the panel with its tabs, header and page. Its size, corners, shift and visibility move
// with the spring of the model's change that caused them.
class IslandView : public QWidget {
    Q_OBJECT

public:
    // `toggle` runs on a click on the closed island, `menu` on a right click: the host's.
    IslandView(AppModel& model, Anchor& anchor, const IslandPages& pages,
               std::function<void()> toggle, std::function<void()> menu, QWidget* parent = nullptr);

    // The island as drawn now (its rectangle in this widget), and the size it is moving to.
    IslandFrame currentFrame() const;
    QSizeF targetSize() const { return target_.size(); }
    const IslandRead& read() const { return read_; }
    bool isOver() const { return isOver_; }
    qreal pageHeight() const { return pageHeight_; }

    ClosedIsland* closedIsland() const { return closed_; }
    OpenPanel* openPanel() const { return open_; }

Q_SIGNALS:
    // The island's outline moved, grew, shrank or changed its corners.
    void outlineChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh(Animation animation);
    void apply(Animation animation, bool opened);
    void applyOpen(Animation animation);
    void focusNewPage();
    void setOver(bool over);
    void setPageHeight(qreal height);
    void follow();
    void moveTo(const QRectF& motion);
    void showAt(qreal shown);
    void fadeParts();
    QRectF islandRect() const;

    AppModel& model_;
    Anchor& anchor_;
    ClosedIsland* closed_;
    OpenPanel* open_;
    IslandRead read_;
    bool isOver_ = false;
    qreal pageHeight_ = 300;
    bool anchorPending_ = false;

    // The moving values: x the horizontal shift, y the corner radius, then the island's size.
    QRectF target_;
    QRectF now_;
    QSizeF floor_;  // the least size drawn: the closed island's, or the target when smaller
    SpringAnimation motion_;
    qreal shownTarget_ = -1;
    qreal shown_ = 1;
    SpringAnimation showing_;
    bool fadedOpen_ = false;
    Fade closedFade_{180, 1};
    Fade openFade_{180, 0};

    ModelFollower follower_;
};

}  // namespace brindlecap
