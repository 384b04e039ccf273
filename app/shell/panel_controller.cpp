#include "shell/panel_controller.h"

#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <cmath>

#include "look/announcer.h"
#include "look/brand.h"
#include "look/desktop_services.h"
#include "model/clock.h"
#include "shell/dbus/status_notifier.h"
#include "shell/island_geometry.h"
#include "shell/island_view.h"
#include "shell/panel.h"
#include "shell/x11/tray_watch.h"
#include "shell/x11/x11_root.h"
#include "shell/x11/x11_window.h"

namespace brindlecap {

namespace {

constexpr int itemFollowMs = 100;
constexpr int itemFollowTimes = 15;  // a tray that has not placed the icon by then never tells

QIcon markIcon(const QColor& color) {
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap = QPixmap::fromImage(Brand::mark(16, color, ratio));
        pixmap.setDevicePixelRatio(ratio);
        icon.addPixmap(pixmap);
    }
    return icon;
}

// The mark for a tray that hosts it over D-Bus, in the sizes hosts draw: in `color`, or where the
// desktop does not say, white with a black outline.
QList<QImage> notifierMarks(const std::optional<QColor>& color) {
    QList<QImage> marks;
    for (const int size : {16, 22, 24, 32, 48}) {
        if (color) {
            marks.append(Brand::mark(size, *color));  // made ARGB32 where the host is told it
            continue;
        }
        const int outline = std::max(1, size / 16);
        const qreal inner = size - 2 * outline;
        QImage image(size, size, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        const QImage dark = Brand::mark(inner, Qt::black);
        for (int dx = -outline; dx <= outline; ++dx)
            for (int dy = -outline; dy <= outline; ++dy)
                painter.drawImage(QPointF(outline + dx, outline + dy), dark);
        painter.drawImage(QPointF(outline, outline), Brand::mark(inner, Qt::white));
        painter.end();
        marks.append(image);
    }
    return marks;
}

// The relative luminance of an sRGB colour.
double luminance(const QColor& color) {
    const auto linear = [](double channel) {
        return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) +
           0.0722 * linear(color.blueF());
}

}  // namespace

QColor trayMarkColor(const std::optional<QColor>& trayForeground,
                     const std::optional<QColor>& background, const QColor& palette) {
    if (trayForeground && trayForeground->isValid()) return *trayForeground;
    const double behind = luminance(background && background->isValid() ? *background : palette);
    // The contrast with white, (1 + 0.05) / (L + 0.05), against that with black, (L + 0.05) / 0.05.
    return 1.05 / (behind + 0.05) >= (behind + 0.05) / 0.05 ? QColor(Qt::white)
                                                           : QColor(Qt::black);
}

std::optional<QColor> notifierMarkColor(ColorScheme scheme) {
    switch (scheme) {
        case ColorScheme::dark:
            return QColor(Qt::white);
        case ColorScheme::light:
            return QColor(Qt::black);
        case ColorScheme::unknown:
            break;
    }
    return std::nullopt;
}

PanelDesktop PanelDesktop::system() {
    PanelDesktop desktop;
    desktop.screens = [] {
        // The window manager's work area as it is now: the toolkit reads it at a change of the
        // work area only, and leaves it out of screens made meanwhile (a monitor unplugged) or
        // listed at its start (RandR monitors).
        const std::optional<QRect> workArea = X11::workArea();
        // A panel the window manager keeps above us and does not tell of.
        const int hidden = X11::hiddenTopPanel(X11::windowManagerName());
        const auto of = [&](const QScreen* screen) {
            Placement::Screen each{screen->geometry(), screen->availableGeometry()};
            if (workArea)
                each.available = X11::freePart(each.frame, screen->devicePixelRatio(), *workArea);
            each.available.setTop(std::max(each.available.top(), each.frame.top() + hidden));
            return each;
        };
        std::vector<Placement::Screen> screens;
        QScreen* primary = QGuiApplication::primaryScreen();
        if (primary) screens.push_back(of(primary));
        for (QScreen* screen : QGuiApplication::screens())
            if (screen != primary) screens.push_back(of(screen));
        return screens;
    };
    desktop.belowPanels = [] { return X11::hiddenTopPanel(X11::windowManagerName()) > 0; };
    desktop.trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    desktop.compositor = [] { return X11::hasCompositor(); };
    desktop.pointer = [] { return QCursor::pos(); };
    desktop.trayForeground = [] { return X11::trayForeground(); };
    desktop.colorAt = [](QPoint at) { return X11::colorAt(at); };
    if (QDBusConnection bus = QDBusConnection::sessionBus(); bus.isConnected())
        desktop.notifierBus = bus;
    return desktop;
}

PanelController::PanelController(AppModel& model, PanelDesktop desktop, QObject* parent)
    : QObject(parent),
      model_(model),
      desktop_(std::move(desktop)),
      anchor_(std::make_unique<Anchor>()),
      panel_(std::make_unique<Panel>()) {
    // The island's callbacks reach the host's actions only while the controller lives.
    const QPointer<PanelController> self(this);
    island_ = new IslandView(
        model_, *anchor_, pages_,
        [self] {
            if (self && self->actions.toggle) self->actions.toggle();
        },
        [self] {
            if (self && self->actions.menu) self->actions.menu();
        });
    panel_->setIsland(island_);
    DesktopAnnouncer::shared()->setSink(panel_->announcer()->sink());

    itemFollow_ = new QTimer(this);
    itemFollow_->setInterval(itemFollowMs);
    connect(itemFollow_, &QTimer::timeout, this, [this] {
        if (--itemFollows_ <= 0) itemFollow_->stop();
        layout();
    });
    trayWatch_ = new TrayWatch(this);
    connect(trayWatch_, &TrayWatch::changed, this, &PanelController::trayChanged);
    if (desktop_.notifierBus) {
        notifierWatch_ = new NotifierWatch(*desktop_.notifierBus, this);
        connect(notifierWatch_, &NotifierWatch::changed, this, &PanelController::trayChanged);
        theme_ = new DesktopTheme(*desktop_.notifierBus, this);
        connect(theme_, &DesktopTheme::changed, this, &PanelController::paintItemMark);
    }

    placeWatch_ = std::make_unique<Watch>(
        model_.tasks(), [this] { (void)model_.place(); },
        [this](Animation) {
            if (actions.place)
                actions.place();
            else
                layout();
        });
    glanceWatch_ = std::make_unique<Watch>(
        model_.tasks(),
        [this] {
            (void)model_.signal();
            (void)model_.glance();
            (void)model_.glanceTip();
        },
        [this](Animation) {
            layout();
            if (item_) item_->setToolTip(model_.glanceTip());
            if (notifier_) notifier_->setToolTip(model_.glanceTip());
        });

    auto* application = qGuiApp;
    connect(application, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        followScreen(screen);
        layoutLater();
    });
    connect(application, &QGuiApplication::screenRemoved, this, &PanelController::layoutLater);
    connect(application, &QGuiApplication::primaryScreenChanged, this,
            &PanelController::layoutLater);
    for (QScreen* screen : QGuiApplication::screens()) followScreen(screen);
}

