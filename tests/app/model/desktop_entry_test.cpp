/*
 * Tests DesktopEntry, which turns a program path into the text of a desktop entry. exec quotes and
 * escapes the path for the Exec key, text fills a template with that line, and startsProgram
 * decides whether an entry leaves the program enabled. programOf reads each generated entry back
 * through GLib's key-file and shell-word parsers, so the quoting is checked the way a desktop
 * would read it.
 */
#include "model/desktop_entry.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>

using namespace brindlecap;

namespace {

// The program an entry starts, as GLib reads it: the key file's string escapes first, then the
// Exec line's quoting, then "%%" as "%".
std::optional<std::string> programOf(const std::string& entry) {
    // Gives nothing when the text is not a key file, has no Exec key, fails shell parsing, or
    // splits into anything other than one word. A path wrongly split at a space therefore fails
    // the comparison.
    GKeyFile* file = g_key_file_new();
    std::optional<std::string> program;
    if (g_key_file_load_from_data(file, entry.data(), entry.size(), G_KEY_FILE_NONE, nullptr)) {
        gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
        gchar** argv = nullptr;
        gint argc = 0;
        if (exec && g_shell_parse_argv(exec, &argc, &argv, nullptr) && argc == 1) {
            std::string arg = argv[0];
            // Removes one '%' from each "%%" pair. The search resumes one past the kept '%', so
            // "%%%%" becomes "%%".
            for (auto at = arg.find("%%"); at != std::string::npos; at = arg.find("%%", at + 1))
                arg.erase(at, 1);
            program = arg;
        }
        // argv stays null when shell parsing failed, and g_strfreev accepts null.
        g_strfreev(argv);
        g_free(exec);
    }
    g_key_file_free(file);
    return program;
}

}  // namespace

TEST(DesktopEntry, ExecQuotesAndEscapesThePath) {
    struct Case {
        const char* path;
        const char* exec;
    };
    // Plain paths go bare, and a space forces double quotes. Inside quotes, '"', '$', '\' and '`'
    // get a backslash, and that backslash is doubled once more for the key file, so '"' becomes
    // \\". Every '%' is doubled whether quoted or not, and a newline becomes the key-file escape
    // \n.
    const Case table[] = {
        {"/home/ana/.local/bin/brindlecap", "/home/ana/.local/bin/brindlecap"},
        {"/home/ana/My Apps/brindlecap", R"("/home/ana/My Apps/brindlecap")"},
        {R"(/tmp/a"b)", R"("/tmp/a\\"b")"},
        {"/tmp/$HOME", R"("/tmp/\\$HOME")"},
        {R"(/tmp/a\b)", R"("/tmp/a\\\\b")"},
        {"/tmp/`id`", R"("/tmp/\\`id\\`")"},
        {"/tmp/it's", R"("/tmp/it's")"},
        {"/tmp/100%", "/tmp/100%%"},
        {"/tmp/50% off", R"("/tmp/50%% off")"},
        {"/tmp/a\nb", R"("/tmp/a\nb")"},
        {"/tmp/~x;(y)|z&*?#<>", R"("/tmp/~x;(y)|z&*?#<>")"},
        {"/tmp/Ünïcødé", "/tmp/Ünïcødé"},
    };
    for (const auto& [path, exec] : table) {
        EXPECT_EQ(DesktopEntry::exec(path), exec) << path;
        EXPECT_EQ(programOf(DesktopEntry::text(path)), std::string(path)) << "read back: " << path;
    }
}

TEST(DesktopEntry, TextIsTheTemplateWithItsExecLine) {
    // The template's placeholders are marked with '@'. The check below shows that every one of
    // them was replaced.
    const std::string entry = DesktopEntry::text("/opt/brindlecap/brindlecap");
    EXPECT_TRUE(entry.starts_with("[Desktop Entry]\n"));
    EXPECT_NE(entry.find("\nType=Application\n"), std::string::npos);
    EXPECT_NE(entry.find("\nName=Brindlecap\n"), std::string::npos);
    EXPECT_NE(entry.find("\nExec=/opt/brindlecap/brindlecap\n"), std::string::npos);
    EXPECT_EQ(entry.find('@'), std::string::npos) << "no placeholder left";
    EXPECT_TRUE(DesktopEntry::startsProgram(entry));
}

TEST(DesktopEntry, StartsProgramUnlessSwitchedOff) {
    struct Case {
        const char* entry;
        bool starts;
    };
    // Only Hidden=true or X-GNOME-Autostart-enabled=false in the [Desktop Entry] group switches
    // the program off. Spaces around '=' and CRLF line ends are accepted. Comments, other groups
    // and localized keys are ignored, and empty text counts as enabled.
    const Case table[] = {
        {"[Desktop Entry]\nExec=x\n", true},
        {"[Desktop Entry]\nHidden=true\n", false},
        {"[Desktop Entry]\nHidden = true\n", false},
        {"[Desktop Entry]\nHidden=false\n", true},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", false},
        {"[Desktop Entry]\r\nX-GNOME-Autostart-enabled=false\r\n", false},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled=true\n", true},
        {"[Desktop Entry]\n#Hidden=true\n", true},
        {"[Desktop Action quiet]\nHidden=true\n[Desktop Entry]\nExec=x\n", true},
        {"[Desktop Entry]\nExec=x\n[Desktop Action quiet]\nHidden=true\n", true},
        {"[Desktop Entry]\nHidden[de]=true\n", true},
        {"", true},
    };
    for (const auto& [entry, starts] : table)
        EXPECT_EQ(DesktopEntry::startsProgram(entry), starts) << entry;
}
