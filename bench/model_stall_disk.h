/*
 * Builds a throwaway home folder of many small files and large preallocated blobs in a fresh
 * temporary root, and supplies the two disk phases that run against it. The constructor makes the
 * root with mkdtemp and fills it through thirty jobs (25 checkouts, 5 caches), which eight worker
 * threads pull from a shared atomic index. The first job failure is rethrown after every worker
 * has joined. The root is removed on a failed build and in the destructor. scanDisk must run
 * before removeSafe, because removeSafe picks its items from the rows the scan left in the model.
 */
#pragma once

// The disk phases of model_stall: a synthetic home folder of 250,000 files in idle build folders
// and caches, made in a fresh temporary folder of its own (never the real home), and a scan and a
// removal of everything judged safe, both through the model.

#include <fcntl.h>
#include <qcoro/qcorotask.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "corvale/cleaner.h"
#include "corvale/paths.h"
#include "corvale/shell.h"
#include "model/app_model.h"
#include "model/core_services.h"

namespace stall {

namespace fs = std::filesystem;

// A home folder of idle checkouts under "Projects", each with an ignored node_modules, and of
// download caches, about 250,000 files in all. Removed with everything in it at the end.
class SyntheticHome {
public:
    // files_ ends at 25 × (8,000 + blob + .gitignore + package.json) + 5 × (10,000 + blob) =
    // 200,075 + 50,005 = 250,080; files copied into .git are not counted.
    static constexpr int checkouts = 25;
    static constexpr int filesPerCheckout = 8'000;
    static constexpr int caches = 5;
    static constexpr int filesPerCache = 10'000;

    SyntheticHome() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            (fs::path(tmp && *tmp ? tmp : "/tmp") / "brindlecap-stall-XXXXXX").string();
        // mkdtemp rewrites the XXXXXX in place, so it needs the string's writable buffer; an empty
        // TMPDIR falls back to /tmp.
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
        root_ = corvale::realPath(pattern);
        home_ = root_ / "home";
        // A throwing constructor never reaches the destructor, so a half-built tree has to be
        // removed here before rethrowing.
        try {
            build();
        } catch (...) {
            std::error_code ignored;
            fs::remove_all(root_, ignored);
            throw;
        }
    }
    ~SyntheticHome() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    SyntheticHome(const SyntheticHome&) = delete;
    SyntheticHome& operator=(const SyntheticHome&) = delete;

    const fs::path& path() const { return home_; }
    std::uint64_t files() const { return files_.load(); }

    // The disk service over this home, with its Trash, ledger and history inside it.
    std::shared_ptr<brindlecap::CoreDisk> disk() const {
        // Keeps the disk service's data folder inside the synthetic home, so its writes stay under
        // root_.
        const fs::path data = home_ / ".local/share";
        return std::make_shared<brindlecap::CoreDisk>(home_, data / "Brindlecap",
                                                      corvale::Cleaner::trashIn(data));
    }

private:
    void build() {
        // git runs only once, into a template; each checkout copies that .git instead of starting
        // its own git process.
        const fs::path gitTemplate = root_ / "template";
        fs::create_directories(gitTemplate);
        if (!corvale::Shell::run("git", {"init", "-q", "-b", "main", gitTemplate.string()}, 60)
                 .ok())
            throw std::runtime_error("git init failed");

        std::vector<std::function<void()>> jobs;
        for (int i = 0; i < checkouts; ++i) {
            jobs.emplace_back([this, i, gitTemplate] {
                const fs::path checkout = home_ / "Projects" / ("app" + std::to_string(i));
                fs::create_directories(checkout);
                fs::copy(gitTemplate / ".git", checkout / ".git", fs::copy_options::recursive);
                write(checkout / ".gitignore", "node_modules/\n");
                write(checkout / "package.json", "{}\n");
                const fs::path modules = checkout / "node_modules";
                fill(modules, filesPerCheckout);
                allocate(modules / "blob.bin", 24'000'000);
                // Aging runs last because writing into node_modules updates its modification time,
                // which would undo an earlier aging.
                for (const fs::path& dated : {modules, checkout / ".git/HEAD"}) age(dated);
            });
        }
        const char* names[caches] = {"pip", "go-build", "Yarn", "node-gyp", "uv"};
        for (const char* name : names) {
            jobs.emplace_back([this, name] {
                const fs::path cache = home_ / ".cache" / name;
                fill(cache, filesPerCache);
                allocate(cache / "blob.bin", 64'000'000);
            });
        }
        // Each worker claims the next job with next++ until the index passes the list. A failing
        // job does not stop the others; only the first exception is kept, under the lock.
        std::atomic<std::size_t> next = 0;
        std::mutex lock;
        std::exception_ptr problem;
        {
            // The jthreads join when this block ends, so problem is read only after every job has
            // finished.
            std::vector<std::jthread> workers;
            for (int t = 0; t < 8; ++t) {
                workers.emplace_back([&] {
                    for (std::size_t j; (j = next++) < jobs.size();) {
                        try {
                            jobs[j]();
                        } catch (...) {
                            const std::lock_guard guard(lock);
                            if (!problem) problem = std::current_exception();
                        }
                    }
                });
            }
        }
        if (problem) std::rethrow_exception(problem);
    }

