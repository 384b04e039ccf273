#include "model/defaults.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

#include "corvale/files.h"
#include "corvale/paths.h"

namespace brindlecap {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Larger than any settings file; a longer one is cut and then fails to parse.
constexpr std::size_t readLimit = 16u << 20;

bool isInteger(const json& value) {
    return value.is_number_integer();
}
bool isBoolean(const json& value) {
    return value.is_boolean();
}
bool isString(const json& value) {
    return value.is_string();
}
bool isStrings(const json& value) {
    if (!value.is_array()) return false;
    for (const auto& item : value) {
        if (!item.is_string()) return false;
    }
    return true;
}
bool isDate(const json& value) {
    if (!value.is_object() || value.size() != 1 || !value.contains("date")) return false;
    const json& seconds = value["date"];
    return seconds.is_number() && std::isfinite(seconds.get<double>());
}
bool isAny(const json&) {
    return true;
}

// Whether arrays and objects nest deeper than `limit` in the JSON text (brackets inside strings do
// not count). Reading deeper files would let a small file ask for huge time, memory and stack.
bool nestsDeeperThan(std::string_view text, int limit) {
    int depth = 0;
    bool inString = false, escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

// Why the file cannot be read: the system's error number.
int unreadable(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno;
    struct stat info {};
    const int error = ::fstat(fd, &info) != 0 ? errno : S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    return error;
}

// Whether a file can be made beside `file`: 0, else the system's error number. When `makesFolders`,
// in its folder or in the nearest folder above that exists; else only in its own folder. Leaves
// nothing behind.
int cannotWriteBeside(const fs::path& file, bool makesFolders) {
    fs::path folder = file.parent_path();
    std::error_code error;
    while (makesFolders && !folder.empty() && folder != folder.root_path() &&
           fs::symlink_status(folder, error).type() == fs::file_type::not_found)
        folder = folder.parent_path();
    if (folder.empty()) folder = ".";
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return 0;
    }
    // File systems without unnamed temporary files: ask for the permission alone.
    if (errno == EOPNOTSUPP || errno == EISDIR)
        return ::access(folder.c_str(), W_OK) == 0 ? 0 : errno;
    return errno;
}

std::string compact(const json& values) {
    // Texts that are not valid UTF-8 are written with replacement characters, never refused.
    return values.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

// A name beside `file` that nothing uses yet: "settings.json.bad", then "settings.json.bad-2", ...
std::optional<fs::path> freeNameBeside(const fs::path& file) {
    for (int n = 1; n <= 1000; ++n) {
        fs::path candidate = file;
        candidate += n == 1 ? ".bad" : ".bad-" + std::to_string(n);
        std::error_code error;
        if (fs::symlink_status(candidate, error).type() == fs::file_type::not_found)
            return candidate;
    }
    return std::nullopt;
}

// What the file `file` holds now. A link to it (a dotfiles manager's) stays: the file at the end of
// its chain is the one read and set aside.
struct Stored {
    std::optional<fs::path> target;    // the end of the chain
    std::optional<json> values;        // its object; none when it is missing or was set aside
    std::optional<fs::path> setAside;  // where a file that does not parse was moved
    int why = 0;  // why it can be neither read nor set aside (0 when it can)
};

Stored readStored(const fs::path& file) {
    Stored stored;
    stored.target = corvale::linkTarget(file);
    std::error_code error;
    if (!stored.target) {
        stored.why = errno;
    } else if (fs::symlink_status(*stored.target, error).type() == fs::file_type::not_found) {
    } else if (const auto text = corvale::readFile(*stored.target, readLimit)) {
        json parsed =
            nestsDeeperThan(*text, Defaults::nestingLimit) ? json() : json::parse(*text, nullptr, false);
        if (parsed.is_object()) {
            stored.values = std::move(parsed);
        } else if (const auto aside = freeNameBeside(*stored.target);
                   aside && ::rename(stored.target->c_str(), aside->c_str()) == 0) {
            stored.setAside = *aside;
        } else {
            stored.why = aside ? errno : EEXIST;
        }
    } else {
        stored.why = unreadable(*stored.target);
    }
    return stored;
}

}  // namespace

Defaults::Defaults(std::optional<fs::path> file) : file_(std::move(file)) {
    if (!file_) return;
    Stored stored = readStored(*file_);
    // The file exists but cannot be read or moved: changes stay in memory, and the file is left
    // as it is.
    if (stored.why != 0) {
        saveProblem_ = SaveProblem{*file_, stored.why};
        return;
    }
    writable_ = true;
    if (stored.values) values_ = std::move(*stored.values);
    if (stored.setAside) {
        // Beside a link's target: said by its real path, without the link's "..".
        std::error_code error;
        const fs::path real =
            *stored.target == *file_ ? fs::path() : fs::canonical(*stored.setAside, error);
        setAside_ = real.empty() ? *stored.setAside : real;
    }
    text_ = compact(values_);
    if (const int denied = cannotWriteBeside(*stored.target, *stored.target == *file_))
        saveProblem_ = SaveProblem{*file_, denied};
    try {
        writer_ = std::jthread([this](std::stop_token stop) { writeLoop(stop); });
    } catch (const std::system_error&) {
        // No thread to spare: changes are written on the caller's thread.
    }
}

Defaults::~Defaults() {
    flush();
}

fs::path Defaults::standardFile() {
    fs::path config;
    if (const char* value = std::getenv("XDG_CONFIG_HOME");
        value && fs::path(value).is_absolute()) {
        config = value;
    } else {
        config = corvale::homeFolder() / ".config";
    }
    return config / "Brindlecap" / "settings.json";
}

void Defaults::registerDefaults(const json& values) {
    if (!values.is_object()) return;
    for (const auto& [key, value] : values.items()) registered_[key] = value;
}

template <class Test>
const json* Defaults::find(const std::string& key, Test test) const {
    if (const auto it = values_.find(key); it != values_.end() && test(*it)) return &*it;
    if (const auto it = registered_.find(key); it != registered_.end() && test(*it)) return &*it;
    return nullptr;
}

std::optional<std::int64_t> Defaults::integer(const std::string& key) const {
    const json* value = find(key, isInteger);
    if (!value) return std::nullopt;
    if (value->is_number_unsigned()) {
        const auto number = value->get<std::uint64_t>();
        const auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        return static_cast<std::int64_t>(std::min(number, largest));
    }
    return value->get<std::int64_t>();
}

std::optional<bool> Defaults::boolean(const std::string& key) const {
    const json* value = find(key, isBoolean);
    return value ? std::optional(value->get<bool>()) : std::nullopt;
}

std::optional<std::string> Defaults::string(const std::string& key) const {
    const json* value = find(key, isString);
    return value ? std::optional(value->get<std::string>()) : std::nullopt;
}

std::optional<std::vector<std::string>> Defaults::strings(const std::string& key) const {
    const json* value = find(key, isStrings);
    return value ? std::optional(value->get<std::vector<std::string>>()) : std::nullopt;
}

std::optional<corvale::Date> Defaults::date(const std::string& key) const {
    const json* value = find(key, isDate);
    return value ? std::optional((*value)["date"].get<double>()) : std::nullopt;
}

std::optional<json> Defaults::data(const std::string& key) const {
    const json* value = find(key, isAny);
    return value ? std::optional(*value) : std::nullopt;
}

bool Defaults::contains(const std::string& key) const {
    return values_.contains(key);
}

void Defaults::setInteger(const std::string& key, std::int64_t value) {
    values_[key] = value;
    changed(key);
}

void Defaults::setBoolean(const std::string& key, bool value) {
    values_[key] = value;
    changed(key);
}

void Defaults::setString(const std::string& key, const std::string& value) {
    values_[key] = value;
    changed(key);
}

void Defaults::setStrings(const std::string& key, const std::vector<std::string>& value) {
    values_[key] = value;
    changed(key);
}

void Defaults::setDate(const std::string& key, corvale::Date value) {
    if (!std::isfinite(value)) return;
    values_[key] = json{{"date", value}};
    changed(key);
}

void Defaults::setData(const std::string& key, const json& value) {
    values_[key] = value;
    changed(key);
}

void Defaults::remove(const std::string& key) {
    values_.erase(key);
    changed(key);
}

void Defaults::changed(const std::string& key) {
    if (!writable_) return;
    owned_.insert(key);
    std::string text = compact(values_);
    {
        std::lock_guard guard(lock_);
        // The file holds this text already; after a failed write, any change tries again.
        if (text == text_ && !saveProblem_) return;
        text_ = std::move(text);
        toWrite_ = Pending{values_, owned_};
        ++asked_;
    }
    if (writer_.joinable()) {
        wake_.notify_all();
        return;
    }
    std::unique_lock guard(lock_);
    writeWaiting(guard);
}

// The file's text for `pending`: the file as it is now with the keys this store set or removed
// taken from `pending`, or `pending` whole when there is no file (or one that did not parse, set
// aside); none, with why, when the file is there but cannot be read.
std::optional<std::string> Defaults::merged(const Pending& pending, int& why) const {
    Stored stored = readStored(*file_);
    if (stored.why != 0) {
        why = stored.why;
        return std::nullopt;
    }
    if (!stored.values) return compact(pending.values);
    json& values = *stored.values;
    for (const auto& key : pending.owned) {
        if (const auto it = pending.values.find(key); it != pending.values.end())
            values[key] = *it;
        else
            values.erase(key);
    }
    return compact(values);
}

std::optional<Defaults::SaveProblem> Defaults::saveProblem() const {
    std::lock_guard guard(lock_);
    return saveProblem_;
}

void Defaults::setSaveListener(std::function<void()> listener) {
    std::lock_guard guard(lock_);
    saveListener_ = std::move(listener);
}

void Defaults::flush() {
    if (!writable_) return;
    std::unique_lock guard(lock_);
    const std::uint64_t target = asked_;
    wake_.wait(guard, [&] { return written_ >= target; });
}

void Defaults::writeLoop(std::stop_token stop) {
    std::unique_lock guard(lock_);
    while (true) {
        wake_.wait(guard, stop, [&] { return toWrite_.has_value(); });
        if (!toWrite_) return;  // stopped with nothing left to write
        writeWaiting(guard);
    }
}

// Writes what waits to be written; `guard` holds the lock, let go while the file is written.
void Defaults::writeWaiting(std::unique_lock<std::mutex>& guard) {
    if (!toWrite_) return;
    const Pending pending = std::move(*toWrite_);
    toWrite_.reset();
    const std::uint64_t upTo = asked_;
    guard.unlock();
    // A failed write keeps the old file; the next change tries again.
    int why = 0;
    const auto text = merged(pending, why);
    const bool saved = text && corvale::writeFileThroughLinks(*file_, *text);
    if (text && !saved) why = errno;
    guard.lock();
    written_ = upTo;
    std::optional<SaveProblem> problem;
    if (!saved) problem = SaveProblem{*file_, why};
    if (problem != saveProblem_) {
        saveProblem_ = std::move(problem);
        if (saveListener_) saveListener_();
    }
    wake_.notify_all();
}

}  // namespace brindlecap
