/*
 * Tests SingleInstance, which keeps one copy of the app running per folder. The first start()
 * takes the folder's socket and returns first. A later start() in the same folder connects to it
 * and returns handedOver, and the first copy then emits showRequested. A start() that cannot use
 * its lock returns failed and sets problem(). runtimeFolder picks the folder: XDG_RUNTIME_DIR when
 * it passes every check, else a brindlecap-<uid> folder under the temporary folder. It returns
 * either a path or an Unusable with a reason, and the constructor takes that result directly.
 */
#include "shell/single_instance.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include "kit/temp_dir.h"

namespace brindlecap {
namespace {

namespace fs = std::filesystem;

// Replacing the mode leaves only owner read, write and enter (0700), the one mode the tests below
// treat as private.
fs::path privateFolder(const testkit::TempDir& dir, const char* name = "runtime") {
    const fs::path folder = dir.folder(name);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    return folder;
}

// A second launch, on a thread of its own: its waits must not hold up this thread's event loop,
// which lets the first copy answer.
SingleInstance::Start launchAgain(const SingleInstance::Folder& folder) {
    // done is atomic because the launch thread writes it while this thread polls it. start itself
    // is read only after join.
    std::atomic<bool> done = false;
    SingleInstance::Start start = SingleInstance::Start::failed;
    std::thread launch([&] {
        SingleInstance second(folder);
        start = second.start();
        done = true;
    });
    // qWaitFor keeps this thread's event loop running, so the first copy can accept and answer; a
    // bare join would block it. After 20 s the EXPECT fails, and join still waits for the thread.
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 20000));
    launch.join();
    return start;
}

TEST(SingleInstance, ASecondLaunchAsksTheFirstToShowItsPanel) {
    testkit::TempDir dir;
    const fs::path folder = privateFolder(dir);
    SingleInstance first(folder);
    ASSERT_EQ(first.start(), SingleInstance::Start::first);
    QSignalSpy shown(&first, &SingleInstance::showRequested);

    // Two hand-overs in a row show that the first copy keeps listening after answering once.
    EXPECT_EQ(launchAgain(folder), SingleInstance::Start::handedOver);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown.count() == 1; }, 30000));
    EXPECT_EQ(launchAgain(folder), SingleInstance::Start::handedOver);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown.count() == 2; }, 30000));

    struct stat status {};
    ASSERT_EQ(::lstat(first.socketPath().c_str(), &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    // No group or other permission bits may be set on the socket.
    EXPECT_EQ(status.st_mode & 077, 0u) << "only the user reaches it";
}

TEST(SingleInstance, ASocketLeftByACopyThatEndedIsReplaced) {
    testkit::TempDir dir;
    const fs::path folder = privateFolder(dir);
    // A socket file nobody listens on any more.
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = (folder / "brindlecap.socket").string();
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(stale);
    ASSERT_TRUE(fs::exists(path));

    SingleInstance first(folder);
    ASSERT_EQ(first.start(), SingleInstance::Start::first);
    EXPECT_EQ(launchAgain(folder), SingleInstance::Start::handedOver);
}

TEST(SingleInstance, AnEndedCopyLeavesNoSocket) {
    testkit::TempDir dir;
    const fs::path folder = privateFolder(dir);
    {
        SingleInstance first(folder);
        ASSERT_EQ(first.start(), SingleInstance::Start::first);
    }
    EXPECT_FALSE(fs::exists(folder / "brindlecap.socket"));
    SingleInstance again(folder);
    EXPECT_EQ(again.start(), SingleInstance::Start::first);
}

TEST(SingleInstance, ALockFileThatCannotBeMadeIsNoRunningCopy) {
    testkit::TempDir dir;
    const fs::path folder = privateFolder(dir);
    // A directory where the lock file goes makes opening it fail. start() must then return failed
    // at once rather than wait for a first copy. problem() gives the path and the system's error
    // text.
    fs::create_directory(folder / "brindlecap.lock");
    SingleInstance instance(folder);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(instance.start(), SingleInstance::Start::failed);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2))
        << "no wait for a copy that is not there";
    EXPECT_EQ(instance.problem(), "Brindlecap cannot open its lock file " +
                                      (folder / "brindlecap.lock").string() + ": Is a directory.");
}

