/*
 * Tests Defaults, a settings store kept as a JSON object in one file. Typed readers answer only
 * when the stored value has the shape they expect, registered fallbacks live only in memory, and
 * changes are written at flush or when the store is destroyed, merged into the file as it is at
 * that moment. Each test writes files into a testkit::TempDir, opens a Defaults on them, and then
 * checks the readers or reads the file back with readJson or corvale::readFile. Broken, too deep,
 * unreadable, linked, dangling and looping files are covered, along with setAside, saveProblem and
 * the save listener.
 */
#include "model/defaults.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <nlohmann/json.hpp>

#include "corvale/files.h"
#include "kit/temp_dir.h"

using namespace brindlecap;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Reads and parses the whole file. value() throws when the read gave nothing, and json::parse
// throws on bad text, so a test using this stops on its error instead of comparing against an
// empty value.
json readJson(const fs::path& file) {
    return json::parse(corvale::readFile(file).value());
}

}  // namespace

// Each key holds one shape of value, and the table says which typed readers must answer for it. A
// date is accepted only as an object whose single "date" key holds a number, so "notDate" (a
// string) and "wideDate" (an extra key) are refused. A list of strings must be strings throughout,
// so "mixed" is refused.
TEST(Defaults, EachReadTellsTheStoredTypesApart) {
    testkit::TempDir dir;
    const auto file = dir.file("settings.json", R"({
        "int": 3, "big": 18446744073709551615, "float": 2.5, "bool": true, "text": "a",
        "list": ["a", "b"], "mixed": ["a", 1], "date": {"date": 1700000000.5},
        "notDate": {"date": "soon"}, "wideDate": {"date": 1, "x": 2}, "object": {"code": 57}
    })");
    const Defaults defaults(file);
    // One flag per typed reader: whether that reader should return a value for the key.
    struct Row {
        const char* key;
        bool integer, boolean, string, strings, date;
    };
    const Row table[] = {
        {"int", true, false, false, false, false},
        {"big", true, false, false, false, false},
        {"float", false, false, false, false, false},
        {"bool", false, true, false, false, false},
        {"text", false, false, true, false, false},
        {"list", false, false, false, true, false},
        {"mixed", false, false, false, false, false},
        {"date", false, false, false, false, true},
        {"notDate", false, false, false, false, false},
        {"wideDate", false, false, false, false, false},
        {"object", false, false, false, false, false},
        {"absent", false, false, false, false, false},
    };
    // SCOPED_TRACE puts the key into any failure message from the checks below.
    for (const Row& row : table) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(defaults.integer(row.key).has_value(), row.integer);
        EXPECT_EQ(defaults.boolean(row.key).has_value(), row.boolean);
        EXPECT_EQ(defaults.string(row.key).has_value(), row.string);
        EXPECT_EQ(defaults.strings(row.key).has_value(), row.strings);
        EXPECT_EQ(defaults.date(row.key).has_value(), row.date);
        // data() is the untyped reader: it answers for every stored key of any type, so only
        // "absent" gives nothing.
        EXPECT_EQ(defaults.data(row.key).has_value(), std::string(row.key) != "absent");
    }
    EXPECT_EQ(defaults.integer("int"), 3);
    // 18446744073709551615 is 2^64 - 1, above the int64 range. The reader returns int64 max rather
    // than the wrapped value -1.
    EXPECT_EQ(defaults.integer("big"), std::numeric_limits<std::int64_t>::max())
        << "clamped, not wrapped";
    EXPECT_EQ(defaults.date("date"), 1700000000.5);
    EXPECT_EQ(defaults.strings("list"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(defaults.data("object"), (json{{"code", 57}}));
}

// Fallbacks from registerDefaults fill in for keys that are missing or hold the wrong type, and
// are never saved to the file.
TEST(Defaults, RegisteredValuesAnswerForAbsentOrMistypedKeysAndAreNeverWritten) {
    testkit::TempDir dir;
    const auto file = dir.file("settings.json", R"({"shown": "yes"})");
    {
        Defaults defaults(file);
        // The stored "shown" is the string "yes". boolean() refuses it, so the registered true
        // answers.
        defaults.registerDefaults({{"shown", true}, {"count", 1}});
        EXPECT_EQ(defaults.boolean("shown"), true)
            << "a string is not a boolean: the fallback answers";
        EXPECT_EQ(defaults.integer("count"), 1);
        // contains() looks only at stored keys. A key known only through registration is not
        // contained.
        EXPECT_FALSE(defaults.contains("count"));
        defaults.setInteger("other", 2);
    }
    // The block ended without flush, so the destructor did the write. The file keeps the
    // hand-written "shown" string, gains "other", and has no "count".
    EXPECT_EQ(readJson(file), (json{{"shown", "yes"}, {"other", 2}}));
}

// The settings file's folders do not exist yet. isWritable is still true, and the first write
// creates them.
TEST(Defaults, ChangesReachTheFileAtomicallyAndSurviveAReload) {
    testkit::TempDir dir;
    const auto file = dir / "config/Brindlecap/settings.json";
    {
        Defaults defaults(file);
        EXPECT_TRUE(defaults.isWritable());
        defaults.setInteger("pace", 2);
        defaults.setBoolean("diskSignals", false);
        defaults.setString("name", "x");
        defaults.setStrings("watch", {"codex"});
        defaults.setDate("lastAlert", 1700000000);
        defaults.setData("hotkey", {{"code", 57}});
        // Setting a key and then removing it before any write leaves nothing of it in the file.
        defaults.setStrings("gone", {});
        defaults.remove("gone");
        // A NaN date is not stored: after the reload, contains("never") is false.
        defaults.setDate("never", std::nan(""));
        defaults.flush();
        // Dates are written in the same {"date": seconds} object form that date() accepts, so they
        // survive the reload below.
        EXPECT_EQ(readJson(file)["lastAlert"], (json{{"date", 1700000000.0}}));
    }
    const Defaults reloaded(file);
    EXPECT_EQ(reloaded.integer("pace"), 2);
    EXPECT_EQ(reloaded.boolean("diskSignals"), false);
    EXPECT_EQ(reloaded.string("name"), "x");
    EXPECT_EQ(reloaded.strings("watch"), std::vector<std::string>{"codex"});
    EXPECT_EQ(reloaded.date("lastAlert"), 1700000000.0);
    EXPECT_EQ(reloaded.data("hotkey"), (json{{"code", 57}}));
    EXPECT_FALSE(reloaded.contains("gone"));
    EXPECT_FALSE(reloaded.contains("never"));
    // Only the settings file is left in its folder: no temporary file stays behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()),
              1);
}

