/*
 * Publishes the application's status item on a D-Bus connection and follows whether a
 * StatusNotifierWatcher is there. StatusNotifier owns a StatusNotifierAdaptor that exports the
 * item's properties and turns the host's Activate, SecondaryActivate and ContextMenu calls into
 * the activated and menuRequested signals. The pixmap and tooltip structures travel through the
 * streaming operators that the constructor registers. setIcon and setToolTip store what the
 * adaptor reads back, then emit NewIcon or NewToolTip so hosts read it again. NotifierWatch
 * follows the watcher's name owner on its own.
 */
#include "shell/dbus/status_notifier.h"

#include <unistd.h>

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QtEndian>
#include <atomic>

namespace brindlecap {

namespace {

// Used both as the watcher's bus name and as its interface name in the registration call.
const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString itemPath = QStringLiteral("/StatusNotifierItem");

}  // namespace

// One icon image of the specification: width, height and ARGB32 pixels in network byte order.
struct NotifierPixmap {
    int width = 0;
    int height = 0;
    QByteArray pixels;

    static NotifierPixmap from(const QImage& image) {
        // After the conversion every scanline holds 32-bit pixels, so each pixel can be read as
        // one quint32. A 16 by 16 icon gives 16 × 16 × 4 = 1024 bytes.
        const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
        NotifierPixmap pixmap{argb.width(), argb.height(), {}};
        pixmap.pixels.resize(qsizetype(argb.width()) * argb.height() * 4);
        auto* out = reinterpret_cast<quint32*>(pixmap.pixels.data());
        for (int y = 0; y < argb.height(); ++y) {
            const auto* line = reinterpret_cast<const quint32*>(argb.constScanLine(y));
            // qToBigEndian puts each pixel's alpha byte first, then red, green and blue, whatever
            // the host's byte order.
            for (int x = 0; x < argb.width(); ++x) *out++ = qToBigEndian(line[x]);
        }
        return pixmap;
    }
};
using NotifierPixmaps = QList<NotifierPixmap>;

// The tooltip: an icon name, icon pixmaps, a title and a text.
struct NotifierToolTip {
    QString iconName;
    NotifierPixmaps pixmaps;
    QString title;
    QString text;
};

QDBusArgument& operator<<(QDBusArgument& argument, const NotifierPixmap& pixmap) {
    // One structure of two ints and a byte array, streamed in the order operator>> reads it back.
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.pixels;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, NotifierPixmap& pixmap) {
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.pixels;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const NotifierToolTip& tip) {
    argument.beginStructure();
    // The pixmap list streams as an array of pixmap structures, which works only because the
    // constructor registers NotifierPixmaps with D-Bus.
    argument << tip.iconName << tip.pixmaps << tip.title << tip.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, NotifierToolTip& tip) {
    argument.beginStructure();
    argument >> tip.iconName >> tip.pixmaps >> tip.title >> tip.text;
    argument.endStructure();
    return argument;
}

namespace {

// A place the host gave; (0, 0) is how hosts say they know none.
std::optional<QPoint> place(int x, int y) {
    // A click that truly lands on the screen's top-left pixel is also reported as no place.
    if (x == 0 && y == 0) return std::nullopt;
    return QPoint(x, y);
}

}  // namespace

}  // namespace brindlecap

// These declarations must come before the adaptor's Q_PROPERTY uses of the types and before the
// qDBusRegisterMetaType calls.
Q_DECLARE_METATYPE(brindlecap::NotifierPixmap)
Q_DECLARE_METATYPE(brindlecap::NotifierToolTip)

namespace brindlecap {

// The item's D-Bus face: the properties hosts read and the methods they call.
class StatusNotifierAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(brindlecap::NotifierPixmaps IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ iconName)
    Q_PROPERTY(brindlecap::NotifierPixmaps OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ iconName)
    Q_PROPERTY(brindlecap::NotifierPixmaps AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ iconName)
    Q_PROPERTY(brindlecap::NotifierToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)

public:
    // Its parent is the item, so Qt deletes it with the item. Registering the item with
    // ExportAdaptors exposes this adaptor's properties and slots.
    explicit StatusNotifierAdaptor(StatusNotifier* item)
        : QDBusAbstractAdaptor(item), item_(item) {}

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return QStringLiteral("brindlecap"); }
    QString title() const { return QStringLiteral("Brindlecap"); }
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    // Empty, so the icon reaches hosts only through IconPixmap. The overlay, attention and movie
    // names read this same empty getter.
    QString iconName() const { return {}; }
    NotifierPixmaps iconPixmap() const {
        NotifierPixmaps pixmaps;
        // Each property read converts the images that setIcon stored again.
        for (const QImage& image : item_->icon()) pixmaps.append(NotifierPixmap::from(image));
        return pixmaps;
    }
    NotifierPixmaps noPixmaps() const { return {}; }
    NotifierToolTip toolTip() const {
        return {QString(), {}, QStringLiteral("Brindlecap"), item_->toolTip()};
    }
    bool itemIsMenu() const { return false; }

