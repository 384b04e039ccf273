#include "corvale/trash_ledger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "corvale/files.h"
#include "corvale/iso8601.h"
#include "corvale/paths.h"
#include "corvale/utf8.h"
#include "foundation/percent_path.h"

namespace corvale {
namespace fs = std::filesystem;
namespace {

using Json = nlohmann::json;

// A path that is not UTF-8 text is stored as a percent-encoded file URL, which no plain absolute
// path can be mistaken for; every other path is stored as it is.
constexpr std::string_view fileScheme = "file://";

std::string encodePath(const std::string& path) {
    if (decodeUtf8Lossy(path) == path) return path;
    return std::string(fileScheme) + percentEncodePath(path);
}

std::optional<std::string> decodePath(const std::string& text) {
    if (!text.starts_with(fileScheme)) return text;
    auto path = percentDecode(std::string_view(text).substr(fileScheme.size()));
    if (!path || !path->starts_with("/")) return std::nullopt;
    return path;
}

std::optional<TrashEntry> decodeEntry(const Json& item) {
    if (!item.is_object()) return std::nullopt;
    const auto field = [&](const char* key) { return item.find(key); };
    const auto path = field("path"), title = field("title"), safety = field("safety"), date = field("date"),
               fileID = field("fileID"), maker = field("maker"), device = field("device"), born = field("born");
    const auto end = item.end();
    if (path == end || !path->is_string() || title == end || !title->is_string()) return std::nullopt;
    if (safety == end || !safety->is_number_integer() || date == end || !date->is_string()) return std::nullopt;
    if (fileID == end || !fileID->is_number_unsigned()) return std::nullopt;
    if (maker != end && !maker->is_null() && !maker->is_string()) return std::nullopt;
    if (device != end && !device->is_null() && !device->is_number_unsigned()) return std::nullopt;
    if (born != end && !born->is_null() && !born->is_number_integer()) return std::nullopt;
    const auto level = safetyFromRaw(safety->get<long long>());
    const auto when = parseStoredISO8601(date->get<std::string>());
    const auto where = decodePath(path->get<std::string>());
    if (!level || !when || !where) return std::nullopt;

    TrashEntry entry{*where, title->get<std::string>(), *level, *when,
                     fileID->get<std::uint64_t>(), std::nullopt, std::nullopt, std::nullopt};
    if (maker != end && maker->is_string()) entry.maker = maker->get<std::string>();
    if (device != end && device->is_number_unsigned()) entry.device = device->get<std::uint64_t>();
    if (born != end && born->is_number_integer()) entry.born = born->get<std::int64_t>();
    return entry;
}

struct Identity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::optional<std::int64_t> born;
};

// The identity of the item at the path itself (a link is not followed); none for a link.
std::optional<Identity> identity(const fs::path& path) {
    struct statx info {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO | STATX_BTIME, &info) != 0 ||
        S_ISLNK(info.stx_mode)) {
        return std::nullopt;
    }
    Identity id{::makedev(info.stx_dev_major, info.stx_dev_minor), info.stx_ino, std::nullopt};
    if (info.stx_mask & STATX_BTIME) {
        id.born = static_cast<std::int64_t>(info.stx_btime.tv_sec) * 1'000'000'000 + info.stx_btime.tv_nsec;
    }
    return id;
}

}  // namespace

TrashLedger TrashLedger::forHome(const fs::path& home) {
    return TrashLedger(dataHomeFor(home) / "Brindlecap" / "trash.json");
}

std::vector<TrashEntry> TrashLedger::read() const {
    const auto text = readFile(file);
    if (!text) return {};
    const Json json = Json::parse(*text, nullptr, false);
    if (!json.is_array()) return {};
    std::vector<TrashEntry> entries;
    for (const auto& item : json) {
        auto entry = decodeEntry(item);
        if (!entry) return {};
        entries.push_back(std::move(*entry));
    }
    return entries;
}

bool TrashLedger::confirms(const TrashEntry& entry) {
    const auto id = identity(entry.path);
    if (!id || id->inode != entry.fileID) return false;
    if (entry.device && *entry.device != id->device) return false;
    return !entry.born || entry.born == id->born;
}

std::optional<TrashEntry> TrashLedger::record(const fs::path& path, std::string title, Safety safety, Date date,
                                              std::optional<std::string> maker) {
    const auto id = identity(path);
    if (!id || id->inode == 0) return std::nullopt;
    return TrashEntry{path.string(), std::move(title), safety, date, id->inode, std::move(maker), id->device, id->born};
}

std::optional<TrashEntry> TrashLedger::entry(const fs::path& path) const {
    for (auto& entry : read()) {
        if (entry.path == path.native() && confirms(entry)) return std::move(entry);
    }
    return std::nullopt;
}

void TrashLedger::add(const std::vector<TrashEntry>& entries) const {
    std::vector<TrashEntry> kept;
    for (auto& old : read()) {
        const bool replaced = std::any_of(entries.begin(), entries.end(),
                                          [&](const TrashEntry& entry) { return entry.path == old.path; });
        if (!replaced && confirms(old)) kept.push_back(std::move(old));
    }
    kept.insert(kept.end(), entries.begin(), entries.end());
    save(kept);
}

void TrashLedger::remove(const std::set<std::string>& paths) const {
    std::vector<TrashEntry> kept;
    for (auto& entry : read()) {
        if (!paths.contains(entry.path)) kept.push_back(std::move(entry));
    }
    save(kept);
}

void TrashLedger::save(const std::vector<TrashEntry>& entries) const {
    nlohmann::ordered_json json = nlohmann::ordered_json::array();
    for (const auto& entry : entries) {
        nlohmann::ordered_json item = {{"path", encodePath(entry.path)},
                                       {"title", entry.title},
                                       {"safety", rawValue(entry.safety)},
                                       {"date", formatISO8601(entry.date)},
                                       {"fileID", entry.fileID}};
        if (entry.maker) item["maker"] = *entry.maker;
        if (entry.device) item["device"] = *entry.device;
        if (entry.born) item["born"] = *entry.born;
        json.push_back(std::move(item));
    }
    if (!writeFileAtomically(file, json.dump(-1, ' ', false, Json::error_handler_t::replace))) {
        throw std::runtime_error("Brindlecap couldn't update its list of what it put in the Trash.");
    }
}

}  // namespace corvale
