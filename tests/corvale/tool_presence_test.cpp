/*
 * Tests how a tool is judged present. It is found when its command is an executable file in one of
 * the given folders. It has traces when only its data folder exists, and it is missing otherwise.
 * It also tests that the agent's own environment variable moves the data folder, and that deleting
 * an absent vault key does not throw.
 */
#include "corvale/tool_presence.h"

#include <gtest/gtest.h>

#include "corvale/key_vault.h"
#include "kit/fake_tools.h"
#include "kit/temp_dir.h"

using namespace corvale;
namespace fs = std::filesystem;

TEST(ToolPresence, CommandThenDataFolder) {
    testkit::FakeHome home;
    testkit::TempDir tools;
    // Makes a file that only its owner may read, write and run, so it counts as a command.
    const auto executable = [&](const fs::path& relative) {
        const auto file = tools.file(relative, "#!/bin/sh\n");
        fs::permissions(file, fs::perms::owner_all);
        return file;
    };
    executable("bin/claude");
    tools.file("plain/claude", "#!/bin/sh\n");  // not executable
    tools.folder("dirs/claude");                 // a folder of that name
    executable("later/codex");
    const std::string bin = (tools / "bin").string();
    const std::string plain = (tools / "plain").string();
    const std::string dirs = (tools / "dirs").string();
    const std::string later = (tools / "later").string();

    EXPECT_EQ(command(Tool::claude), "claude");
    EXPECT_EQ(command(Tool::codex), "codex");
    EXPECT_EQ(presence(Tool::claude, home.path(), {bin}), ToolPresence::found);
    EXPECT_EQ(presence(Tool::claude, home.path(), {plain, dirs}), ToolPresence::missing);
    // Folders are searched in turn, so codex in the third folder is still found.
    EXPECT_EQ(presence(Tool::codex, home.path(), {plain, dirs, later}), ToolPresence::found);
    EXPECT_EQ(presence(Tool::codex, home.path(), {bin}), ToolPresence::missing);

    // A plain file in the data folder's place counts as nothing.
    home.file(".codex", "a file, not the folder");
    EXPECT_EQ(presence(Tool::codex, home.path(), {bin}), ToolPresence::missing);
    home.folder(".claude/projects");
    EXPECT_EQ(presence(Tool::claude, home.path(), {plain}), ToolPresence::traces);
    // A command found wins over traces.
    EXPECT_EQ(presence(Tool::claude, home.path(), {bin}), ToolPresence::found);

    testkit::FakeHome linked;
    // Links are followed. The codex link reaches an existing folder, but the claude link points at
    // nothing.
    linked.link(".codex", home / ".claude");
    linked.link(".claude", home / "nowhere");
    EXPECT_EQ(presence(Tool::codex, linked.path(), {}), ToolPresence::traces);
    EXPECT_EQ(presence(Tool::claude, linked.path(), {}), ToolPresence::missing);

    // The folder the agent's own variable names, as the logs are read from.
    testkit::TempDir elsewhere;
    elsewhere.folder("altclaude");
    // The variable's folder is used instead of the home's: an existing folder gives traces, and a
    // missing one gives missing even though the home's .codex link leads to a folder.
    EXPECT_EQ(presence(Tool::claude, linked.path(), {},
                       {{"CLAUDE_CONFIG_DIR", (elsewhere / "altclaude").string()}}),
              ToolPresence::traces);
    EXPECT_EQ(presence(Tool::codex, linked.path(), {},
                       {{"CODEX_HOME", (elsewhere / "altcodex").string()}}),
              ToolPresence::missing);
}

TEST(ToolPresence, UsesTheProgramsSearchPath) {
    testkit::FakeHome home;
    testkit::FakeTools fakes;
    fakes.fallback("codex", "");
    // With no folders given, the command is looked up on the program's own search path, where the
    // fake codex is.
    EXPECT_EQ(presence(Tool::codex, home.path()), ToolPresence::found);
}

TEST(KeyVault, DeletingAKeyThatIsNotThereDoesNothing) {
    // Neither an identifier that no key has nor a malformed one throws.
    EXPECT_NO_THROW(KeyVault::deleteKey("0F8FAD5B-D9CB-469F-A165-70867728950E"));
    EXPECT_NO_THROW(KeyVault::deleteKey("not a uuid"));
}
