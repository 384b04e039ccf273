/*
 * Tests InUse::current, which gathers open-file names from lsof, files found by inode when their
 * path is too long, and the bind mounts and compose folders of running containers. From these it
 * builds a set of folders in use, plus a known flag saying whether that picture can be relied on.
 * lsof::decodeName is tested on its own first, since lsof prints unusual bytes escaped and carets
 * ambiguously. FakeTools replaces docker and lsof per test, OnlyFakes empties the discovered
 * search path so a missing tool can be simulated, and Held keeps descriptors open for the real
 * lsof to see.
 */
#include "corvale/in_use.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "corvale/shell.h"
#include "deep_tree.h"
#include "disk/lsof_names.h"
#include "disk/unnamed_files.h"
#include "kit/fake_tools.h"
#include "kit/temp_dir.h"

using namespace corvale;
namespace fs = std::filesystem;

namespace {

// The exact template docker inspect must receive. It prints each bind mount's source on its own
// line, then the compose working-dir label. The fakes answer only when the arguments match this
// text exactly.
const std::string mountTemplate =
    "{{range .Mounts}}{{if eq .Type \"bind\"}}{{println .Source}}{{end}}{{end}}"
    "{{index .Config.Labels \"com.docker.compose.project.working_dir\"}}";

// Files held open for the fixture's lifetime.
class Held {
public:
    // Each descriptor stays open until the Held object is destroyed, so the files are open while
    // InUse::current runs.
    void open(const fs::path& path) { fds_.push_back(::open(path.c_str(), O_RDONLY | O_CLOEXEC)); }
    ~Held() {
        for (int fd : fds_) ::close(fd);
    }

private:
    std::vector<int> fds_;
};

// Only the fakes on the search path: the real tools are missing.
class OnlyFakes {
public:
    // An empty override leaves only the fakes on the search path. The destructor restores a fixed
    // list of system folders, not whatever was discovered before.
    OnlyFakes() { Shell::overrideDiscoveredPath({}); }
    ~OnlyFakes() { Shell::overrideDiscoveredPath({"/usr/local/bin", "/usr/bin", "/bin", "/usr/sbin", "/sbin"}); }
};

}  // namespace

// decodeName returns every reading of a printed name. Backslash escapes decode one way only, while
// each ^X pair may be a literal caret and letter or a control byte, so each ambiguous pair doubles
// the readings. The first entry is the all-literal reading; the rest are sorted so the comparison
// ignores their order.
TEST(LsofNames, EscapesDecodeAndCaretsGiveEveryReading) {
    using V = std::vector<std::string>;
    const auto readings = [](std::string_view printed) {
        auto all = lsof::decodeName(printed);
        std::sort(all.begin() + 1, all.end());  // the all-literal reading stays first
        return all;
    };
    const std::pair<const char*, V> cases[] = {
        {"/a/\\xc3\\xa9 b", {"/a/\xc3\xa9 b"}},
        {"/t\\tn\\nr\\rb\\bf\\f", {"/t\tn\nr\rb\bf\f"}},
        {"/back\\\\slash\\\\xc3", {"/back\\slash\\xc3"}},
        {"/odd\\q\\x4", {"/odd\\q\\x4"}},
        {"/\\x41\\xC3\\x7f", {"/\\x41\\xC3\x7f"}},  // lsof escapes only 0x7F and up, in lower case
        {"/c^Ax", {"/c^Ax", "/c\x01x"}},
        {"/^[^?", {"/^[^?", "/\x1b^?", "/\x1b\xff", "/^[\xff"}},  // "^?": 0xFF
        {"/^@ ^a x^", {"/^@ ^a x^"}},
        {"/a^Mb^Ic^J^H^L", {"/a^Mb^Ic^J^H^L"}},  // lsof writes these controls with a backslash
        // A literal caret before an escape or another pair.
        {"/a^\\xc3\\xa9", {"/a^\xc3\xa9", "/a\x1cxc3\xa9"}},
        {"/b^^A", {"/b^^A", "/b\x1e" "A", "/b^\x01"}},
        {"/e^\\\\f", {"/e^\\f", "/e\x1c\f"}},
        {"/^^^A", {"/^^^A", "/\x1e\x01", "/\x1e^A", "/^\x1e" "A", "/^^\x01"}},
    };
    for (const auto& [printed, expected] : cases) EXPECT_EQ(readings(printed), expected) << printed;

    // Nine ambiguous pairs would give 2^9 = 512 readings, so only the all-literal and all-control
    // readings come back. Eight pairs still give the full 2^8 = 256.
    const auto many = lsof::decodeName("/^A^A^A^A^A^A^A^A^A");
    EXPECT_EQ(many, (V{"/^A^A^A^A^A^A^A^A^A", std::string("/") + std::string(9, '\x01')}));
    EXPECT_EQ(lsof::decodeName("/^A^A^A^A^A^A^A^A").size(), 256u);
}

