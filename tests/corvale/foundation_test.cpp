#include <gtest/gtest.h>
#include <stdlib.h>

#include "corvale/files.h"
#include "corvale/paths.h"
#include "corvale/utf8.h"
#include "kit/temp_dir.h"

using namespace corvale;
using testkit::TempDir;
namespace fs = std::filesystem;

TEST(Utf8, LossyDecoding) {
    struct Case {
        std::string in;
        std::string out;
    };
    const std::string r = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"a\xFF" "b", "a" + r + "b"},
        {"\xC3", r},                                  // truncated at the end
        {"\xE2\x82" "x", r + "x"},                    // one maximal subpart, one replacement
        {"\xED\xA0\x80", r + r + r},                  // surrogate
        {"\xC0\xAF", r + r},                          // overlong
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"\xF4\x90\x80\x80", r + r + r + r},          // above U+10FFFF
    };
    for (const auto& c : cases) EXPECT_EQ(decodeUtf8Lossy(c.in), c.out) << c.in;
}

TEST(Utf8, PrefixAndTrim) {
    EXPECT_EQ(utf8Prefix("ab\xC3\xA9z", 3), "ab");
    EXPECT_EQ(utf8Prefix("ab\xC3\xA9z", 4), "ab\xC3\xA9");
    EXPECT_EQ(utf8Prefix("\xF0\x9F\x98\x80", 3), "");
    EXPECT_EQ(utf8Prefix("short", 100), "short");
    EXPECT_EQ(trimWhitespace(" \t\n x y \r\n"), "x y");
    EXPECT_EQ(trimWhitespace("\xC2\xA0x\xE2\x80\xAF"), "x");
    EXPECT_EQ(trimWhitespace(" \n "), "");
}

TEST(Paths, LiesInside) {
    struct Case {
        const char* path;
        const char* folder;
        bool inside;
    };
    const Case cases[] = {
        {"/a/b/c", "/a/b", true},  {"/a/b", "/a/b", false}, {"/a/bc", "/a/b", false},
        {"/a/b/", "/a/b", false},  {"/x", "/", true},       {"/", "/", false},
    };
    for (const auto& c : cases) EXPECT_EQ(liesInside(std::string(c.path), std::string(c.folder)), c.inside) << c.path;
}

TEST(Paths, RealPathResolvesLinksAndFallsBackToTheStandardisedPath) {
    TempDir dir;
    dir.folder("real/inner");
    dir.link("link", dir / "real");
    EXPECT_EQ(realPath(dir / "link/inner"), dir / "real/inner");
    EXPECT_EQ(realPath(dir / "link/missing/../x/"), dir / "link/x");
    EXPECT_EQ(standardized("/a//b/./c/../d/"), fs::path("/a/b/d"));
}

TEST(Paths, DataFolders) {
    const std::string saved = ::getenv("XDG_DATA_HOME");
    ::setenv("XDG_DATA_HOME", "/data/home", 1);
    EXPECT_EQ(appDataFolder(), fs::path("/data/home/Brindlecap"));
    ::setenv("XDG_DATA_HOME", "relative", 1);
    EXPECT_EQ(appDataFolder(), homeFolder() / ".local/share/Brindlecap");
    ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
}

TEST(Files, AtomicWriteReplacesAndLeavesNoTemporaryFile) {
    TempDir dir;
    const auto target = dir / "sub/file.json";
    ASSERT_TRUE(writeFileAtomically(target, "one"));
    ASSERT_TRUE(writeFileAtomically(target, "two"));
    EXPECT_EQ(readFile(target), "two");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "sub"), fs::directory_iterator()), 1);
    EXPECT_FALSE(writeFileAtomically("/proc/brindlecap/x", "y"));
    EXPECT_EQ(readFile(dir / "missing"), std::nullopt);
    EXPECT_EQ(readFile(dir / "sub"), std::nullopt) << "a folder is not read";
    EXPECT_EQ(readFile(target, 2), "tw");
}