// Runs `check` on a thread of its own while `folder` is read-only. Modes do not stop root: there
// the thread gets a mount namespace of its own, where `folder` is a read-only bind mount that no
// other process or thread sees. False when neither can be done here.
bool whileReadOnly(const fs::path& folder, const std::function<void()>& check) {
    // Without root, removing the owner's write bit is enough. The mode is restored afterwards so
    // the temporary folder can be deleted.
    if (::geteuid() != 0) {
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec,
                        fs::perm_options::replace);
        check();
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
        return true;
    }
    // If any step fails, the thread returns with checked still false, and the caller skips.
    bool checked = false;
    std::thread([&] {
        // Private first: a mount made under a shared one would show in the machine's namespace.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) !=
                0)
            return;
        // check runs on this thread, the only one that sees the read-only mount.
        check();
        checked = true;
    }).join();
    return checked;
}

// A user id the tests hand folders to with chown, which works only as root. Elsewhere those cases
// fall back or are skipped.
constexpr uid_t nobody = 65534;

// $XDG_RUNTIME_DIR serves when it follows the rules; else a folder of our own under the
// temporary folder, made closed to everyone else.
TEST(SingleInstance, TheRuntimeFolderOnlyWhenPrivateAndWritable) {
    struct Case {
        const char* name;
        // The returned value stands for XDG_RUNTIME_DIR; nullopt means the variable is unset.
        // taken says whether runtimeFolder must return that value itself.
        std::function<std::optional<fs::path>(const testkit::TempDir&)> runtime;  // none: unset
        bool taken;
    };
    // Each case gets a fresh runtime folder set to exactly the given mode.
    const auto withMode = [](fs::perms mode) {
        return [mode](const testkit::TempDir& dir) -> std::optional<fs::path> {
            const fs::path folder = dir.folder("runtime");
            fs::permissions(folder, mode, fs::perm_options::replace);
            return folder;
        };
    };
    // Only the private case is accepted. Others' enter bit, group write, a relative or missing
    // path, a link (even to a private folder) and another user's folder all fall back.
    const Case cases[] = {
        {"private", withMode(fs::perms::owner_all), true},
        {"unset", [](const testkit::TempDir&) { return std::nullopt; }, false},
        {"relative", [](const testkit::TempDir&) { return fs::path("runtime"); }, false},
        {"missing", [](const testkit::TempDir& dir) { return dir / "missing"; }, false},
        {"others may enter", withMode(fs::perms::owner_all | fs::perms::others_exec), false},
        {"group may write", withMode(fs::perms::owner_all | fs::perms::group_all), false},
        {"a link to a private folder",
         [](const testkit::TempDir& dir) {
             const fs::path target = privateFolder(dir, "target");
             return dir.link("runtime", target);
         },
         false},
        {"another user's",  // where only root can make one; elsewhere the same as unset
         [](const testkit::TempDir& dir) -> std::optional<fs::path> {
             const fs::path folder = privateFolder(dir);
             // Without root, chown fails and the case becomes unset, which still expects the
             // fallback.
             if (::chown(folder.c_str(), nobody, nobody) != 0) return std::nullopt;
             return folder;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::TempDir dir;
        const fs::path temporary = dir.folder("tmp");
        const auto runtime = c.runtime(dir);
        // The value is handed over as a C string, with nullptr for unset, as an environment lookup
        // would give it.
        const auto found =
            SingleInstance::runtimeFolder(runtime ? runtime->c_str() : nullptr, temporary);
        // The fallback is named after the real user id, e.g. tmp/brindlecap-1000 for user 1000.
        const fs::path own = temporary / ("brindlecap-" + std::to_string(::getuid()));
        ASSERT_TRUE(std::holds_alternative<fs::path>(found));
        EXPECT_EQ(std::get<fs::path>(found), c.taken ? *runtime : own);
        // For a fallback case, runtimeFolder must have made the folder: a real directory, owned by
        // this user, with mode exactly 0700.
        if (c.taken) continue;
        struct stat status {};
        ASSERT_EQ(::lstat(own.c_str(), &status), 0);
        EXPECT_TRUE(S_ISDIR(status.st_mode));
        EXPECT_EQ(status.st_uid, ::getuid());
        EXPECT_EQ(status.st_mode & 0777, 0700u);
    }

    testkit::TempDir dir;
    const fs::path temporary = dir.folder("tmp");
    const fs::path runtime = privateFolder(dir);
    // A runtime folder that is private but read-only must still be passed over for the fallback.
    const bool checked = whileReadOnly(runtime, [&] {
        const auto found = SingleInstance::runtimeFolder(runtime.c_str(), temporary);
        ASSERT_TRUE(std::holds_alternative<fs::path>(found));
        EXPECT_EQ(std::get<fs::path>(found),
                  temporary / ("brindlecap-" + std::to_string(::getuid())))
            << "a read-only runtime folder holds no socket";
    });
    // The expectations above have already run; the skip only reports that the read-only check
    // could not be set up.
    if (!checked) GTEST_SKIP() << "no read-only folder can be made here";
}

// The fallback folder is refused when anyone else could have reached it first, and the reason
// is said in one sentence; nothing is made through a link planted there.
TEST(SingleInstance, AnOwnFolderSomeoneElseCouldReachIsRefused) {
    // plant puts something at the fallback path before runtimeFolder looks. It returns false when
    // it cannot, and the row is skipped. reason is the end of the expected message.
    struct Case {
        const char* name;
        std::function<bool(const fs::path& own, const testkit::TempDir& dir)> plant;
        std::string reason;
    };
    const Case cases[] = {
        {"a link",
         [](const fs::path& own, const testkit::TempDir& dir) {
             // The link points to a folder that would itself pass every check; being a link alone
             // gets it refused.
             fs::create_directory_symlink(privateFolder(dir, "planted"), own);
             return true;
         },
         " is a link"},
        {"a file",
         [](const fs::path& own, const testkit::TempDir&) {
             // Writing nothing still creates an empty regular file at the path.
             std::ofstream(own) << "";
             return true;
         },
         " is not a folder"},
        {"open to others",
         [](const fs::path& own, const testkit::TempDir&) {
             fs::create_directory(own);
             // perms::all opens the folder to everyone (0777).
             fs::permissions(own, fs::perms::all, fs::perm_options::replace);
             return true;
         },
         " is open to other users"},
        {"another user's",
         [](const fs::path& own, const testkit::TempDir&) {
             fs::create_directory(own);
             fs::permissions(own, fs::perms::owner_all, fs::perm_options::replace);
             return ::chown(own.c_str(), nobody, nobody) == 0;
         },
         " belongs to another user"},
        {"no temporary folder",
         [](const fs::path& own, const testkit::TempDir&) {
             // Removing the temporary folder makes creating the fallback fail. The reason then
             // ends with the system's error text in parentheses.
             fs::remove(own.parent_path());
             return true;
         },
         " cannot be made (No such file or directory)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::TempDir dir;
        const fs::path temporary = dir.folder("tmp");
        const fs::path own = temporary / ("brindlecap-" + std::to_string(::getuid()));
        if (!c.plant(own, dir)) continue;  // another user's folder takes root
        const auto found = SingleInstance::runtimeFolder(nullptr, temporary);
        ASSERT_TRUE(std::holds_alternative<SingleInstance::Unusable>(found));
        // The message is a fixed opening, the fallback path, the row's ending and a period, e.g.
        // ".../tmp/brindlecap-1000 is a link.".
        EXPECT_EQ(std::get<SingleInstance::Unusable>(found).reason,
                  "Brindlecap has no private runtime folder: XDG_RUNTIME_DIR is not set, and " +
                      own.string() + c.reason + ".");

        // Built from an Unusable, start() fails without touching the folder, and problem() repeats
        // the reason word for word.
        SingleInstance instance(found);
        EXPECT_EQ(instance.start(), SingleInstance::Start::failed);
        EXPECT_EQ(instance.problem(), std::get<SingleInstance::Unusable>(found).reason);
        // The planted target must stay empty: nothing may be made through the link.
        if (fs::exists(dir / "planted")) {
            EXPECT_TRUE(fs::is_empty(dir / "planted"));
        }
    }
}

// With no runtime folder, two launches still meet: in the folder of our own.
TEST(SingleInstance, WithoutARuntimeFolderTheSecondLaunchStillHandsOver) {
    testkit::TempDir dir;
    const fs::path temporary = dir.folder("tmp");
    // The second call finds the folder the first one made, now 0700 and this user's, and accepts
    // it, so both copies share one socket.
    SingleInstance first(SingleInstance::runtimeFolder(nullptr, temporary));
    ASSERT_EQ(first.start(), SingleInstance::Start::first);
    EXPECT_EQ(launchAgain(SingleInstance::runtimeFolder(nullptr, temporary)),
              SingleInstance::Start::handedOver);
}

}  // namespace
}  // namespace brindlecap