public Q_SLOTS:
    // Primary and secondary activation emit the same signal, so the two clicks are not told apart.
    void Activate(int x, int y) { Q_EMIT item_->activated(place(x, y)); }
    void SecondaryActivate(int x, int y) { Q_EMIT item_->activated(place(x, y)); }
    void ContextMenu(int x, int y) { Q_EMIT item_->menuRequested(place(x, y)); }
    // Scrolling is accepted and ignored.
    void Scroll(int, const QString&) {}

Q_SIGNALS:
    void NewIcon();
    void NewToolTip();
    void NewTitle();
    void NewStatus(const QString& status);

private:
    StatusNotifier* item_;
};

StatusNotifier::StatusNotifier(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), bus_(bus) {
    qDBusRegisterMetaType<NotifierPixmap>();
    qDBusRegisterMetaType<NotifierPixmaps>();
    qDBusRegisterMetaType<NotifierToolTip>();
    // The process id plus a counter for this process gives each item its own bus name. With pid
    // 4242 the first item is org.kde.StatusNotifierItem-4242-1 and a second one ends in -2.
    static std::atomic<int> made{0};
    service_ = QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(::getpid()).arg(++made);
    adaptor_ = new StatusNotifierAdaptor(this);
    // The object and the name exist before the watcher is told, so a watcher that reads the item
    // at once finds it.
    bus_.registerObject(itemPath, this, QDBusConnection::ExportAdaptors);
    bus_.registerService(service_);
    // A watcher that registers later gets the item registered again through registerWithWatcher.
    watcher_ = new QDBusServiceWatcher(watcherService, bus_,
                                       QDBusServiceWatcher::WatchForRegistration, this);
    connect(watcher_, &QDBusServiceWatcher::serviceRegistered, this,
            &StatusNotifier::registerWithWatcher);
    // Covers a watcher that is already running when the item is made.
    registerWithWatcher();
}

StatusNotifier::~StatusNotifier() {
    // Undoes the constructor's two registrations. The adaptor and the service watcher are children
    // and go with this object.
    bus_.unregisterObject(itemPath);
    bus_.unregisterService(service_);
}

void StatusNotifier::registerWithWatcher() {
    QDBusMessage call = QDBusMessage::createMethodCall(
        watcherService, QStringLiteral("/StatusNotifierWatcher"), watcherService,
        QStringLiteral("RegisterStatusNotifierItem"));
    call << service_;
    // asyncCall does not block, and its reply, success or error, is never looked at.
    bus_.asyncCall(call);
}

void StatusNotifier::setIcon(const QList<QImage>& sizes) {
    icon_ = sizes;
    // Emits even when the images are the same, while setToolTip skips an unchanged text.
    Q_EMIT adaptor_->NewIcon();
}

void StatusNotifier::setToolTip(const QString& text) {
    if (text == toolTip_) return;
    toolTip_ = text;
    Q_EMIT adaptor_->NewToolTip();
}

NotifierWatch::NotifierWatch(const QDBusConnection& bus, QObject* parent) : QObject(parent) {
    // On a disconnected bus nothing is watched and runs() stays false.
    if (!bus.isConnected()) return;
    auto* watcher = new QDBusServiceWatcher(watcherService, bus,
                                            QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) {
                // An empty new owner means the watcher's name was released.
                const bool runs = !owner.isEmpty();
                // Only a real switch between running and not running emits changed.
                if (runs == runs_) return;
                runs_ = runs;
                Q_EMIT changed();
            });
    // The bus itself answers this, never a host.
    runs_ = bus.interface() && bus.interface()->isServiceRegistered(watcherService).value();
}

}  // namespace brindlecap

#include "status_notifier.moc"
