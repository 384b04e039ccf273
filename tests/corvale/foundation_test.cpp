/*
 * Tests the low-level helpers: lossy UTF-8 decoding, byte-limited prefixes and trimming, path
 * containment, real-path resolution, the data folder taken from XDG_DATA_HOME, atomic file writes,
 * and following and writing through symbolic links. Each file test works inside its own TempDir.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>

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
    // r is the sequence the decoder puts in place of each bad part of the input.
    const std::string r = "\xEF\xBF\xBD";
    // Valid input passes through unchanged. A valid start cut short gives one replacement, while
    // each byte that can't begin or continue a valid sequence gives its own, hence three, two and
    // four replacements in the last bad cases.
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
    // Printing c.in names the failing case.
    for (const auto& c : cases) EXPECT_EQ(decodeUtf8Lossy(c.in), c.out) << c.in;
}

TEST(Utf8, PrefixAndTrim) {
    // utf8Prefix keeps at most the given number of bytes without splitting a character. The
    // two-byte character needs four bytes in all, so a limit of 3 gives "ab". A lone four-byte
    // character cut to 3 gives an empty string.
    EXPECT_EQ(utf8Prefix("ab\xC3\xA9z", 3), "ab");
    EXPECT_EQ(utf8Prefix("ab\xC3\xA9z", 4), "ab\xC3\xA9");
    EXPECT_EQ(utf8Prefix("\xF0\x9F\x98\x80", 3), "");
    EXPECT_EQ(utf8Prefix("short", 100), "short");
    EXPECT_EQ(trimWhitespace(" \t\n x y \r\n"), "x y");
    // Multi-byte sequences at both ends are trimmed as well, not only ASCII whitespace.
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
    // liesInside is strict and compares whole path parts: a folder isn't inside itself, "/a/bc"
    // shares only a string prefix with "/a/b", and "/a/b/" counts as "/a/b" itself.
    for (const auto& c : cases) EXPECT_EQ(liesInside(std::string(c.path), std::string(c.folder)), c.inside) << c.path;
}

TEST(Paths, RealPathResolvesLinksAndFallsBackToTheStandardisedPath) {
    TempDir dir;
    dir.folder("real/inner");
    dir.link("link", dir / "real");
    // An existing path is resolved through its links.
    EXPECT_EQ(realPath(dir / "link/inner"), dir / "real/inner");
    // A path that doesn't exist keeps its link name unresolved and is only standardised: ".." is
    // applied to the text and the trailing slash is dropped.
    EXPECT_EQ(realPath(dir / "link/missing/../x/"), dir / "link/x");
    EXPECT_EQ(standardized("/a//b/./c/../d/"), fs::path("/a/b/d"));
}

TEST(Paths, DataFolders) {
    const std::string saved = ::getenv("XDG_DATA_HOME");
    ::setenv("XDG_DATA_HOME", "/data/home", 1);
    // An absolute XDG_DATA_HOME is used as is; a relative one is ignored in favour of .local/share
    // under the home folder.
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
    // After two writes the folder holds only the target, so no temporary file is left; the missing
    // "sub" folder was created by the first write.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "sub"), fs::directory_iterator()), 1);
    EXPECT_FALSE(writeFileAtomically("/proc/brindlecap/x", "y"));
    EXPECT_EQ(readFile(dir / "missing"), std::nullopt);
    EXPECT_EQ(readFile(dir / "sub"), std::nullopt) << "a folder is not read";
    // The second argument caps how many bytes are read: 2 gives "tw".
    EXPECT_EQ(readFile(target, 2), "tw");
}

namespace {

// Returns the permission bits, 07777 masked, of the path itself without following a link, or 0 if
// lstat fails.
mode_t modeOf(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

std::size_t entries(const fs::path& folder) {
    return std::size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

}  // namespace

TEST(Files, LinkTargetFollowsEachLinkFromItsOwnFolder) {
    TempDir dir;
    dir.file("store/dot/settings.json", "{}");
    // A linked folder holding a relative link: its ".." is the real folder's parent.
    dir.link("home/config", dir / "store/config");
    dir.folder("store/config");
    dir.link("store/config/settings.json", "../dot/settings.json");
    dir.link("chain/a", "b");
    dir.link("chain/b", dir / "home/config/settings.json");
    dir.link("chain/dangling", "../nowhere/x.json");
    dir.link("loop/a", "b");
    dir.link("loop/b", "a");
    struct Case {
        fs::path path;
        std::optional<fs::path> target;
    };
    const Case cases[] = {
        {dir / "store/dot/settings.json", dir / "store/dot/settings.json"},
        {dir / "missing.json", dir / "missing.json"},
        {dir / "home/config/settings.json", dir / "home/config/../dot/settings.json"},
        {dir / "chain/a", dir / "home/config/../dot/settings.json"},
        {dir / "chain/dangling", dir / "chain/../nowhere/x.json"},
        {dir / "loop/a", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // errno is cleared so that only a value set by linkTarget is seen afterwards.
        errno = 0;
        const auto target = linkTarget(c.path);
        const int why = errno;
        // Each link is followed from the folder that holds it. The relative target is joined onto
        // that folder and returned without being simplified. A missing path comes back unchanged,
        // a dangling link gives the path it names, and a loop gives nullopt with ELOOP.
        EXPECT_EQ(target, c.target);
        if (!c.target) {
            EXPECT_EQ(why, ELOOP);
        }
    }
    // The unsimplified path still reads the file, because the kernel takes ".." from the real
    // folder behind home/config.
    EXPECT_EQ(readFile(*linkTarget(dir / "chain/a")), "{}") << "the kernel's reading of \"..\"";
}

TEST(Files, WritesThroughLinksKeepingThemAndTheTargetsMode) {
    TempDir dir;
    const auto target = dir.file("dotfiles/brindlecap/settings.json", "old");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    const auto middle = dir.link("dotfiles/current.json", "brindlecap/settings.json");
    const auto link = dir.link("config/settings.json", "../dotfiles/current.json");

    // The write goes through both links to the final file. The links stay links, the file keeps
    // its 0640 mode, and no temporary file is left in either folder.
    ASSERT_TRUE(writeFileThroughLinks(link, "new"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::is_symlink(middle));
    EXPECT_EQ(fs::read_symlink(link), "../dotfiles/current.json");
    EXPECT_EQ(readFile(target), "new");
    EXPECT_EQ(modeOf(target), 0640u);
    EXPECT_EQ(entries(dir / "config"), 1u) << "no temporary file beside the link";
    EXPECT_EQ(entries(dir / "dotfiles/brindlecap"), 1u) << "nor beside the target";

    // A plain file keeps its mode too; a new one is the user's alone.
    const auto plain = dir.file("plain.json", "x");
    ASSERT_EQ(::chmod(plain.c_str(), 0644), 0);
    ASSERT_TRUE(writeFileThroughLinks(plain, "y"));
    EXPECT_EQ(modeOf(plain), 0644u);
    // A file that doesn't exist yet is created with mode 0600, together with its missing folder.
    ASSERT_TRUE(writeFileThroughLinks(dir / "new/fresh.json", "z"));
    EXPECT_EQ(modeOf(dir / "new/fresh.json"), 0600u);

    // The plain writer still puts its file where the link was.
    ASSERT_TRUE(writeFileAtomically(link, "own"));
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(readFile(target), "new");
}

TEST(Files, ADanglingLinkGetsItsTargetOnlyInAFolderThatExists) {
    TempDir dir;
    dir.folder("dotfiles");
    const auto link = dir.link("config/settings.json", "../dotfiles/settings.json");
    // A dangling link whose target folder exists gets its target file created, and the link itself
    // stays.
    ASSERT_TRUE(writeFileThroughLinks(link, "made"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readFile(dir / "dotfiles/settings.json"), "made");

    // Its folder is gone (an unmounted disk, a moved repository): nothing is made, the link stays.
    const auto away = dir.link("config/away.json", dir / "gone/settings.json");
    errno = 0;
    // When the target's folder is missing, the write fails with ENOENT and creates nothing.
    EXPECT_FALSE(writeFileThroughLinks(away, "x"));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(fs::exists(dir / "gone"));
    EXPECT_TRUE(fs::is_symlink(away));

    const auto loop = dir.link("config/loop.json", "loop.json");
    errno = 0;
    // A link that points at itself fails with ELOOP and is left unchanged.
    EXPECT_FALSE(writeFileThroughLinks(loop, "x"));
    EXPECT_EQ(errno, ELOOP);
    EXPECT_EQ(fs::read_symlink(loop), "loop.json");
}
