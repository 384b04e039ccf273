// clang-format off
// GIO first: its headers use words that Qt defines as macros.
#include <gio/gio.h>
#include "look/desktop_settings.h"
// clang-format on

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "look/gnome_settings.h"

namespace brindlecap {
namespace {

// The two desktop schemas (plus a key of another type), compiled into a folder of our own that
// GIO consults first; the memory backend keeps every write inside the test.
class DesktopSettingsTest : public testing::Test {
protected:
    // Runs once per suite: writes the schema file into HOME/schemas, compiles it with
    // glib-compile-schemas, and points GSETTINGS_SCHEMA_DIR there so g_settings_new finds these
    // ids; HOME must be set.
    static void SetUpTestSuite() {
        const auto folder = std::filesystem::path(std::getenv("HOME")) / "schemas";
        std::filesystem::create_directories(folder);
        // gtk-theme is a string key, so the not-boolean case below has a real key of the wrong
        // type to reject.
        std::ofstream(folder / "desktop.gschema.xml") << R"(<schemalist>
  <schema id="org.gnome.desktop.interface" path="/org/gnome/desktop/interface/">
    <key name="enable-animations" type="b"><default>true</default></key>
    <key name="gtk-theme" type="s"><default>'Adwaita'</default></key>
  </schema>
  <schema id="org.gnome.desktop.a11y.interface" path="/org/gnome/desktop/a11y/interface/">
    <key name="high-contrast" type="b"><default>false</default></key>
  </schema>
</schemalist>
)";
        const std::string command = "glib-compile-schemas " + folder.string();
        // A nonzero exit from the compiler ends the setup here, before the schema folder is put in
        // the environment.
        ASSERT_EQ(std::system(command.c_str()), 0);
        ::setenv("GSETTINGS_SCHEMA_DIR", folder.c_str(), 1);
    }

    // Clears both override variables after each test so the values set by EnvironmentOverridesWin
    // do not reach later tests.
    void TearDown() override {
        ::unsetenv("BRINDLECAP_REDUCE_MOTION");
        ::unsetenv("BRINDLECAP_INCREASE_CONTRAST");
    }

    // Writes a key as another program would.
    static void write(const char* schema, const char* key, bool value) {
        GSettings* settings = g_settings_new(schema);
        g_settings_set_boolean(settings, key, value);
        // g_settings_sync flushes the write before the object is released, so it reaches any
        // watcher.
        g_settings_sync();
        g_object_unref(settings);
    }

    // Lets GIO deliver its change signals through the event loop.
    static void deliver(const std::function<bool()>& done) {
        // Pumps the Qt event loop up to 1000 times, stopping as soon as done() holds; a change
        // that never arrives makes the next EXPECT fail rather than hang the test.
        for (int i = 0; i < 1000 && !done(); ++i) QCoreApplication::processEvents();
    }
};

// The desktop key is inverted: enable-animations false must turn reduceMotion on, with exactly one
// reduceMotionChanged signal carrying true, and writing true turns it back off.
TEST_F(DesktopSettingsTest, FollowsGnomeAnimationsAndHighContrast) {
    DesktopSettings settings;
    followDesktop(settings);
    EXPECT_FALSE(settings.reduceMotion());
    EXPECT_FALSE(settings.increaseContrast());
    QSignalSpy motion(&settings, &DesktopSettings::reduceMotionChanged);

    write("org.gnome.desktop.interface", "enable-animations", false);
    deliver([&] { return settings.reduceMotion(); });
    EXPECT_TRUE(settings.reduceMotion());
    ASSERT_EQ(motion.count(), 1);
    EXPECT_TRUE(motion.first().first().toBool());

    write("org.gnome.desktop.a11y.interface", "high-contrast", true);
    deliver([&] { return settings.increaseContrast(); });
    EXPECT_TRUE(settings.increaseContrast());

    write("org.gnome.desktop.interface", "enable-animations", true);
    deliver([&] { return !settings.reduceMotion(); });
    EXPECT_FALSE(settings.reduceMotion());
}

// A value written before followDesktop is expected to be read during that call, without pumping
// any events.
TEST_F(DesktopSettingsTest, AStartingValueIsReadAtOnce) {
    write("org.gnome.desktop.interface", "enable-animations", false);
    DesktopSettings settings;
    followDesktop(settings);
    EXPECT_TRUE(settings.reduceMotion());
}

// An override of "1" forces each setting on; after the desktop writes and 50 rounds of event
// delivery both must still read true.
TEST_F(DesktopSettingsTest, EnvironmentOverridesWin) {
    ::setenv("BRINDLECAP_REDUCE_MOTION", "1", 1);
    ::setenv("BRINDLECAP_INCREASE_CONTRAST", "1", 1);
    DesktopSettings settings;
    followDesktop(settings);
    EXPECT_TRUE(settings.reduceMotion());
    EXPECT_TRUE(settings.increaseContrast());
    // The desktop is not followed for an overridden setting.
    write("org.gnome.desktop.interface", "enable-animations", true);
    write("org.gnome.desktop.a11y.interface", "high-contrast", false);
    for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(settings.reduceMotion());
    EXPECT_TRUE(settings.increaseContrast());

    ::setenv("BRINDLECAP_REDUCE_MOTION", "0", 1);
    // A new settings object with the override at "0" is expected to read reduce motion off.
    DesktopSettings off;
    followDesktop(off);
    EXPECT_FALSE(off.reduceMotion());
}

// An unknown schema, an unknown key and a string key are each expected to give an unavailable
// setting whose value reads false, with the callback never run.
TEST_F(DesktopSettingsTest, AMissingSchemaOrKeyIsOffWithoutAborting) {
    int changes = 0;
    GnomeSetting absent(QStringLiteral("org.brindlecap.absent"), QStringLiteral("anything"),
                        [&](bool) { ++changes; });
    EXPECT_FALSE(absent.isAvailable());
    EXPECT_FALSE(absent.value());
    GnomeSetting noKey(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("absent-key"),
                       [&](bool) { ++changes; });
    EXPECT_FALSE(noKey.isAvailable());
    GnomeSetting notBoolean(QStringLiteral("org.gnome.desktop.interface"),
                            QStringLiteral("gtk-theme"), [&](bool) { ++changes; });
    EXPECT_FALSE(notBoolean.isAvailable());
    EXPECT_EQ(changes, 0);
}

// The signal fires only on a real change: false to false is silent, false to true fires, and a
// repeated true is silent, for a total of 1.
TEST_F(DesktopSettingsTest, EqualValuesAreSilent) {
    DesktopSettings settings;
    QSignalSpy contrast(&settings, &DesktopSettings::increaseContrastChanged);
    settings.setIncreaseContrast(false);
    EXPECT_EQ(contrast.count(), 0);
    settings.setIncreaseContrast(true);
    settings.setIncreaseContrast(true);
    EXPECT_EQ(contrast.count(), 1);
}

}  // namespace
}  // namespace brindlecap