PanelController::~PanelController() {
    DesktopAnnouncer::shared()->setSink(nullptr);
}

double PanelController::uptime() const {
    return model_.tasks().clock().uptime();
}

void PanelController::followScreen(QScreen* screen) {
    connect(screen, &QScreen::geometryChanged, this, &PanelController::layoutLater);
    connect(screen, &QScreen::availableGeometryChanged, this, &PanelController::layoutLater);
}

void PanelController::layoutLater() {
    // A screen is still listed while it is being removed: lay out once it is gone.
    if (layoutPending_) return;
    layoutPending_ = true;
    QTimer::singleShot(0, this, [this] {
        layoutPending_ = false;
        layout();
    });
}

void PanelController::trayChanged() {
    // A tray of the other kind took over: the icon is made anew for it.
    if (hasItem() && !itemFitsTray()) removeItem();
    layout();
    followItem();
}

void PanelController::followItem() {
    itemFollows_ = itemFollowTimes;
    itemFollow_->start();
}

bool PanelController::isItemPending() const {
    return itemFollow_->isActive() && item_ && !Placement::isPlaced(item_->geometry());
}

std::optional<QRect> PanelController::itemRect(
    const std::vector<Placement::Screen>& screens) const {
    if (item_) {
        const QRect icon = item_->geometry();
        if (Placement::isPlaced(icon)) return icon;
    }
    if (clickedAt_) return Placement::itemAtPointer(*clickedAt_, screens);
    return std::nullopt;
}

void PanelController::layout() {
    Placement::Input input;
    input.screens = desktop_.screens();
    if (input.screens.empty()) return;
    input.place = model_.place();
    input.trayAvailable = trayAvailable();
    // The item comes first, so that the island waits at the notch while it finds its place.
    if (Placement::wantsItem(input.place, input.trayAvailable) && !hasItem()) addItem();
    input.isOpen = model_.isOpen();
    input.hasSignal = model_.signal().has_value();
    input.sinceClose = uptime() - closedAt;
    input.fromItem = fromItem;
    input.item = itemRect(input.screens);
    input.itemPending = isItemPending();
    input.glanceSide = IslandMetrics::side(model_.glance());
    input.belowPanels = desktop_.belowPanels && desktop_.belowPanels();
    const auto result = Placement::layout(input);
    if (!result) return;

    if (!result->wantsItem && hasItem()) removeItem();
    paintItemMark();
    fromItem = result->fromItem;
    anchor_->apply(result->anchor);
    panel_->setCompositor(desktop_.compositor());
    switch (result->window) {
        case Placement::Window::show:
            panel_->present(result->frame);
            break;
        case Placement::Window::orderOut:
            panel_->orderOut();
            break;
        case Placement::Window::leave:
            break;
    }
}

