#include "corvale/disk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <future>
#include <stop_token>

#include "corvale/cancel.h"
#include "corvale/shell.h"
#include "kit/temp_dir.h"
#include "loop_volume.h"
#include "private_mounts.h"
#include "unprivileged.h"

using namespace corvale;
namespace fs = std::filesystem;

namespace {

std::uint64_t blocksOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return static_cast<std::uint64_t>(info.st_blocks) * 512;
}

// A tree wide enough to spread over several threads, with files of many sizes, unicode names, a
// hard-linked pair, a sparse file and a link to a big folder outside it.
struct Fixture {
    testkit::TempDir dir;
    fs::path tree = dir.folder("tree");
    WalkCounts expected;  // the stat sums of the tree's non-folder entries

    Fixture() {
        std::vector<fs::path> single;
        for (int i = 0; i < 120; ++i) {
            const fs::path folder = fs::path("tree") / ("p" + std::to_string(i % 7)) / ("ç" + std::to_string(i)) / "src";
            for (int j = 0; j < 4; ++j) {
                single.push_back(dir.file(folder / ("f" + std::to_string(j)), std::string(i * 97 + j * 5000, 'x')));
            }
        }
        dir.file("big/blob", std::string(3'000'000, 'b'));
        dir.file("tree/links/a", std::string(40'000, 'h'));
        EXPECT_EQ(::link((tree / "links/a").c_str(), (tree / "links/b").c_str()), 0);
        const int fd = ::open((tree / "sparse").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        EXPECT_EQ(::pwrite(fd, "data", 4, 1'000'000'000), 4);
        ::close(fd);
        single.push_back(tree / "sparse");
        single.push_back(dir.link("tree/to-big", dir / "big"));

        // Fresh writes hold reserved blocks until they reach the disk.
        const int folder = ::open(tree.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::syncfs(folder);
        ::close(folder);
        for (const auto& path : single) {
            const std::uint64_t bytes = blocksOf(path);
            ++expected.files;
            expected.allocated += bytes;
            expected.reclaimable += bytes;
        }
        expected.files += 2;
        expected.allocated += blocksOf(tree / "links/a");  // both links are inside: freed with it
        expected.reclaimable += blocksOf(tree / "links/a");
    }
};

// A file of `bytes` bytes that compress poorly, written to the disk.
fs::path writeData(const fs::path& path, std::size_t bytes) {
    fs::create_directories(path.parent_path());
    std::string data(bytes, '\0');
    std::uint64_t x = 88172645463325252ull;
    for (auto& c : data) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        c = static_cast<char>(x);
    }
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600);
    EXPECT_EQ(::write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    ::fsync(fd);
    ::close(fd);
    return path;
}

// `to` becomes a copy-on-write clone of `from`.
void clone(const fs::path& from, const fs::path& to) {
    fs::create_directories(to.parent_path());
    const int source = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    const int target = ::open(to.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600);
    EXPECT_EQ(::ioctl(target, FICLONE, source), 0) << std::strerror(errno);
    ::fsync(target);
    ::close(target);
    ::close(source);
}

void expectCounts(const WalkCounts& got, const WalkCounts& want) {
    EXPECT_EQ(got.allocated, want.allocated);
    EXPECT_EQ(got.reclaimable, want.reclaimable);
    EXPECT_EQ(got.files, want.files);
    EXPECT_EQ(got.errors, want.errors);
}

}  // namespace

TEST(FolderWalker, MatchesTheStatSums) {
    Fixture f;
    ASSERT_LT(blocksOf(f.tree / "sparse"), 100'000u);
    WalkCounts counts;
    ASSERT_EQ(measureTree(f.tree, counts), 0);
    expectCounts(counts, f.expected);
    const DiskUsage usage = DiskUsage::measure(f.tree);
    EXPECT_EQ(usage.allocated, static_cast<std::int64_t>(f.expected.allocated));
    EXPECT_EQ(usage.reclaimable, static_cast<std::int64_t>(f.expected.reclaimable));

    // Several walks at once give the same answer.
    std::vector<std::future<DiskUsage>> walks;
    for (int i = 0; i < 4; ++i) walks.push_back(std::async(std::launch::async, [&] { return DiskUsage::measure(f.tree); }));
    for (auto& walk : walks) EXPECT_EQ(walk.get().allocated, usage.allocated);
}

// The helper threads are shared by the process; a forked child, which has none of them, makes its own.
TEST(FolderWalker, AForkedChildWalksWithHelpersOfItsOwn) {
    Fixture f;
    WalkCounts counts;
    ASSERT_EQ(measureTree(f.tree, counts), 0);
    const auto check = testkit::runUnprivileged(
        [&] {
            WalkCounts child;
            return measureTree(f.tree, child) == 0 && child.allocated == counts.allocated && child.files == counts.files
                       ? 0
                       : 2;
        },
        {f.dir.path()});
    if (!check.code) GTEST_SKIP() << check.why;
    EXPECT_EQ(*check.code, 0);
}

TEST(FolderWalker, LinksAndSingleItems) {
    Fixture f;
    const std::uint64_t linked = blocksOf(f.tree / "links/a");
    WalkCounts counts;
    // One link of two: half the allocation, nothing reclaimable; both links: the whole of it,
    // freed.
    ASSERT_EQ(measureTree(f.tree / "links/a", counts), 0);
    expectCounts(counts, {linked / 2, 0, 1, 0});
    ASSERT_EQ(measureTree(f.tree / "links", counts), 0);
    expectCounts(counts, {linked, linked, 2, 0});
    // A link to a folder counts as the link itself, measured inside a tree or on its own.
    ASSERT_EQ(measureTree(f.tree / "to-big", counts), 0);
    expectCounts(counts, {blocksOf(f.tree / "to-big"), blocksOf(f.tree / "to-big"), 1, 0});
    // Nothing there.
    EXPECT_EQ(measureTree(f.tree / "missing", counts), ENOENT);
    expectCounts(counts, {});
    EXPECT_EQ(DiskUsage::measure(f.tree / "missing").allocated, 0);
    EXPECT_EQ(DiskUsage::measure(std::vector<fs::path>{f.tree / "links", f.tree / "missing", f.tree / "links"}).allocated,
              static_cast<std::int64_t>(2 * linked));
    EXPECT_EQ(DiskUsage::measure(std::vector<fs::path>{}).allocated, 0);
}

// A file is freed once every link to it goes: with one item holding them all (cargo links each
// binary into deps), or with all the items that hold them together.
TEST(FolderWalker, AHardLinkedFileIsFreedWithItsLastLink) {
    testkit::TempDir dir;
    const fs::path binary = dir.file("target/debug/deps/hello-1f2e", std::string(300'000, 'b'));
    ASSERT_EQ(::link(binary.c_str(), (dir / "target/debug/hello").c_str()), 0);
    dir.file("target/debug/build.log", "x");
    const fs::path shared = dir.file("caches/pip/wheel.whl", std::string(200'000, 'w'));
    dir.folder("caches/uv");
    ASSERT_EQ(::link(shared.c_str(), (dir / "caches/uv/wheel.whl").c_str()), 0);
    const fs::path three = dir.file("three/a", std::string(90'000, 't'));
    for (const char* name : {"three/b", "other"})
        ASSERT_EQ(::link(three.c_str(), (dir / name).c_str()), 0);
    const std::int64_t bin = static_cast<std::int64_t>(blocksOf(binary)),
                       log = static_cast<std::int64_t>(blocksOf(dir / "target/debug/build.log")),
                       whl = static_cast<std::int64_t>(blocksOf(shared)),
                       t = static_cast<std::int64_t>(blocksOf(three));

    const DiskUsage target = DiskUsage::measure(dir / "target");
    EXPECT_EQ(target.allocated, bin + log);
    EXPECT_EQ(target.reclaimable, bin + log);
    EXPECT_TRUE(target.linked.empty());

    // Each cache alone frees nothing of the file; both together free it.
    const DiskUsage pip = DiskUsage::measure(dir / "caches/pip");
    EXPECT_EQ(pip.allocated, whl / 2);
    EXPECT_EQ(pip.reclaimable, 0);
    ASSERT_EQ(pip.linked.size(), 1u);
    EXPECT_EQ(pip.linked[0].met, 1u);
    EXPECT_EQ(pip.linked[0].links, 2u);
    const DiskUsage both =
        DiskUsage::measure(std::vector<fs::path>{dir / "caches/pip", dir / "caches/uv"});
    EXPECT_EQ(both.allocated, whl);
    EXPECT_EQ(both.reclaimable, whl);
    EXPECT_TRUE(both.linked.empty());

    // Two links of three: two thirds, nothing freed, until the third joins.
    DiskUsage sum = DiskUsage::measure(dir / "three");
    EXPECT_EQ(sum.allocated, t / 3 * 2 + t % 3 * 2 / 3);
    EXPECT_EQ(sum.reclaimable, 0);
    sum += DiskUsage::measure(dir / "other");
    EXPECT_EQ(sum.allocated, t);
    EXPECT_EQ(sum.reclaimable, t);
    EXPECT_TRUE(sum.linked.empty());
}

TEST(FolderWalker, StopsTwoHundredLevelsDown) {
    testkit::TempDir dir;
    // 250 nested folders, each with one file; made relative to each open folder.
    int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::uint64_t walked = 0;
    for (int level = 0; level <= 250; ++level) {
        const int file = ::openat(fd, "file", O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        ASSERT_EQ(::write(file, "12345", 5), 5);
        ::close(file);
        struct stat info {};
        ::fstatat(fd, "file", &info, AT_SYMLINK_NOFOLLOW);
        if (level <= 200) walked += static_cast<std::uint64_t>(info.st_blocks) * 512;
        ASSERT_EQ(::mkdirat(fd, "d", 0700), 0);
        const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    ::close(fd);
    WalkCounts counts;
    WalkFound found;
    ASSERT_EQ(measureTree(dir.path(), counts, &found), 0);
    expectCounts(counts, {walked, walked, 201, 1});
    ASSERT_EQ(found.unread.size(), 1u);  // the first folder not entered
    EXPECT_EQ(found.unread[0].size(), 201u * 2 - 1);
}

// The walk sees every name: it names the folders holding a ".git", whatever kind of entry it is.
TEST(FolderWalker, NamesTheFoldersHoldingARepository) {
    testkit::TempDir dir;
    dir.file("tree/.git/HEAD", "ref: refs/heads/main");
    dir.file("tree/node_modules/mypatch/.git/HEAD", "ref: refs/heads/main");
    dir.file("tree/target/dep/.git", "gitdir: ../elsewhere");
    dir.file("tree/plain/.github/x", "x");
    WalkCounts counts;
    WalkFound found{{"stale"}, {"stale"}, {}};
    ASSERT_EQ(measureTree(dir / "tree", counts, &found), 0);
    EXPECT_EQ(found.repositories,
              (std::vector<std::string>{"", "node_modules/mypatch", "target/dep"}));
    EXPECT_TRUE(found.unread.empty());
    const DiskUsage usage = DiskUsage::measure(dir / "tree/node_modules");
    EXPECT_EQ(usage.repositories, std::vector<std::string>{"mypatch"});
    EXPECT_FALSE(usage.partial);
    EXPECT_EQ(DiskUsage::measure(std::vector<fs::path>{dir / "tree/target", dir / "tree/plain"})
                  .repositories,
              std::vector<std::string>{"target/dep"});
}

// A bind mount keeps the device number: only the mount table tells the walk not to enter it.
TEST(FolderWalker, NeverEntersAMountPoint) {
    if (const auto reason = testkit::privateMounts()) GTEST_SKIP() << *reason;
    testkit::TempDir dir;
    dir.file("data/big", std::string(1'000'000, 'b'));
    dir.file("tree/own", "x");
    const testkit::Mount data((dir / "data").c_str(), dir / "tree/node_modules/bound", nullptr,
                              MS_BIND);
    // The walked folder itself, mounted inside itself: entered, it would be walked 200 times over.
    const testkit::Mount loop((dir / "tree").c_str(), dir / "tree/node_modules/rootbind", nullptr,
                              MS_BIND);
    if (!data.mounted || !loop.mounted)
        GTEST_SKIP() << "can't mount here: " << std::strerror(errno);
    WalkCounts counts;
    ASSERT_EQ(measureTree(dir / "tree", counts), 0);
    expectCounts(counts, {blocksOf(dir / "tree/own"), blocksOf(dir / "tree/own"), 1, 0});
    // Measured itself, a mount point is walked as any folder.
    EXPECT_EQ(DiskUsage::measure(dir / "tree/node_modules/bound").allocated,
              static_cast<std::int64_t>(blocksOf(dir / "data/big")));
}

TEST(FolderWalker, AStoppedScanStopsWalking) {
    Fixture f;
    std::stop_source source;
    source.request_stop();
    CancelScope scope(source.get_token());
    WalkCounts counts;
    EXPECT_EQ(measureTree(f.tree, counts), ECANCELED);
    EXPECT_EQ(counts.files, 0u);
    EXPECT_EQ(DiskUsage::measure(f.tree).allocated, 0);
}

// Permissions stop anyone but root, so the walk runs as an unprivileged user.
TEST(FolderWalker, UnreadableFoldersAreErrors) {
    testkit::TempDir dir;
    dir.file("open/a", "x");
    dir.file("closed/b", "x");
    ::chmod((dir / "closed").c_str(), 0);
    const auto check = testkit::runUnprivileged(
        [&] {
            WalkCounts counts;
            WalkFound found;
            if (measureTree(dir.path(), counts, &found) != 0) return 2;
            const bool named =
                found.unread == std::vector<std::string>{"closed"} &&
                DiskUsage::measure(std::vector<fs::path>{dir.path()}).unread ==
                    std::vector<std::string>{dir.path().filename().string() + "/closed"};
            return counts.files == 1 && counts.errors == 1 && named ? 0 : 3;
        },
        {dir.path()});
    ::chmod((dir / "closed").c_str(), 0700);
    if (!check.code) GTEST_SKIP() << check.why;
    EXPECT_EQ(*check.code, 0)
        << "2: the walk could not start; 3: the unreadable folder was not one named error";
}

// Deleting a clone frees only the blocks it no longer shares: none for a whole clone, the rewritten
// part for one changed since.
TEST(FolderWalker, ClonedBlocksAreNotReclaimable) {
    testkit::LoopVolume volume("btrfs");
    if (!volume.mounted) GTEST_SKIP() << volume.why;
    constexpr std::size_t big = 110'000'000, small = 8 << 20, rewritten = 2 << 20;
    clone(writeData(volume.root / "original/big", big), volume.root / "copy/big");
    const fs::path changed = volume.root / "changed/data";
    clone(writeData(volume.root / "original/data", small), changed);
    {
        const std::string fresh(rewritten, 'n');
        const int fd = ::open(changed.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_EQ(::pwrite(fd, fresh.data(), fresh.size(), 0), static_cast<ssize_t>(fresh.size()));
        ::fsync(fd);
        ::close(fd);
    }

    const DiskUsage copy = DiskUsage::measure(volume.root / "copy");
    EXPECT_EQ(copy.allocated, static_cast<std::int64_t>(blocksOf(volume.root / "copy/big")));
    EXPECT_EQ(copy.reclaimable, 0);
    EXPECT_NE(copy.sharedNote(), "");
    EXPECT_EQ(DiskUsage::measure(volume.root / "copy/big").reclaimable, 0);  // the file on its own
    EXPECT_EQ(DiskUsage::measure(volume.root / "changed").reclaimable, static_cast<std::int64_t>(rewritten));
    // The original shares its blocks too: deleting it alone frees nothing either.
    EXPECT_EQ(DiskUsage::measure(volume.root / "original/big").reclaimable, 0);

    // A file nobody shares counts whole.
    writeData(volume.root / "own/data", small);
    const DiskUsage own = DiskUsage::measure(volume.root / "own");
    EXPECT_EQ(own.reclaimable, own.allocated);
    EXPECT_EQ(own.allocated, static_cast<std::int64_t>(blocksOf(volume.root / "own/data")));
}

// Debian's cp clones by default, and a node_modules is nearly all small files: a copy of one shares
// all its blocks with the original, and deleting it frees nothing.
TEST(FolderWalker, ClonedSmallFilesAreNotReclaimable) {
    testkit::LoopVolume volume("btrfs");
    if (!volume.mounted) GTEST_SKIP() << volume.why;
    const fs::path shop = volume.root / "shop";
    for (int i = 0; i < 300; ++i) {
        // 4 KiB to 33 KiB: too large to live inside the folder's own records.
        writeData(
            shop / "node_modules" / ("p" + std::to_string(i % 30)) / ("f" + std::to_string(i)),
            4096 + 97 * i);
    }
    ASSERT_TRUE(
        Shell::run("cp", {"-r", shop.string(), (volume.root / "shop-copy").string()}, 120).ok());
    ASSERT_TRUE(
        Shell::run("cp",
                   {"-r", "--reflink=never", shop.string(), (volume.root / "shop-own").string()},
                   120)
            .ok());
    const int root = ::open(volume.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::syncfs(root);
    ::close(root);

    const DiskUsage copy = DiskUsage::measure(volume.root / "shop-copy/node_modules");
    EXPECT_GT(copy.allocated, 5'000'000);
    EXPECT_EQ(copy.reclaimable, 0);
    EXPECT_EQ(DiskUsage::measure(shop / "node_modules").reclaimable, 0);
    const DiskUsage own = DiskUsage::measure(volume.root / "shop-own/node_modules");
    EXPECT_EQ(own.allocated, copy.allocated);
    EXPECT_EQ(own.reclaimable, own.allocated);
}

TEST(DiskFacts, SharedNoteAndItemQuestions) {
    EXPECT_EQ((DiskUsage{100'000'000, 0}).sharedNote(), "");
    EXPECT_EQ((DiskUsage{2'100'000'001, 2'000'000'000}).sharedNote(),
              " The file manager shows 2.1 GB, but part of it is shared with other folders.");

    testkit::TempDir dir;
    dir.folder("real");
    dir.link("dangling", dir / "nothing");
    dir.link("to-real", dir / "real");
    EXPECT_TRUE(isSymlink(dir / "dangling"));
    EXPECT_FALSE(isSymlink(dir / "real"));
    EXPECT_FALSE(isSymlink(dir / "nothing"));
    EXPECT_TRUE(isRealDirectory(dir / "real"));
    EXPECT_FALSE(isRealDirectory(dir / "to-real"));
    EXPECT_FALSE(isRealDirectory(dir / "nothing"));
    EXPECT_TRUE(modified(dir / "real").has_value());
    EXPECT_FALSE(modified(dir / "nothing").has_value());

    EXPECT_GT(DiskSpace::current(dir.path()).total, 0);
    EXPECT_EQ(DiskSpace::current(dir / "nothing"), (DiskSpace{0, 0}));
}
