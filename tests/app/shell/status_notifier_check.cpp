// Run on a private session bus (dbus-run-session): the status item on a tray that hosts it over
// D-Bus, as a small watcher and host of the test's own see it: the mark's colour from the desktop's
// dark or light theme (the desktop portal, GTK's settings), the panel hanging where Activate(x, y)
// says the click was, and the item's own menu on ContextMenu(x, y).
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>
#include <memory>

#include "island_kit.h"
#include "shell/dbus/status_notifier.h"
#include "shell/panel.h"
#include "shell/panel_controller.h"
#include "shell/panel_opener.h"

namespace brindlecap::testing_look {

// The tray's side: the StatusNotifierWatcher items register with.
class Watcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)

public:
    QStringList items;
    bool hostRegistered() const { return true; }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString& service) { items << service; }
    void RegisterStatusNotifierHost(const QString&) {}
};

// The desktop portal's settings: the appearance's color-scheme.
class Portal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    unsigned scheme = 0;

public Q_SLOTS:
    QDBusVariant Read(const QString& group, const QString& key) {
        if (group != QStringLiteral("org.freedesktop.appearance") ||
            key != QStringLiteral("color-scheme"))
            return {};
        return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme)));
    }
};

namespace {

// The test's own connection: the tray and the portal live there, apart from the application's.
QDBusConnection hostBus() {
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("host"));
}

// A call from the tray to the item, waited for while the application's side answers.
QDBusMessage callItem(const QString& service, const QString& interface, const QString& method,
                      const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, QStringLiteral("/StatusNotifierItem"), interface, method);
    call.setArguments(arguments);
    QDBusPendingCall pending = hostBus().asyncCall(call);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, 5000));
    return pending.reply();
}

// The 16-pixel icon the item gives the tray, as the tray reads it.
QImage trayIcon(const QString& service) {
    const QDBusMessage reply =
        callItem(service, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                 {QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("IconPixmap")});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    const QDBusArgument pixmaps =
        reply.arguments().first().value<QDBusVariant>().variant().value<QDBusArgument>();
    QImage image;
    pixmaps.beginArray();
    while (!pixmaps.atEnd()) {
        int width = 0, height = 0;
        QByteArray bytes;
        pixmaps.beginStructure();
        pixmaps >> width >> height >> bytes;
        pixmaps.endStructure();
        if (width != 16 || height != 16 || bytes.size() != 16 * 16 * 4) continue;
        image = QImage(16, 16, QImage::Format_ARGB32);
        const auto* pixel = reinterpret_cast<const uchar*>(bytes.constData());
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x, pixel += 4)  // A, R, G, B: network byte order
                image.setPixel(x, y, qRgba(pixel[1], pixel[2], pixel[3], pixel[0]));
    }
    pixmaps.endArray();
    return image;
}

// The opaque pixels of the icon: how many are light and how many dark.
struct Ink {
    int light = 0;
    int dark = 0;
};
Ink inkOf(const QImage& image) {
    Ink ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) < 250) continue;
            if (qGray(pixel) > 200) ++ink.light;
            if (qGray(pixel) < 55) ++ink.dark;
        }
    return ink;
}

class NotifierTest : public IslandTest {
protected:
    void SetUp() override {
        IslandTest::SetUp();
        QDBusConnection bus = hostBus();
        ASSERT_TRUE(bus.isConnected()) << "no session bus: run under dbus-run-session";
        bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                           QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties);
        ASSERT_TRUE(bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
        QDir().mkpath(gtkFolder());
        QFile::remove(gtkFolder() + QStringLiteral("/settings.ini"));
    }
    void TearDown() override {
        stop();
        QDBusConnection bus = hostBus();
        bus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
        bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
        IslandTest::TearDown();
    }
    // The application ends; the portal and GTK's settings go.
    void stop() {
        opener.reset();
        controller.reset();
        QDBusConnection bus = hostBus();
        bus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        bus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
        QFile::remove(gtkFolder() + QStringLiteral("/settings.ini"));
    }