// Four texts that are not a JSON object: a cut-off object, a top-level array, a top-level string,
// and a string holding a byte that is not valid UTF-8. Each is moved aside whole, and the store
// starts with no keys.
TEST(Defaults, AFileThatDoesNotParseIsKeptAsideAndTheStoreStartsEmpty) {
    for (const std::string& broken : {std::string("{\"pace\": 2,"), std::string("[1, 2]"),
                                      std::string("\"x\""), std::string("{\"a\": \"\xff\"}")}) {
        SCOPED_TRACE(broken);
        testkit::TempDir dir;
        const auto file = dir.file("settings.json", broken);
        // An earlier settings.json.bad already exists, so the store must choose the next free
        // name.
        dir.file("settings.json.bad", "an older one");
        {
            Defaults defaults(file);
            EXPECT_FALSE(defaults.integer("pace"));
            // setAside() gives the path the unreadable text was moved to, and nothing when the
            // file loaded.
            ASSERT_TRUE(defaults.setAside());
            EXPECT_EQ(*defaults.setAside(), dir / "settings.json.bad-2")
                << "an earlier one is not overwritten";
            defaults.setInteger("pace", 1);
        }
        // The moved text is byte for byte what was there, the older .bad is untouched, and the new
        // file holds only what was set afterwards.
        EXPECT_EQ(corvale::readFile(dir / "settings.json.bad-2"), broken);
        EXPECT_EQ(corvale::readFile(dir / "settings.json.bad"), "an older one");
        EXPECT_EQ(readJson(file), (json{{"pace", 1}}));
    }
}

