#include "shell/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <cstring>
#include <thread>

#include "kit/temp_dir.h"

namespace brindlecap {
namespace {

namespace fs = std::filesystem;

fs::path privateFolder(const testkit::TempDir& dir, const char* name = "runtime") {
    const fs::path folder = dir.folder(name);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    return folder;
}

// A second launch, on a thread of its own: its waits must not hold up this thread's event loop,
// which lets the first copy answer.
SingleInstance::Start launchAgain(const fs::path& folder) {
    std::atomic<bool> done = false;
    SingleInstance::Start start = SingleInstance::Start::alone;
    std::thread launch([&] {
        SingleInstance second(folder);
        start = second.start();
        done = true;
    });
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

    EXPECT_EQ(launchAgain(folder), SingleInstance::Start::handedOver);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown.count() == 1; }, 30000));
    EXPECT_EQ(launchAgain(folder), SingleInstance::Start::handedOver);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown.count() == 2; }, 30000));

    struct stat status {};
    ASSERT_EQ(::lstat(first.socketPath()->c_str(), &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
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

TEST(SingleInstance, OnlyAFolderNobodyElseCanEnter) {
    testkit::TempDir dir;
    const fs::path open = dir.folder("open");
    fs::permissions(open, fs::perms::owner_all | fs::perms::others_exec,
                    fs::perm_options::replace);
    const fs::path closed = privateFolder(dir, "closed");
    const fs::path link = dir.link("link", closed);

    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string before = saved ? saved : "";
    ::setenv("XDG_RUNTIME_DIR", closed.c_str(), 1);
    EXPECT_EQ(SingleInstance::runtimeFolder(), closed);
    for (const fs::path& refused : {open, link, fs::path("relative"), dir / "missing"}) {
        SCOPED_TRACE(refused.string());
        ::setenv("XDG_RUNTIME_DIR", refused.c_str(), 1);
        EXPECT_FALSE(SingleInstance::runtimeFolder());
    }
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_FALSE(SingleInstance::runtimeFolder());
    SingleInstance alone(std::nullopt);
    EXPECT_EQ(alone.start(), SingleInstance::Start::alone);
    ::setenv("XDG_RUNTIME_DIR", before.c_str(), 1);
}

}  // namespace
}  // namespace brindlecap
