#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <string_view>

namespace brindlecap::X11 {

// The string setting `name` (e.g. "Net/ThemeName") in the X settings daemon's data, the
// _XSETTINGS_SETTINGS property as the XSETTINGS specification lays it out; none when it holds no
// such string or the data are cut short.
std::optional<QString> xsettingsString(const QByteArray& data, std::string_view name);

// The same, read from the daemon that owns the screen's _XSETTINGS_S<screen> selection now; none
// when none runs, or off X11.
std::optional<QString> xsettingsString(std::string_view name);

}  // namespace brindlecap::X11