QMenu* PanelController::makeMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    const QPointer<PanelController> self(this);
    const auto add = [&](const QString& title, const QKeySequence& keys,
                         std::function<void()> PanelActions::*action) {
        QAction* item = menu->addAction(title);
        item->setShortcut(keys);
        connect(item, &QAction::triggered, menu, [self, action] {
            if (self && self->actions.*action) (self->actions.*action)();
        });
    };
    add(QStringLiteral("Open Brindlecap"), {}, &PanelActions::open);
    add(QStringLiteral("Settings…"), QKeySequence(Qt::CTRL | Qt::Key_Comma),
        &PanelActions::settings);
    add(QStringLiteral("Quit Brindlecap"), QKeySequence(Qt::CTRL | Qt::Key_Q), &PanelActions::quit);
    return menu;
}

StatusNotifier* PanelController::notifier() const {
    return notifier_;
}

bool PanelController::hasItem() const {
    return item_ || notifier_;
}

bool PanelController::overBus() const {
    return notifierWatch_ && notifierWatch_->runs();
}

bool PanelController::trayAvailable() const {
    return overBus() || desktop_.trayAvailable();
}

bool PanelController::itemFitsTray() const {
    return bool(notifier_) == overBus();
}

void PanelController::itemClicked(std::optional<QPoint> at) {
    // Trays that keep their icons' places to themselves: the pointer shows where it was.
    clickedAt_ = at ? *at : desktop_.pointer();
    if (actions.clickItem) actions.clickItem();
}

void PanelController::addNotifier() {
    notifier_ = new StatusNotifier(*desktop_.notifierBus, this);
    notifier_->setToolTip(model_.glanceTip());
    itemMark_ = QColor();
    itemMarkedAt_ = QRect();
    paintItemMark();
    connect(notifier_, &StatusNotifier::activated, this,
            [this](std::optional<QPoint> at) { itemClicked(at); });
    // The tray draws no menu of its own: the item's menu shows where the click was.
    connect(notifier_, &StatusNotifier::menuRequested, this, [this](std::optional<QPoint> at) {
        if (at) clickedAt_ = *at;
        if (actions.menuAt) actions.menuAt(at);
    });
}

void PanelController::addItem() {
    if (overBus()) {
        addNotifier();
        return;
    }
    // The menu is given before the icon shows: a tray that hosts it over D-Bus (a StatusNotifier
    // item) reads it once, when the icon comes. The island closes as it shows.
    if (!itemMenu_) {
        itemMenu_.reset(makeMenu());
        connect(itemMenu_.get(), &QMenu::aboutToShow, this, [this] {
            if (actions.close) actions.close();
        });
    }
    itemMark_ = itemMarkColor(std::nullopt);
    itemMarkedAt_ = QRect();
    item_ = new QSystemTrayIcon(markIcon(itemMark_), this);
    item_->setToolTip(model_.glanceTip());
    item_->setContextMenu(itemMenu_.get());
    connect(item_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { itemActivated(reason); });
    item_->show();
    // A new icon has no place yet: the island waits at the notch meanwhile.
    followItem();
}

void PanelController::paintItemMark() {
    if (notifier_) {
        // The tray's colour can't be read: the desktop's scheme says it, else the outlined mark.
        const std::optional<QColor> color = notifierMarkColor(theme_->scheme());
        const QColor mark = color.value_or(QColor(Qt::transparent));
        if (mark == itemMark_) return;
        itemMark_ = mark;
        notifier_->setIcon(notifierMarks(color));
        return;
    }
    if (!item_) return;
    const QRect icon = item_->geometry();
    if (!Placement::isPlaced(icon) || icon == itemMarkedAt_) return;
    itemMarkedAt_ = icon;
    // The tray's own pixels: a corner of the icon's place, which the mark leaves free.
    const QColor mark =
        itemMarkColor(desktop_.colorAt ? desktop_.colorAt(icon.topLeft()) : std::nullopt);
    if (mark == itemMark_) return;
    itemMark_ = mark;
    item_->setIcon(markIcon(mark));
}

QColor PanelController::itemMarkColor(const std::optional<QColor>& background) const {
    return trayMarkColor(desktop_.trayForeground ? desktop_.trayForeground() : std::nullopt,
                         background, QGuiApplication::palette().color(QPalette::Window));
}

void PanelController::removeItem() {
    delete item_.data();
    delete notifier_.data();
    clickedAt_.reset();
}

void PanelController::itemActivated(int reason) {
    // A right click shows the icon's own menu (the toolkit pops it up, or the tray does).
    if (reason == QSystemTrayIcon::Context) {
        clickedAt_ = desktop_.pointer();
        return;
    }
    itemClicked(std::nullopt);
}

}  // namespace brindlecap