    static QString gtkFolder() {
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
               QStringLiteral("/gtk-3.0");
    }
    void gtkSettings(const QByteArray& text) {
        QFile file(gtkFolder() + QStringLiteral("/settings.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    void runPortal(unsigned scheme) {
        portal.scheme = scheme;
        QDBusConnection bus = hostBus();
        bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                           QDBusConnection::ExportAllSlots);
        ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    }

    // The application in the tray: a 1440 x 900 screen with a 24-high panel along its top.
    StatusNotifier& start() {
        model().place.set(AppModel::Place::menuBar);
        PanelDesktop desktop;
        desktop.screens = [] {
            return std::vector<Placement::Screen>{
                {QRect(0, 0, 1440, 900), QRect(0, 24, 1440, 876)}};
        };
        desktop.trayAvailable = [] { return false; };
        desktop.compositor = [] { return false; };
        desktop.pointer = [] { return QPoint(300, 10); };
        desktop.notifierBus = QDBusConnection::sessionBus();
        controller = std::make_unique<PanelController>(model(), desktop);
        opener = std::make_unique<PanelOpener>(*controller);
        settle();
        EXPECT_EQ(controller->item(), nullptr) << "the toolkit's tray icon came instead";
        EXPECT_NE(controller->notifier(), nullptr);
        if (!controller->notifier()) std::abort();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return watcher.items.contains(controller->notifier()->service()); }, 5000))
            << "the item never registered with the watcher";
        return *controller->notifier();
    }

    Watcher watcher;
    Portal portal;
    std::unique_ptr<PanelController> controller;
    std::unique_ptr<PanelOpener> opener;
};

TEST_F(NotifierTest, TheMarkFollowsTheDesktopsDarkOrLightTheme) {
    struct Case {
        const char* name;
        std::optional<unsigned> portal;
        QByteArray gtk;
        bool light;  // the mark's ink is light (on a dark tray)
        bool dark;
    };
    const Case cases[] = {
        {"portal: dark", 1, "[Settings]\ngtk-theme-name=Adwaita\n", true, false},
        {"portal: light", 2, "[Settings]\ngtk-application-prefer-dark-theme=1\n", false, true},
        {"GTK: a dark theme", std::nullopt, "[Settings]\ngtk-theme-name=Adwaita-dark\n", true,
         false},
        {"GTK: dark preferred", 0, "[Settings]\ngtk-application-prefer-dark-theme=true\n", true,
         false},
        {"GTK: a light theme", std::nullopt, "[Settings]\ngtk-theme-name=Adwaita\n", false, true},
        // Nothing said: white with a black outline, seen on either.
        {"nothing said", std::nullopt, "", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.gtk.isEmpty()) gtkSettings(c.gtk);
        if (c.portal) runPortal(*c.portal);
        const QString service = start().service();
        // The portal answers in its own time: the icon follows.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const Ink ink = inkOf(trayIcon(service));
                return (ink.light > 10) == c.light && (ink.dark > 10) == c.dark;
            },
            5000))
            << inkOf(trayIcon(service)).light << " light, " << inkOf(trayIcon(service)).dark
            << " dark";
        stop();
    }
}

TEST_F(NotifierTest, TheItemsClicksHappenWhereTheTraySays) {
    StatusNotifier& item = start();
    const QString service = item.service();
    const QString interface = QStringLiteral("org.kde.StatusNotifierItem");

    // A click at (1000, 10), in the panel along the top: the panel hangs under that panel there.
    callItem(service, interface, QStringLiteral("Activate"), {1000, 10});
    settle();
    ASSERT_TRUE(model().isOpen());
    EXPECT_EQ(controller->panel().geometry(), QRect(1000 - 240, 24 + 4, 480, 800));
    EXPECT_FALSE(controller->anchor().isNotch());

    // The same again closes it.
    callItem(service, interface, QStringLiteral("Activate"), {1000, 10});
    settle();
    EXPECT_FALSE(model().isOpen());

    // A right click on a tray that draws no menus: the item's own menu, below the panel there.
    callItem(service, interface, QStringLiteral("ContextMenu"), {500, 12});
    settle();
    ASSERT_NE(opener->menu(), nullptr);
    EXPECT_TRUE(opener->menu()->isVisible());
    EXPECT_EQ(opener->menu()->actions().size(), 3);
    EXPECT_EQ(opener->menu()->pos(), QPoint(500 - 12, 24 + 6));
    opener->menu()->close();

    // A tray that does not know the place (0, 0): the pointer's.
    harness.clock->advance(std::chrono::seconds(1));  // past the moment a click is the closing one
    callItem(service, interface, QStringLiteral("Activate"), {0, 0});
    settle();
    ASSERT_TRUE(model().isOpen());
    EXPECT_EQ(controller->panel().geometry().topLeft(), QPoint(300 - 240, 24 + 4));
}

TEST_F(NotifierTest, TheTooltipIsTheGlance) {
    StatusNotifier& item = start();
    const QDBusMessage reply = callItem(
        item.service(), QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
        {QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("ToolTip")});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage);
    const QDBusArgument tip =
        reply.arguments().first().value<QDBusVariant>().variant().value<QDBusArgument>();
    QString icon, title, text;
    tip.beginStructure();
    tip >> icon;
    tip.beginArray();  // no pixmaps
    tip.endArray();
    tip >> title >> text;
    tip.endStructure();
    EXPECT_EQ(title, QStringLiteral("Brindlecap"));
    EXPECT_EQ(text, model().glanceTip());
}

}  // namespace
}  // namespace brindlecap::testing_look

#include "status_notifier_check.moc"