// The real lsof, on names it prints escaped.
TEST(InUseCurrent, FindsFilesHeldOpenUnderEscapedNames) {
    testkit::TempDir dir;
    // Each name needs an escape or caret handling in lsof's output. One file inside each folder is
    // opened and held.
    const std::vector<std::string> names{"é", "tab\tx", "back\\slash", "ctl\x01x", "caret^Ax", "nl\nx", "hi\x80x", "plain",
                                         "a^\xc3\xa9", "b^\x01", "e^\\f", "^^\x1e"};
    Held held;
    for (const auto& name : names) held.open(dir.file(fs::path(name) / "open.txt", "x"));
    dir.file("idle/closed.txt", "x");
    dir.link("linked", dir / "é");

    // Both each folder and the open file inside it count as touched, and so does a symlink to a
    // held folder. A folder whose only file is closed does not.
    const InUse inUse = InUse::current();
    ASSERT_TRUE(inUse.known);
    for (const auto& name : names) {
        EXPECT_TRUE(inUse.touches(dir / name)) << name;
        EXPECT_TRUE(inUse.touches(dir / name / "open.txt")) << name;
    }
    EXPECT_TRUE(inUse.touches(dir / "linked"));
    EXPECT_FALSE(inUse.touches(dir / "idle"));
    EXPECT_FALSE(inUse.touches(dir / "idle/closed.txt"));
}

