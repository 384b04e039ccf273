#pragma once

#include <QDBusConnection>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>
#include <optional>

class QDBusServiceWatcher;

namespace brindlecap {

class StatusNotifierAdaptor;

// The status item for trays that host items over D-Bus, as the StatusNotifierItem specification
// has it: an icon given as pixmaps, a tooltip, and the clicks with where they happened. It offers
// no D-Bus menu, so that every host asks for the item's own menu through ContextMenu(x, y).
// Registers with the bus's StatusNotifierWatcher, again whenever a new one comes. Every call to
// another program is asynchronous: a host may be busy, or be this very process.
class StatusNotifier : public QObject {
    Q_OBJECT

public:
    explicit StatusNotifier(const QDBusConnection& bus, QObject* parent = nullptr);
    ~StatusNotifier() override;

    // The icon in several sizes, the host picks one.
    void setIcon(const QList<QImage>& sizes);
    void setToolTip(const QString& text);

    // What the host reads (the adaptor's properties).
    const QList<QImage>& icon() const { return icon_; }
    const QString& toolTip() const { return toolTip_; }
    // The item's well-known name on the bus.
    const QString& service() const { return service_; }

Q_SIGNALS:
    // A click on the icon (Activate, or SecondaryActivate: a middle click), at a place on the
    // screen; none where the host did not say (0, 0).
    void activated(std::optional<QPoint> at);
    // A right click on the icon (ContextMenu).
    void menuRequested(std::optional<QPoint> at);

private:
    friend class StatusNotifierAdaptor;
    void registerWithWatcher();

    QDBusConnection bus_;
    QString service_;
    QList<QImage> icon_;
    QString toolTip_;
    StatusNotifierAdaptor* adaptor_;
    QDBusServiceWatcher* watcher_;
};

// Whether a StatusNotifierWatcher runs on the bus, followed as one comes and goes.
class NotifierWatch : public QObject {
    Q_OBJECT

public:
    explicit NotifierWatch(const QDBusConnection& bus, QObject* parent = nullptr);
    bool runs() const { return runs_; }

Q_SIGNALS:
    void changed();

private:
    bool runs_ = false;
};

}  // namespace brindlecap
