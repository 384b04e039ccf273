/*
 * Checks how a colour scheme is picked from the desktop's theme hints, and how one string setting
 * is read from the X settings daemon's raw data. The first test gives colorScheme ThemeHints with
 * one or more sources filled in and expects the highest-ranked source that gives an answer to
 * decide. The cases rank the portal first, then the GTK theme variable, the X settings theme,
 * GTK's settings text, and the palette last. The second test builds the daemon's data by hand in
 * both byte orders and asks X11::xsettingsString for present, absent, non-string and cut-short
 * entries.
 */
#include "shell/desktop_theme.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include "shell/x11/xsettings.h"

namespace brindlecap {
namespace {

// Each case fills lower-ranked sources so that they disagree with the expected answer, which makes
// a wrong precedence show. Portal 2 outranks GTK's prefer-dark=1 and gives light. Portal 0 falls
// through to GTK's text, where the section header and the spaces around '=' are accepted and
// Arc-Dark gives dark.
TEST(DesktopTheme, TheFirstHintThatSpeaksDecides) {
    struct Case {
        const char* name;
        ThemeHints hints;
        ColorScheme scheme;
    };
    const auto gtk = [](const char* text) {
        ThemeHints hints;
        hints.gtkSettings = QString::fromUtf8(text);
        return hints;
    };
    ThemeHints portalOverGtk = gtk("gtk-application-prefer-dark-theme=1");
    portalOverGtk.portal = 2;
    ThemeHints noWish = gtk("[Settings]\n gtk-theme-name = Arc-Dark \n");
    noWish.portal = 0;
    ThemeHints variable;
    variable.gtkThemeVariable = QStringLiteral("Adwaita:dark");
    variable.xsettingsTheme = QStringLiteral("Greybird");
    ThemeHints xsettings = gtk("gtk-theme-name=Adwaita-dark");
    xsettings.xsettingsTheme = QStringLiteral("Greybird");
    // A palette colour of 30, 30, 30 with nothing else set still gives dark, so the palette is
    // consulted when every other hint is empty.
    ThemeHints palette;
    palette.palette = QColor(30, 30, 30);
    const Case cases[] = {
        {"nothing", {}, ColorScheme::unknown},
        {"the portal wins", portalOverGtk, ColorScheme::light},
        {"the portal has no wish", noWish, ColorScheme::dark},
        {"GTK_THEME", variable, ColorScheme::dark},
        {"the X settings' theme over GTK's file", xsettings, ColorScheme::light},
        {"dark preferred", gtk("gtk-application-prefer-dark-theme=true"), ColorScheme::dark},
        {"not preferred, a light theme",
         gtk("gtk-application-prefer-dark-theme=0\ngtk-theme-name=Adwaita"), ColorScheme::light},
        {"a dark palette", palette, ColorScheme::dark},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(colorScheme(c.hints), c.scheme);
    }
}

// The X settings daemon's data, as the specification lays it out, in either byte order.
QByteArray xsettingsData(bool msbFirst) {
    QByteArray data;
    // A number of the type's width in the data's byte order.
    const auto number = [&](auto value) {
        char bytes[sizeof(value)];
        if (msbFirst)
            qToBigEndian(value, bytes);
        else
            qToLittleEndian(value, bytes);
        data.append(bytes, sizeof(value));
    };
    // sizeof(value) follows the argument's type, so card32 writes 4 bytes and card16 writes 2,
    // each in the order the header byte announces.
    const auto card32 = [&](quint32 value) { number(value); };
    const auto card16 = [&](quint16 value) { number(value); };
    // Pads each name or value with zeros to a multiple of 4. Net/Color's 9 bytes get (4 - 9 % 4) %
    // 4 = 3, while Xft/Antialiasing's 16 get none because the outer % 4 turns 4 into 0.
    const auto text = [&](const QByteArray& value) {
        data.append(value);
        data.append(QByteArray((4 - value.size() % 4) % 4, '\0'));
    };
    // The header is the byte-order byte (1 when the most significant byte comes first), three
    // padding bytes, the serial, and then the count of settings that follow, here 3.
    data.append(char(msbFirst ? 1 : 0)).append(3, '\0');
    card32(7);                             // serial
    card32(3);                             // settings
    data.append(char(0)).append(char(0));  // an integer
    // Each setting is a type, a pad byte, the name's length, the padded name and a last-change
    // serial, then its value: a card32 for the integer, 8 bytes for the colour, or a length and
    // padded bytes for the string.
    card16(16);
    text("Xft/Antialiasing");
    card32(0);
    card32(1);
    data.append(char(2)).append(char(0));  // a colour
    card16(9);
    text("Net/Color");
    card32(0);
    data.append(8, '\x7f');
    data.append(char(1)).append(char(0));  // a string
    card16(13);
    text("Net/ThemeName");
    card32(0);
    card32(12);
    text("Adwaita-dark");
    return data;
}

// In each byte order the theme name is found, while an absent name and an integer setting both
// give nullopt. Every prefix shorter than the whole data must also give nullopt, so a cut
// anywhere, even inside the last string, has to be caught.
TEST(DesktopTheme, XSettingsStringsInEitherByteOrderAndNothingPastTheEnd) {
    for (const bool msbFirst : {false, true}) {
        const QByteArray data = xsettingsData(msbFirst);
        EXPECT_EQ(X11::xsettingsString(data, "Net/ThemeName"), QStringLiteral("Adwaita-dark"));
        EXPECT_EQ(X11::xsettingsString(data, "Net/IconThemeName"), std::nullopt);
        EXPECT_EQ(X11::xsettingsString(data, "Xft/Antialiasing"), std::nullopt) << "not a string";
        // Cut anywhere before the string's end: nothing, and nothing read past the end.
        for (qsizetype size = 0; size < data.size(); ++size)
            EXPECT_EQ(X11::xsettingsString(data.left(size), "Net/ThemeName"), std::nullopt) << size;
    }
    // A string claiming more bytes than there are.
    QByteArray data = xsettingsData(false);
    // Overwrites the low byte of the string's little-endian length, which sits 16 bytes from the
    // end just before the 12-byte value. The length becomes 255 while only 12 bytes remain.
    data[data.size() - 16] = char(0xff);
    EXPECT_EQ(X11::xsettingsString(data, "Net/ThemeName"), std::nullopt);
}

}  // namespace
}  // namespace brindlecap