// A file held open under a path longer than the system allows to read: lsof names nothing and
// /proc says the name is too long, so the file is found by its inode below the folders on its
// device.
TEST(InUseCurrent, FindsAFileHeldOpenPastThePathLimit) {
    using namespace std::chrono_literals;
    testkit::TempDir dir;
    // Forty levels of a 255-byte name plus its slash come to 40 × 256 = 10,240 bytes. nest returns
    // a descriptor to the deepest folder so the file can be opened relative to it.
    const int fd = testkit::nest(dir.folder(".cache/deepcache"), 40,
                                 std::string(255, 'd'));  // past 10,000 bytes
    ASSERT_GE(fd, 0);
    // openat works from the deep descriptor, where a single path string of that length could not
    // be opened.
    const int held = ::openat(fd, "held.bin", O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    ::close(fd);
    ASSERT_GE(held, 0);
    dir.file(".cache/other/file", "x");

    const InUse inUse = InUse::current();
    EXPECT_TRUE(inUse.known);
    // The held file marks both deepcache and its parent .cache in use, but not the sibling other.
    EXPECT_TRUE(inUse.touches(dir / ".cache/deepcache"));
    EXPECT_TRUE(inUse.touches(dir / ".cache"));
    EXPECT_FALSE(inUse.touches(dir / ".cache/other"));
    // A look that can't get through a folder can't place the file: the folder counts as in use.
    EXPECT_TRUE(unnamed::holdsAny(dir / ".cache/other", inUse.unnamed, {256, 0, 2s}));
    // A look with different limits reaches the held file inside deepcache.
    EXPECT_TRUE(unnamed::holdsAny(dir / ".cache/deepcache", inUse.unnamed, {10, 1'000'000, 2s}));
    ::close(held);
    // Once the descriptor is closed, a fresh snapshot no longer counts deepcache as in use.
    EXPECT_FALSE(InUse::current().touches(dir / ".cache/deepcache"));
}

TEST(InUseCurrent, RunningContainersAddTheirMountsAndComposeFolders) {
    testkit::TempDir dir;
    testkit::FakeTools fakes;
    dir.folder("real/data");
    dir.link("bound", dir / "real");
    // ps lists two ids and inspect is asked about both in one call. The answer mixes a mount
    // reached through a symlink, a compose folder, a relative line and a blank line.
    fakes.answer("docker", {"ps", "-q"}, "abc\ndef\n");
    fakes.answer("docker", {"inspect", "--format", mountTemplate, "abc", "def"},
                 (dir / "bound/data").string() + "\n/srv/compose/app\nrelative\n/srv/cache\n\n");
    const InUse inUse = InUse::current();
    EXPECT_TRUE(inUse.known);
    // The mount given through the bound link matches the real folder, so the comparison sees
    // through the link.
    EXPECT_TRUE(inUse.touches(dir / "real/data"));
    // /srv/compose/app makes /srv/compose touched, as ancestors of an in-use folder count.
    EXPECT_TRUE(inUse.touches("/srv/compose"));
    EXPECT_TRUE(inUse.touches("/srv/cache"));
    // The relative line is dropped rather than stored.
    EXPECT_FALSE(inUse.folders.contains("relative"));
    EXPECT_EQ(fakes.calls("docker").size(), 2u);
}

// Each case fakes ps with a status and a delay and inspect with output and a status. A failing ps
// still counts as known, and so does a failed inspect that printed a mount. A failed inspect with
// no output counts as unknown, and so does a ps past its time-out.
TEST(InUseCurrent, DockerAnswers) {
    struct Case {
        const char* what;
        int psStatus;
        double psSeconds;
        const char* inspectOut;
        int inspectStatus;
        bool known;
    };
    const Case cases[] = {
        {"engine stopped", 1, 0, "", 0, true},
        {"inspect failed outright", 0, 0, "", 1, false},
        {"one container gone meanwhile", 0, 0, "/srv/a\n", 1, true},
        {"ps past its time-out", 0, 16, "", 0, false},
    };
    for (const auto& c : cases) {
        testkit::FakeTools fakes;
        fakes.answer("docker", {"ps", "-q"}, "abc\n", c.psStatus, c.psStatus ? "Cannot connect" : "", c.psSeconds);
        fakes.answer("docker", {"inspect", "--format", mountTemplate, "abc"}, c.inspectOut, c.inspectStatus);
        const InUse inUse = InUse::current();
        EXPECT_EQ(inUse.known, c.known) << c.what;
        // Docker alone kept it from being known: that is the reason given, not that things are
        // open.
        EXPECT_EQ(inUse.dockerSilent, !c.known) << c.what;
        // The wording switches on whether the snapshot is known: unknown ones blame docker's
        // silence instead of claiming the tool is open.
        EXPECT_EQ(inUse.inUseReason("pip"),
                  c.known ? "pip is in use right now."
                          : "Docker didn't answer, so Brindlecap can't tell whether a "
                            "container uses pip.")
            << c.what;
        EXPECT_EQ(inUse.dockerDoubt().has_value(), !c.known) << c.what;
    }
}

// Containers are running throughout, so a broken lsof result cannot be set aside as harmless.
TEST(InUseCurrent, AnOpenFileListingThatFailedIsNotTrusted) {
    testkit::FakeTools fakes;
    fakes.answer("docker", {"ps", "-q"}, "abc\n");
    fakes.answer("docker", {"inspect", "--format", mountTemplate, "abc"}, "/srv/a\n");
    {
        OnlyFakes noLsof;
        EXPECT_FALSE(InUse::current().known) << "lsof missing, containers running";
    }
    // Partial output from an lsof killed mid-run is not trusted.
    fakes.script("lsof", "echo p1; echo n/home/u/a; kill -9 $$");
    EXPECT_FALSE(InUse::current().known) << "lsof killed";
    // Only a socket name and no path lines also leaves the snapshot unknown.
    fakes.script("lsof", "echo p1; echo 'nsocket:[1]'");
    EXPECT_FALSE(InUse::current().known) << "no paths listed";
    // Exit status 1 with a path line is accepted. The escaped name is decoded and its parent
    // folder recorded.
    fakes.script("lsof", "echo p1; echo 'n/home/u/caf\\xc3\\xa9/a'; exit 1");
    const InUse listed = InUse::current();
    EXPECT_TRUE(listed.known);
    EXPECT_TRUE(listed.folders.contains("/home/u/caf\xc3\xa9"));
    ASSERT_FALSE(fakes.calls("lsof").empty());
    // The flags skip host and port name lookups, suppress warnings, limit the listing to the
    // current user's uid and ask for name fields only.
    EXPECT_EQ(fakes.calls("lsof").back(),
              (std::vector<std::string>{"-n", "-P", "-w", "-u", std::to_string(::getuid()), "-F", "n"}));
}
