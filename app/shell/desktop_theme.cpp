/*
 * Decides whether the desktop's colours are light or dark and keeps that answer current.
 * colorScheme ranks the hints collected in ThemeHints. DesktopTheme gathers the environment, X
 * settings, GTK file and Qt palette hints once, then reads the portal's color-scheme
 * asynchronously and listens for its SettingChanged signal. Every portal value goes through
 * setPortal, which works out the scheme again and emits changed only when the value differs.
 */
#include "shell/desktop_theme.h"

#include <QApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QPalette>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStyle>

#include "shell/x11/xsettings.h"

namespace brindlecap {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString portalSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

ColorScheme byName(const QString& theme) {
    // A blank name decides nothing and lets colorScheme try the next source. Any other name is
    // light unless it contains "dark" in any case: "Adwaita:dark" is dark, "Adwaita" light.
    if (theme.trimmed().isEmpty()) return ColorScheme::unknown;
    return theme.contains(QStringLiteral("dark"), Qt::CaseInsensitive) ? ColorScheme::dark
                                                                       : ColorScheme::light;
}

// The value of `key` in a settings.ini's text; empty when it has none.
QString iniValue(const QString& text, const QString& key) {
    // The multiline option lets ^ and $ match at each line, and the lazy capture drops spaces
    // around the value, so "gtk-theme-name = Adwaita " gives "Adwaita". The key is escaped, and
    // only the first matching line counts.
    const QRegularExpression line(
        QStringLiteral("^\\s*%1\\s*=\\s*(.*?)\\s*$").arg(QRegularExpression::escape(key)),
        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(text);
    return match.hasMatch() ? match.captured(1) : QString();
}

QString gtkSettingsText() {
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // GTK 4's file wins over GTK 3's. The first one that opens is used, read up to 64 KiB.
    for (const char* version : {"gtk-4.0", "gtk-3.0"}) {
        QFile file(config + QLatin1Char('/') + QLatin1String(version) +
                   QStringLiteral("/settings.ini"));
        if (file.open(QIODevice::ReadOnly)) return QString::fromUtf8(file.read(64 * 1024));
    }
    return {};
}

std::optional<QColor> desktopPalette() {
    const QStyle* style = QApplication::style();
    const QPalette palette = QGuiApplication::palette();
    // Without a desktop's palette Qt's is the style's own.
    if (!style || palette == style->standardPalette()) return std::nullopt;
    return palette.color(QPalette::Window);
}

}  // namespace

ColorScheme colorScheme(const ThemeHints& hints) {
    // Only 1 and 2 decide here. 0, any other number or no portal value falls through to the other
    // hints.
    if (hints.portal == 1u) return ColorScheme::dark;
    if (hints.portal == 2u) return ColorScheme::light;
    for (const QString& theme : {hints.gtkThemeVariable, hints.xsettingsTheme})
        if (const ColorScheme scheme = byName(theme); scheme != ColorScheme::unknown) return scheme;
    const QString prefersDark =
        iniValue(hints.gtkSettings, QStringLiteral("gtk-application-prefer-dark-theme"));
    // Accepts "1" or "true" in any case. Anything else, or no key, moves on to the theme name.
    if (prefersDark == QStringLiteral("1") ||
        prefersDark.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0)
        return ColorScheme::dark;
    if (const ColorScheme scheme =
            byName(iniValue(hints.gtkSettings, QStringLiteral("gtk-theme-name")));
        scheme != ColorScheme::unknown)
        return scheme;
    // The last resort: a window colour with lightness under 0.5 is dark, so 0.2 gives dark and 0.9
    // light.
    if (hints.palette && hints.palette->isValid())
        return hints.palette->lightnessF() < 0.5 ? ColorScheme::dark : ColorScheme::light;
    return ColorScheme::unknown;
}

DesktopTheme::DesktopTheme(const QDBusConnection& bus, QObject* parent) : QObject(parent) {
    hints_.gtkThemeVariable = qEnvironmentVariable("GTK_THEME");
    hints_.xsettingsTheme = X11::xsettingsString("Net/ThemeName").value_or(QString());
    hints_.gtkSettings = gtkSettingsText();
    hints_.palette = desktopPalette();
    // The scheme comes from the other hints before the portal answers, so scheme() is usable right
    // after construction.
    scheme_ = colorScheme(hints_);
    if (!bus.isConnected()) return;
    // The change signal is subscribed to before Read is sent, so a change that comes while the
    // read is pending is still seen.
    QDBusConnection(bus).connect(portalService, portalPath, portalSettings,
                                 QStringLiteral("SettingChanged"), this,
                                 SLOT(portalChanged(QString, QString, QDBusVariant)));
    QDBusMessage read = QDBusMessage::createMethodCall(portalService, portalPath, portalSettings,
                                                       QStringLiteral("Read"));
    read << appearance << colorSchemeKey;
    auto* answer = new QDBusPendingCallWatcher(bus.asyncCall(read), this);
    connect(answer, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* call) {
                // The watcher serves this one reply and then deletes itself.
                call->deleteLater();
                const QDBusPendingReply<QDBusVariant> reply = *call;
                // An error reply, such as when no portal runs, leaves the other hints in force.
                if (reply.isValid()) setPortal(reply.value().variant());
            });
}

void DesktopTheme::portalChanged(const QString& group, const QString& key,
                                 const QDBusVariant& value) {
    if (group == appearance && key == colorSchemeKey) setPortal(value.variant());
}

void DesktopTheme::setPortal(const QVariant& value) {
    // Read wraps the value in one more variant than SettingChanged does.
    QVariant inner = value;
    // Peels off QDBusVariant layers one at a time until a plain value remains.
    while (inner.canConvert<QDBusVariant>() && inner.userType() == qMetaTypeId<QDBusVariant>())
        inner = inner.value<QDBusVariant>().variant();
    bool number = false;
    const unsigned scheme = inner.toUInt(&number);
    // A value that is not a number clears the portal hint and leaves the choice to the other
    // hints.
    const std::optional<unsigned> portal = number ? std::optional(scheme) : std::nullopt;
    // An equal value does nothing, so a Read reply that matches an earlier SettingChanged emits no
    // second changed.
    if (portal == hints_.portal) return;
    hints_.portal = portal;
    scheme_ = colorScheme(hints_);
    Q_EMIT changed();
}

}  // namespace brindlecap
