#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "corvale/date.h"
#include "corvale/models.h"
#include "corvale/scan_context.h"

namespace corvale {

// What identifies the .trashinfo Brindlecap wrote for an item: its DeletionDate text, and the info
// file's inode and change time (nanoseconds since 1970). A restore and a new trashing by any tool
// write a new .trashinfo, even when the item keeps its inode.
struct TrashInfoID {
    std::string deletionDate;
    std::uint64_t inode = 0;
    std::int64_t changed = 0;

    bool operator==(const TrashInfoID&) const = default;
};

// One item Brindlecap moved to the Trash.
struct TrashEntry {
    std::string path;  // where the item lies in the Trash, as the move reported it
    std::string title;
    Safety safety = Safety::review;
    Date date = 0;  // when it was moved
    std::uint64_t fileID = 0;  // its inode in the Trash; never 0 in entries written here
    std::optional<std::string> maker;
    // Its device and its birth time (nanoseconds since 1970) in the Trash, which tell a reused
    // inode apart; absent when unknown (entries written before they were kept, file systems without
    // birth times).
    std::optional<std::uint64_t> device;
    std::optional<std::int64_t> born;
    // Its .trashinfo; absent in entries written before it was kept, which confirm nothing.
    std::optional<TrashInfoID> info;

    bool operator==(const TrashEntry&) const = default;
};

// The sentence for a ledger that could not be rewritten.
inline constexpr const char* ledgerNotUpdated = "Brindlecap couldn't update its list of what it put in the Trash.";

// The ledger "trash.json": a JSON array of entries, oldest first, with the keys "path", "title",
// "safety" (0 safe, 1 review, 2 blocked), "date" (ISO 8601, whole seconds, UTC), "fileID", and
// "maker", "device", "born" and the .trashinfo's "deletionDate", "infoID" and "infoChanged" (those
// three together), each left out when none. A path that is not UTF-8 is written as a
// percent-encoded "file://" URL and read back byte for byte. Every call reads the file afresh; a file
// that is missing or has one bad value anywhere reads as empty. Rewrites hold a `flock` on
// "trash.json.lock" beside it, so that cleaners running at once lose no entry.
struct TrashLedger {
    explicit TrashLedger(std::filesystem::path file) : file(std::move(file)) {}
    // The ledger in the application data folder of the given home folder.
    static TrashLedger forHome(const std::filesystem::path& home);

    std::vector<TrashEntry> read() const;
    // The first entry recorded for this path that confirms the item there (see `confirms`).
    std::optional<TrashEntry> entry(const std::filesystem::path& path) const;
    // Whether the very object the entry recorded still lies at its path: same inode (and device and
    // birth time when recorded), not a link, and with the very .trashinfo recorded beside it.
    static bool confirms(const TrashEntry& entry);
    // An entry recording the item now at `path` and its .trashinfo with their identities; none when
    // either can't be read.
    static std::optional<TrashEntry> record(const std::filesystem::path& path, std::string title, Safety safety,
                                            Date date, std::optional<std::string> maker);

    // Appends the entries after the kept ones: an old entry stays only while it still confirms its
    // item and no new entry takes its path. Throws std::runtime_error (`ledgerNotUpdated`) when the
    // file can't be locked or written.
    void add(const std::vector<TrashEntry>& entries) const;
    // Drops the entries of these paths. Throws like `add`.
    void remove(const std::set<std::string>& paths) const;

    std::filesystem::path file;

private:
    // Reads the entries, keeps what `change` leaves and writes them back, under the lock.
    void rewrite(const std::function<std::vector<TrashEntry>(std::vector<TrashEntry>)>& change) const;
    void save(const std::vector<TrashEntry>& entries) const;
};

// The `trash` category: what Brindlecap put in the Trash and is still there unchanged.
namespace TrashScanner {
// Reads only `home` from the context; never fails.
ScanResult scan(const ScanContext& context);
}  // namespace TrashScanner

}  // namespace corvale
