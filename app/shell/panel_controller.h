#pragma once

#include <QColor>
#include <QDBusConnection>
#include <QMenu>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSystemTrayIcon>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "look/anchor.h"
#include "look/island_page.h"
#include "model/app_model.h"
#include "model/watch.h"
#include "shell/desktop_theme.h"
#include "shell/placement.h"

class QScreen;
class QTimer;
class QWidget;

namespace brindlecap {

class IslandView;
class NotifierWatch;
class Panel;
class StatusNotifier;
class TrayWatch;

// What the host of the panel makes of the user's requests: a click on the closed island, a right
// click on it or on the status item, a click on the status item, the status item's menu, and a new
// place. Each is optional.
struct PanelActions {
    std::function<void()> toggle;     // a click on the closed island
    std::function<void()> menu;       // a right click on the closed island or the status item
    // A right click on the status item of a tray that draws no menu of its own, at a place on the
    // screen where the tray says.
    std::function<void(std::optional<QPoint>)> menuAt;
    std::function<void()> clickItem;  // a click on the status item
    std::function<void()> open;       // "Open Brindlecap"
    std::function<void()> settings;   // "Settings…"
    std::function<void()> quit;       // "Quit Brindlecap"
    std::function<void()> place;      // the place changed; none: `layout()`
    std::function<void()> close;      // the status item's own menu is about to show
};

// The colour of the status item's mark on a tray that hosts it over D-Bus, whose colour can't be
// read: white on a dark desktop, black on a light one; none where the desktop does not say (the
// mark is then drawn white with a black outline, seen on either).
std::optional<QColor> notifierMarkColor(ColorScheme scheme);

// The colour of the status item's mark on a tray: the tray's own foreground where it gives one
// (_NET_SYSTEM_TRAY_COLORS), else black or white, whichever stands out more against the tray's
// background (the pixels behind the icon where they can be read, else the palette's window colour).
QColor trayMarkColor(const std::optional<QColor>& trayForeground,
                     const std::optional<QColor>& background, const QColor& palette);

// What the placement reads of the desktop; the application's own by default, replaced in tests.
struct PanelDesktop {
    std::function<std::vector<Placement::Screen>()> screens;  // the primary screen first
    std::function<bool()> trayAvailable;
    std::function<bool()> compositor;
    // The desktop's panels stay above every window of ours; none: they do not.
    std::function<bool()> belowPanels;
    std::function<QPoint()> pointer;
    // The tray's foreground colour, and the colour on the screen at a point (the toolkit's pixels);
    // none where they cannot be read.
    std::function<std::optional<QColor>()> trayForeground;
    std::function<std::optional<QColor>(QPoint)> colorAt;
    // The bus on which trays host status items over D-Bus (a StatusNotifierWatcher runs there):
    // where one runs, the status item is one of ours there; elsewhere the toolkit's tray icon.
    // None: the toolkit's tray icon only.
    std::optional<QDBusConnection> notifierBus;
    static PanelDesktop system();
};

// Owns the panel window with the island, the notch geometry the island reads and the status
// item, and places them: `layout()` runs whenever the screens, the signal or the glance change, and
// the place unless the host takes that change (and on every open and close, by whoever opens and
// closes).
class PanelController : public QObject {
    Q_OBJECT

public:
    explicit PanelController(AppModel& model, PanelDesktop desktop = PanelDesktop::system(),
                             QObject* parent = nullptr);
    ~PanelController() override;

    AppModel& model() const { return model_; }
    Anchor& anchor() const { return *anchor_; }
    Panel& panel() const { return *panel_; }
    IslandView& island() const { return *island_; }
    // The status item on a tray of the X11 kind (the toolkit's); none in the places that do not
    // show it, or where a tray hosts it over D-Bus.
    QSystemTrayIcon* item() const { return item_; }
    // The status item on a tray that hosts it over D-Bus; none elsewhere.
    StatusNotifier* notifier() const;
    bool hasItem() const;
    // Where the island gets its pages: each page sets its maker here.
    IslandPages& pages() { return pages_; }

    // Set by the host; the controller calls them and keeps nothing of theirs.
    PanelActions actions;

    // Places and sizes the panel, shows or removes the status item, and writes the anchor.
    void layout();
    // The screens as the placement reads them, the primary one first.
    std::vector<Placement::Screen> screens() const { return desktop_.screens(); }

    // A tray came or went: the place is applied at once, and again as the icon finds its place
    // (or for a moment, where the tray does not tell it), so that the island shows whenever the
    // icon does not.
    void trayChanged();
    // Whether the icon's place is still awaited after a tray came.
    bool isItemPending() const;

    // The small menu: "Open Brindlecap", "Settings…" and "Quit Brindlecap".
    QMenu* makeMenu(QWidget* parent = nullptr);

    // Seconds on the model's continuous clock; the distant past at start.
    double openedAt = -std::numeric_limits<double>::infinity();
    double closedAt = -std::numeric_limits<double>::infinity();
    // The island was opened from the status item (matters in `both`).
    bool fromItem = false;
    // Seconds on the model's continuous clock now.
    double uptime() const;

private:
    void addItem();
    void addNotifier();
    void removeItem();
    // Whether a tray can show the status item: over D-Bus, or of the X11 kind.
    bool trayAvailable() const;
    // Whether the status item is of the kind the trays running now host.
    // Whether a tray hosts the item over D-Bus.
    bool overBus() const;
    bool itemFitsTray() const;
    // A click on the status item, at a place on the screen where it is known.
    void itemClicked(std::optional<QPoint> at);
    void itemActivated(int reason);
    std::optional<QRect> itemRect(const std::vector<Placement::Screen>& screens) const;
    void followScreen(QScreen* screen);
    void layoutLater();
    void followItem();
    void paintItemMark();
    // The mark's colour on this desktop's tray, against `background` where it could be read.
    QColor itemMarkColor(const std::optional<QColor>& background) const;

    AppModel& model_;
    PanelDesktop desktop_;
    IslandPages pages_;
    std::unique_ptr<Anchor> anchor_;
    std::unique_ptr<Panel> panel_;
    IslandView* island_;  // non-owning: the panel owns it
    QPointer<QSystemTrayIcon> item_;
    QPointer<StatusNotifier> notifier_;
    NotifierWatch* notifierWatch_ = nullptr;  // none without a bus
    DesktopTheme* theme_ = nullptr;           // read where a tray hosts the item over D-Bus
    std::unique_ptr<QMenu> itemMenu_;  // the status item's own menu, exported with it
    QRect itemMarkedAt_;               // where the icon was when its mark was last coloured
    QColor itemMark_;
    std::optional<QPoint> clickedAt_;  // the pointer at the last click on the status item
    bool layoutPending_ = false;
    QTimer* itemFollow_;  // lays out again while the icon finds its place
    int itemFollows_ = 0;
    TrayWatch* trayWatch_;
    std::unique_ptr<Watch> placeWatch_;
    std::unique_ptr<Watch> glanceWatch_;
};

}  // namespace brindlecap
