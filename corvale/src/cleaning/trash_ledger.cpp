/*
 * Keeps a JSON list of the items this program moved to the Trash, so that only those are later
 * offered for deleting for good. Each entry pairs an item's path with its device, inode and birth
 * time and with the identity of its .trashinfo. An entry counts only while all of these still
 * match the file system. Every change runs as read, change, save under an exclusive lock file
 * beside the ledger. Saving drops nothing by itself; `add` is where unconfirmed entries are
 * pruned.
 */
#include "corvale/trash_ledger.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "corvale/files.h"
#include "corvale/iso8601.h"
#include "corvale/paths.h"
#include "corvale/utf8.h"
#include "foundation/percent_path.h"
#include "platform/descriptor.h"

namespace corvale {
namespace fs = std::filesystem;
namespace {

using Json = nlohmann::json;

// A path that is not UTF-8 text is stored as a percent-encoded file URL, which no plain absolute
// path can be mistaken for; every other path is stored as it is.
constexpr std::string_view fileScheme = "file://";

// A path is kept verbatim when the lossy decoding leaves it unchanged; any other byte string
// becomes the file scheme followed by its percent-encoding.
std::string encodePath(const std::string& path) {
    if (decodeUtf8Lossy(path) == path) return path;
    return std::string(fileScheme) + percentEncodePath(path);
}

// Text without the scheme comes back unchanged, even if relative. An encoded one must decode and
// begin with "/", or the entry is rejected.
std::optional<std::string> decodePath(const std::string& text) {
    if (!text.starts_with(fileScheme)) return text;
    auto path = percentDecode(std::string_view(text).substr(fileScheme.size()));
    if (!path || !path->starts_with("/")) return std::nullopt;
    return path;
}

// Path, title, integer safety, date text and unsigned fileID are required. Maker, device and born
// may be missing or null, but any other type rejects the whole entry. The safety must map to a
// level and the date must parse.
std::optional<TrashEntry> decodeEntry(const Json& item) {
    if (!item.is_object()) return std::nullopt;
    const auto field = [&](const char* key) { return item.find(key); };
    const auto path = field("path"), title = field("title"), safety = field("safety"), date = field("date"),
               fileID = field("fileID"), maker = field("maker"), device = field("device"), born = field("born"),
               deletionDate = field("deletionDate"), infoID = field("infoID"), infoChanged = field("infoChanged");
    const auto end = item.end();
    if (path == end || !path->is_string() || title == end || !title->is_string()) return std::nullopt;
    if (safety == end || !safety->is_number_integer() || date == end || !date->is_string()) return std::nullopt;
    if (fileID == end || !fileID->is_number_unsigned()) return std::nullopt;
    if (maker != end && !maker->is_null() && !maker->is_string()) return std::nullopt;
    if (device != end && !device->is_null() && !device->is_number_unsigned()) return std::nullopt;
    if (born != end && !born->is_null() && !born->is_number_integer()) return std::nullopt;
    // The .trashinfo's three keys come together or not at all.
    const bool hasInfo = deletionDate != end;
    if (hasInfo != (infoID != end) || hasInfo != (infoChanged != end)) return std::nullopt;
    if (hasInfo && (!deletionDate->is_string() || !infoID->is_number_unsigned() || !infoChanged->is_number_integer()))
        return std::nullopt;
    const auto level = safetyFromRaw(safety->get<long long>());
    const auto when = parseStoredISO8601(date->get<std::string>());
    const auto where = decodePath(path->get<std::string>());
    if (!level || !when || !where) return std::nullopt;

    TrashEntry entry{*where, title->get<std::string>(), *level, *when,
                     fileID->get<std::uint64_t>(), std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    if (maker != end && maker->is_string()) entry.maker = maker->get<std::string>();
    if (device != end && device->is_number_unsigned()) entry.device = device->get<std::uint64_t>();
    if (born != end && born->is_number_integer()) entry.born = born->get<std::int64_t>();
    if (hasInfo) {
        entry.info = TrashInfoID{deletionDate->get<std::string>(), infoID->get<std::uint64_t>(),
                                 infoChanged->get<std::int64_t>()};
    }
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
    // Birth time in nanoseconds: 2 s and 5 ns give 2,000,000,005. It is left unset when the file
    // system doesn't report one, and then `confirms` cannot compare it.
    Identity id{::makedev(info.stx_dev_major, info.stx_dev_minor), info.stx_ino, std::nullopt};
    if (info.stx_mask & STATX_BTIME) {
        id.born = static_cast<std::int64_t>(info.stx_btime.tv_sec) * 1'000'000'000 + info.stx_btime.tv_nsec;
    }
    return id;
}

// The .trashinfo of an item in a trash's "files" folder.
fs::path infoFileOf(const fs::path& item) {
    // For "<trash>/files/x" this gives "<trash>/info/x.trashinfo".
    return item.parent_path().parent_path() / "info" / (item.filename().string() + ".trashinfo");
}

// The identity of the .trashinfo at the path itself (a link is not followed); none unless it is a
// regular file with a DeletionDate.
std::optional<TrashInfoID> infoIdentity(const fs::path& path) {
    // O_NONBLOCK keeps the open from waiting should a FIFO sit at that name.
    const platform::Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!fd || ::fstat(fd.get(), &info) != 0) return std::nullopt;
    const auto text = readFile(fd.get(), 65536);
    if (!text) return std::nullopt;
    // The leading newline makes the key match only at the start of a line after the first. The
    // value runs to the next newline, or to the end when none follows. The inode and the change
    // time in nanoseconds make a rewritten or replaced .trashinfo differ.
    constexpr std::string_view key = "\nDeletionDate=";
    const auto at = text->find(key);
    if (at == std::string::npos) return std::nullopt;
    const auto start = at + key.size();
    return TrashInfoID{text->substr(start, text->find('\n', start) - start), static_cast<std::uint64_t>(info.st_ino),
                       static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec};
}

// Holds the ledger's lock file, beside it, for one read-modify-write.
platform::Fd lockBeside(const fs::path& file) {
    std::error_code error;
    // The folder must exist before the lock file can be created. A failure here shows up as the
    // failed open below.
    fs::create_directories(file.parent_path(), error);
    const fs::path lock = file.parent_path() / (file.filename().string() + ".lock");
    platform::Fd fd(::open(lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    int locked = -1;
    // The wait for the exclusive lock is retried when a signal interrupts it. No descriptor, or
    // any other error, leaves `locked` nonzero and throws.
    while (fd && (locked = ::flock(fd.get(), LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (locked != 0) throw std::runtime_error(ledgerNotUpdated);
    return fd;
}

}  // namespace

TrashLedger TrashLedger::forHome(const fs::path& home) {
    return TrashLedger(dataHomeFor(home) / "Brindlecap" / "trash.json");
}

// A missing, unreadable or non-array file reads as empty. A single undecodable entry also empties
// the whole result, so a following rewrite starts from nothing.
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
    // Inodes are used again and an item keeps its own through a restore and a new trashing: only
    // the .trashinfo written here tells that the item is still the one Brindlecap put there.
    if (!entry.info) return false;
    // A link at the path never confirms, because `identity` gives none for it.
    const auto id = identity(entry.path);
    if (!id || id->inode != entry.fileID) return false;
    // Device and birth time are compared only when the entry recorded them.
    if (entry.device && *entry.device != id->device) return false;
    if (entry.born && entry.born != id->born) return false;
    return infoIdentity(infoFileOf(entry.path)) == entry.info;
}

std::optional<TrashEntry> TrashLedger::record(const fs::path& path, std::string title, Safety safety, Date date,
                                              std::optional<std::string> maker) {
    // Both the trashed item and its .trashinfo must be readable, and inode 0 is refused. Without
    // all of them there is no entry, which the caller reports as the ledger not updated.
    const auto id = identity(path);
    auto info = infoIdentity(infoFileOf(path));
    if (!id || id->inode == 0 || !info) return std::nullopt;
    return TrashEntry{path.string(), std::move(title), safety,    date,   id->inode,
                      std::move(maker), id->device,  id->born, std::move(info)};
}

std::optional<TrashEntry> TrashLedger::entry(const fs::path& path) const {
    for (auto& entry : read()) {
        // Paths are compared as raw bytes. An earlier entry for the same path that no longer
        // confirms is passed over for a later one.
        if (entry.path == path.native() && confirms(entry)) return std::move(entry);
    }
    return std::nullopt;
}

// Each add also prunes the ledger: an old entry goes when a new one has its path or when it no
// longer confirms. The new entries are appended without being checked.
void TrashLedger::add(const std::vector<TrashEntry>& entries) const {
    rewrite([&](std::vector<TrashEntry> old) {
        std::vector<TrashEntry> kept;
        for (auto& entry : old) {
            const bool replaced = std::any_of(entries.begin(), entries.end(),
                                              [&](const TrashEntry& added) { return added.path == entry.path; });
            if (!replaced && confirms(entry)) kept.push_back(std::move(entry));
        }
        kept.insert(kept.end(), entries.begin(), entries.end());
        return kept;
    });
}

void TrashLedger::remove(const std::set<std::string>& paths) const {
    rewrite([&](std::vector<TrashEntry> old) {
        // Only exact path strings are removed; listed paths that aren't in the ledger are ignored,
        // and every other entry stays, confirmed or not.
        std::erase_if(old, [&](const TrashEntry& entry) { return paths.contains(entry.path); });
        return old;
    });
}

void TrashLedger::rewrite(const std::function<std::vector<TrashEntry>(std::vector<TrashEntry>)>& change) const {
    // Holding the lock across both the read and the save keeps two processes from losing each
    // other's changes. It is released when the descriptor closes, on return or on a throw.
    const platform::Fd lock = lockBeside(file);  // released when closed
    save(change(read()));
}

void TrashLedger::save(const std::vector<TrashEntry>& entries) const {
    nlohmann::ordered_json json = nlohmann::ordered_json::array();
    for (const auto& entry : entries) {
        // Ordered JSON keeps the field order stable. Optional fields are written only when
        // present, which `decodeEntry` accepts as absent.
        nlohmann::ordered_json item = {{"path", encodePath(entry.path)},
                                       {"title", entry.title},
                                       {"safety", rawValue(entry.safety)},
                                       {"date", formatISO8601(entry.date)},
                                       {"fileID", entry.fileID}};
        if (entry.maker) item["maker"] = *entry.maker;
        if (entry.device) item["device"] = *entry.device;
        if (entry.born) item["born"] = *entry.born;
        if (entry.info) {
            item["deletionDate"] = entry.info->deletionDate;
            item["infoID"] = entry.info->inode;
            item["infoChanged"] = entry.info->changed;
        }
        json.push_back(std::move(item));
    }
    // The replace handler swaps invalid UTF-8 in a title instead of throwing; paths are already
    // encoded. A failed atomic write leaves the old file and throws.
    if (!writeFileAtomically(file, json.dump(-1, ' ', false, Json::error_handler_t::replace))) {
        throw std::runtime_error(ledgerNotUpdated);
    }
}

}  // namespace corvale
