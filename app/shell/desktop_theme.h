#pragma once

#include <QColor>
#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <optional>

namespace brindlecap {

// Whether the desktop's colours are light or dark, as its settings say.
enum class ColorScheme { unknown, light, dark };

// What the desktop says of its colours, each where it says anything.
struct ThemeHints {
    // The desktop portal's org.freedesktop.appearance color-scheme: 1 dark, 2 light, 0 no wish.
    std::optional<unsigned> portal;
    QString gtkThemeVariable;  // GTK_THEME, e.g. "Adwaita:dark"
    QString xsettingsTheme;    // the X settings daemon's Net/ThemeName (Xfce, MATE, Cinnamon)
    QString gtkSettings;       // the text of GTK's settings.ini (version 4, else 3)
    // The window colour of a palette the desktop gives Qt programs; none with Qt's own.
    std::optional<QColor> palette;
};

// The first that tells, in this order: the portal, GTK_THEME, the X settings' theme, GTK's
// settings (gtk-application-prefer-dark-theme, then gtk-theme-name), the desktop's palette for Qt.
// A theme is dark when its name or variant says "dark".
ColorScheme colorScheme(const ThemeHints& hints);

// The desktop's colour scheme, followed: read from the files, the environment and the X settings
// at construction, and from the desktop portal on `bus` when it answers and whenever it changes
// there.
class DesktopTheme : public QObject {
    Q_OBJECT

public:
    explicit DesktopTheme(const QDBusConnection& bus, QObject* parent = nullptr);

    ColorScheme scheme() const { return scheme_; }

Q_SIGNALS:
    void changed();

private Q_SLOTS:
    void portalChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void setPortal(const QVariant& value);

    ThemeHints hints_;
    ColorScheme scheme_ = ColorScheme::unknown;  // what hints_ tell, kept as they change
};

}  // namespace brindlecap
