#include "shell/panel_controller.h"

#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>

#include "look/announcer.h"
#include "look/brand.h"
#include "look/desktop_services.h"
#include "model/clock.h"
#include "shell/island_geometry.h"
#include "shell/island_view.h"
#include "shell/panel.h"
#include "shell/x11/tray_watch.h"
#include "shell/x11/x11_window.h"

namespace brindlecap {

namespace {

constexpr int itemFollowMs = 100;
constexpr int itemFollowTimes = 15;  // a tray that has not placed the icon by then never tells

QIcon markIcon() {
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap = QPixmap::fromImage(Brand::mark(16, Qt::white, ratio));
        pixmap.setDevicePixelRatio(ratio);
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

PanelDesktop PanelDesktop::system() {
    PanelDesktop desktop;
    desktop.screens = [] {
        std::vector<Placement::Screen> screens;
        QScreen* primary = QGuiApplication::primaryScreen();
        if (primary) screens.push_back({primary->geometry(), primary->availableGeometry()});
        for (QScreen* screen : QGuiApplication::screens())
            if (screen != primary)
                screens.push_back({screen->geometry(), screen->availableGeometry()});
        return screens;
    };
    desktop.trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    desktop.compositor = [] { return X11::hasCompositor(); };
    desktop.pointer = [] { return QCursor::pos(); };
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
    layout();
    followItem();
}

void PanelController::followItem() {
    itemFollows_ = itemFollowTimes;
    itemFollow_->start();
}

bool PanelController::isItemPending() const {
    if (!itemFollow_->isActive() || !item_) return false;
    const QRect icon = item_->geometry();
    return !icon.isValid() || icon.isEmpty();
}

std::optional<QRect> PanelController::itemRect(
    const std::vector<Placement::Screen>& screens) const {
    if (item_) {
        const QRect icon = item_->geometry();
        if (icon.isValid() && !icon.isEmpty()) return icon;
    }
    if (clickedAt_) return Placement::itemAtPointer(*clickedAt_, screens);
    return std::nullopt;
}

void PanelController::layout() {
    Placement::Input input;
    input.screens = desktop_.screens();
    if (input.screens.empty()) return;
    input.place = model_.place();
    input.trayAvailable = desktop_.trayAvailable();
    // The item comes first, so that the island waits at the notch while it finds its place.
    if (Placement::wantsItem(input.place, input.trayAvailable) && !item_) addItem();
    input.isOpen = model_.isOpen();
    input.hasSignal = model_.signal().has_value();
    input.sinceClose = uptime() - closedAt;
    input.fromItem = fromItem;
    input.item = itemRect(input.screens);
    input.itemPending = isItemPending();
    input.glanceSide = IslandMetrics::side(model_.glance());
    const auto result = Placement::layout(input);
    if (!result) return;

    if (!result->wantsItem && item_) removeItem();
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

void PanelController::addItem() {
    // No context menu of the tray's own: a right click goes to the host, which closes the island
    // before it shows the menu.
    item_ = new QSystemTrayIcon(markIcon(), this);
    item_->setToolTip(model_.glanceTip());
    connect(item_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { itemActivated(reason); });
    item_->show();
}

void PanelController::removeItem() {
    delete item_.data();
    clickedAt_.reset();
}

void PanelController::itemActivated(int reason) {
    // Trays that keep their icons' places to themselves: the pointer shows where it was.
    clickedAt_ = desktop_.pointer();
    const auto& action = reason == QSystemTrayIcon::Context ? actions.menu : actions.clickItem;
    if (action) action();
}

}  // namespace brindlecap