// Nesting deeper than Defaults::nestingLimit is refused before parsing, as if the text did not
// parse. "didSetup" sits before the junk and still reads as absent, because the whole file was set
// aside.
TEST(Defaults, AFileNestedTooDeeplyIsKeptAsideQuickly) {
    // 40 KB that would take a gigabyte to hold and a deep stack to write back.
    for (const std::size_t depth : {std::size_t(20'000), std::size_t(300'000)}) {
        SCOPED_TRACE(depth);
        testkit::TempDir dir;
        const std::string text =
            R"({"didSetup":true,"junk":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
        const auto file = dir.file("settings.json", text);
        {
            Defaults defaults(file);
            EXPECT_FALSE(defaults.boolean("didSetup"));
            ASSERT_TRUE(defaults.setAside());
            EXPECT_EQ(corvale::readFile(*defaults.setAside()), text);
            defaults.setInteger("pace", 1);
        }
        // The fresh file is written compactly, with a trailing newline.
        EXPECT_EQ(corvale::readFile(file), "{\"pace\":1}\n");
    }
    // Up to the limit, and brackets inside strings, count as nothing more than they are.
    testkit::TempDir dir;
    // The enclosing object plus limit - 1 arrays make exactly nestingLimit levels, which is still
    // accepted. The brackets and the escaped quote inside the "text" string must not count towards
    // the depth.
    const int limit = Defaults::nestingLimit;
    const auto file = dir.file("settings.json", R"({"text":"[[[[{{{{\"]]","deep":)" +
                                                    std::string(limit - 1, '[') +
                                                    std::string(limit - 1, ']') + "}");
    const Defaults defaults(file);
    EXPECT_FALSE(defaults.setAside());
    EXPECT_EQ(defaults.string("text"), "[[[[{{{{\"]]");
}

// Removing an absent key, or setting a key to the value it already has, is not a change. flush
// then writes nothing, and the hand-made spacing stays.
TEST(Defaults, WritesCompactlyAndOnlyWhatChanges) {
    testkit::TempDir dir;
    const std::string handMade = "{ \"pace\" : 2,\n  \"watch\": [\"codex\"] }\n";
    const auto file = dir.file("settings.json", handMade);
    Defaults defaults(file);
    defaults.remove("keys");  // absent
    defaults.setInteger("pace", 2);
    defaults.setStrings("watch", {"codex"});
    defaults.flush();
    EXPECT_EQ(corvale::readFile(file), handMade) << "nothing changed: nothing written";
    defaults.setBoolean("didSetup", true);
    defaults.flush();
    // Once one key really changes, the whole file is rewritten compactly. Keys come out in
    // nlohmann::json's default sorted order, so "didSetup" comes first.
    EXPECT_EQ(corvale::readFile(file), "{\"didSetup\":true,\"pace\":2,\"watch\":[\"codex\"]}\n");
}

// A write goes into the file as it is then: what was set by hand while the program runs stays,
// and only the keys the program set or removed are its own.
TEST(Defaults, AWriteKeepsWhatWasSetByHandMeanwhile) {
    // The file is rewritten by hand between two flushes. At each write the program's own sets and
    // removes are laid over the file as it is then.
    testkit::TempDir dir;
    const auto file = dir.file("settings.json", R"({"pace":1,"watch":["codex"],"rate":3})");
    Defaults defaults(file);
    defaults.remove("rate");
    defaults.setInteger("pace", 2);
    defaults.flush();
    // By hand: a key the program never writes, a key it set, one it removed, one it never touched.
    dir.file("settings.json", R"({"increaseContrast":true,"pace":3,"rate":4})");
    defaults.setBoolean("didSetup", true);
    defaults.flush();
    // Worked result: "pace" stays 2 (the program's value wins over the hand's 3), "rate" stays
    // removed, "watch" stays gone, and "increaseContrast" and the new "didSetup" are kept.
    EXPECT_EQ(readJson(file), (json{{"didSetup", true}, {"increaseContrast", true}, {"pace", 2}}));

    // Broken by hand: set aside as at the start, and the program's settings written.
    dir.file("settings.json", R"({"increaseContrast": tru)");
    defaults.setInteger("pace", 1);
    defaults.flush();
    EXPECT_EQ(corvale::readFile(dir / "settings.json.bad"), R"({"increaseContrast": tru)");
    EXPECT_EQ(readJson(file)["pace"], 1);

    // Made unreadable: never overwritten, and said.
    fs::remove(file);
    dir.file("settings.json/keep", "x");
    defaults.setInteger("pace", 2);
    defaults.flush();
    EXPECT_EQ(defaults.saveProblem(), (Defaults::SaveProblem{file, EISDIR}));
    EXPECT_EQ(corvale::readFile(file / "keep"), "x");
}

TEST(Defaults, SaysWhyChangesDoNotReachTheFile) {
    testkit::TempDir dir;
    // Its folder cannot be made: a file stands where it would be.
    const auto blocked = dir.file("blocked", "x") / "settings.json";
    EXPECT_EQ(Defaults(blocked).saveProblem(), (Defaults::SaveProblem{blocked, ENOTDIR}));

    // Writes that start failing, then work again.
    const auto file = dir / "config/settings.json";
    Defaults defaults(file);
    EXPECT_FALSE(defaults.saveProblem());
    std::atomic<int> told = 0;
    // The listener is called when the save state changes: once when writes start failing and once
    // when they work again. Repeated failures do not call it.
    defaults.setSaveListener([&] { ++told; });
    // A file named "config" stands where the settings folder must be made, so the next write fails
    // with ENOTDIR.
    dir.file("config", "a file where the folder should be");
    defaults.setInteger("pace", 1);
    defaults.flush();
    EXPECT_EQ(defaults.saveProblem(), (Defaults::SaveProblem{file, ENOTDIR}));
    defaults.setInteger("pace", 2);
    defaults.flush();
    EXPECT_EQ(told, 1) << "told once, not at every failed write";
    fs::remove(dir / "config");
    defaults.setInteger("pace", 2);  // the same value: written again, since the last write failed
    defaults.flush();
    EXPECT_FALSE(defaults.saveProblem());
    // The successful write after the failure is the second change of state, so it is told a second
    // time.
    EXPECT_EQ(told, 2);
    EXPECT_EQ(readJson(file), (json{{"pace", 2}}));
    // Clears the listener before the captured counter goes out of scope.
    defaults.setSaveListener(nullptr);
}

TEST(Defaults, AFileThatCannotBeReadIsNeverOverwritten) {
    testkit::TempDir dir;
    // Not a regular file: it cannot be read (as an unreadable file cannot), so it is left alone.
    const auto file = dir.folder("settings.json");
    dir.file("settings.json/keep", "x");
    {
        Defaults defaults(file);
        EXPECT_FALSE(defaults.isWritable());
        EXPECT_FALSE(defaults.setAside());
        EXPECT_EQ(defaults.saveProblem(), (Defaults::SaveProblem{file, EISDIR}));
        defaults.setInteger("pace", 1);
        // Writes still update the in-memory value even though none reach the disk.
        EXPECT_EQ(defaults.integer("pace"), 1) << "kept in memory";
    }
    EXPECT_TRUE(fs::is_directory(file));
    EXPECT_EQ(corvale::readFile(file / "keep"), "x");
}

// The settings path is a symbolic link. Reads and writes go to its target, and the link itself is
// never replaced by a regular file.
TEST(Defaults, ALinkedFileStaysALinkAndItsTargetTakesTheChanges) {
    testkit::TempDir dir;
    const auto target = dir.file("dotfiles/brindlecap/settings.json", R"({"pace": 2})");
    // Gives the target a known mode, so the check below shows that a write through the link keeps
    // the target's permissions.
    ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
    // The relative target is resolved from the link's folder, config/Brindlecap, two levels up
    // into dotfiles.
    const auto file =
        dir.link("config/Brindlecap/settings.json", "../../dotfiles/brindlecap/settings.json");
    {
        Defaults defaults(file);
        EXPECT_EQ(defaults.integer("pace"), 2);
        EXPECT_FALSE(defaults.saveProblem());
        defaults.setInteger("pace", 3);
    }
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(readJson(target), (json{{"pace", 3}}));
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0644));
    // The link's folder still holds only the link: nothing was written beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()),
              1);

    // A target that does not parse is set aside beside it; the link stays and is written through.
    corvale::writeFileAtomically(target, "{");
    {
        Defaults defaults(file);
        // The unparsed target is set aside in the target's folder, not next to the link.
        EXPECT_EQ(defaults.setAside(), target.parent_path() / "settings.json.bad");
        defaults.setInteger("pace", 1);
    }
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(readJson(target), (json{{"pace", 1}}));
}

TEST(Defaults, ADanglingLinkStartsAfreshAndALoopIsLeftAlone) {
    testkit::TempDir dir;
    dir.folder("dotfiles");
    // The link's target folder exists but the file does not. The first write creates the target
    // through the link.
    const auto file = dir.link("config/settings.json", "../dotfiles/settings.json");
    {
        Defaults defaults(file);
        EXPECT_TRUE(defaults.isWritable());
        EXPECT_FALSE(defaults.saveProblem());
        defaults.setInteger("pace", 1);
    }
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(readJson(dir / "dotfiles/settings.json"), (json{{"pace", 1}}));

    // The target's folder is missing: said, and nothing is made there or put in the link's place.
    const auto away = dir.link("config/away.json", dir / "unmounted/settings.json");
    {
        Defaults defaults(away);
        // The target's folder is missing. The store reports ENOENT and creates neither that folder
        // nor a file in place of the link.
        EXPECT_EQ(defaults.saveProblem(), (Defaults::SaveProblem{away, ENOENT}));
        defaults.setInteger("pace", 1);
    }
    EXPECT_TRUE(fs::is_symlink(away));
    EXPECT_FALSE(fs::exists(dir / "unmounted"));

    // A link that points to itself. Resolving it fails with ELOOP, so the store refuses to write
    // and leaves the link as it is.
    const auto loop = dir.link("config/loop.json", "loop.json");
    {
        Defaults defaults(loop);
        EXPECT_FALSE(defaults.isWritable());
        EXPECT_EQ(defaults.saveProblem(), (Defaults::SaveProblem{loop, ELOOP}));
        defaults.setInteger("pace", 1);
    }
    EXPECT_EQ(fs::read_symlink(loop), "loop.json");
}

TEST(Defaults, InMemoryStoresWriteNothing) {
    // A default-constructed store has no file. Values live only in memory, and flush does nothing.
    Defaults defaults;
    defaults.setInteger("pace", 1);
    defaults.flush();
    EXPECT_EQ(defaults.integer("pace"), 1);
    EXPECT_FALSE(defaults.isWritable());
}

TEST(Defaults, TheStandardFileFollowsXdgConfigHome) {
    // The expected path is the app folder and file name joined onto XDG_CONFIG_HOME as the test
    // environment sets it.
    EXPECT_EQ(Defaults::standardFile(),
              fs::path(std::getenv("XDG_CONFIG_HOME")) / "Brindlecap/settings.json");
}