    // `count` small files, a hundred to a folder.
    void fill(const fs::path& folder, int count) {
        // A folder is created at each multiple of 100, before its first file; for example, i = 250
        // lands in pkg2, which was made at i = 200.
        for (int i = 0; i < count; ++i) {
            const fs::path package = folder / ("pkg" + std::to_string(i / 100));
            if (i % 100 == 0) fs::create_directories(package);
            write(package / (std::to_string(i) + ".js"),
                  "module.exports = " + std::to_string(i) + ";\n");
        }
    }

    void write(const fs::path& file, const std::string& text) {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // A short write counts as a failure, the same as a failed open.
        if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            throw std::runtime_error("cannot write " + file.string());
        ::close(fd);
        ++files_;
    }

    void allocate(const fs::path& file, off_t bytes) {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // posix_fallocate reserves real blocks, so each blob's full size counts as occupied space;
        // it returns an error number rather than setting errno.
        if (fd < 0 || ::posix_fallocate(fd, 0, bytes) != 0)
            throw std::runtime_error("cannot allocate " + file.string());
        ::close(fd);
        ++files_;
    }

    // Sixty days old: idle for the build-folder rules.
    static void age(const fs::path& path) {
        // 60 × 86,400 = 5,184,000 seconds before now, for both access and modification time; the
        // result of utimensat is not checked.
        const ::time_t old = ::time(nullptr) - 60 * 86400;
        const ::timespec times[2] = {{old, 0}, {old, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }

    fs::path root_, home_;
    // Atomic because the worker threads write files at the same time.
    std::atomic<std::uint64_t> files_ = 0;
};

// One full scan through the model.
inline QCoro::Task<std::string> scanDisk(brindlecap::AppModel* model) {
    co_await model->scan();
    std::size_t items = 0;
    std::int64_t bytes = 0;
    for (const auto& row : model->rows()) {
        items += row.items.size();
        bytes += brindlecap::total(row.items);
    }
    // Bytes are shown in decimal megabytes: 1,600,000,000 bytes prints as 1600 MB.
    co_return std::to_string(model->rows().size()) + " rows, " + std::to_string(items) +
        " items, " + std::to_string(bytes / 1'000'000) + " MB";
}

// Ticks every safe item, removes them through the model and waits for the end.
inline QCoro::Task<std::string> removeSafe(brindlecap::AppModel* model) {
    std::vector<std::string> ids;
    for (const auto& row : model->rows()) {
        // Only rows judged safe are ticked; the item ids come from the rows of the preceding scan.
        if (row.safety != corvale::Safety::safe) continue;
        for (const auto& item : row.items) ids.push_back(item.id());
    }
    model->choose(ids, true);
    model->remove();
    while (model->removing()) co_await model->tasks().sleep(0.005);
    // An absent hint prints as an empty string.
    co_return std::to_string(ids.size()) +
        " items: " + model->hint().value_or(QString()).toStdString();
}

}  // namespace stall
