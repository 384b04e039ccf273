#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "corvale/date.h"
#include "corvale/models.h"
#include "corvale/scan_context.h"

namespace corvale {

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

    bool operator==(const TrashEntry&) const = default;
};

// The ledger "trash.json": a JSON array of entries, oldest first, with the keys "path", "title",
// "safety" (0 safe, 1 review, 2 blocked), "date" (ISO 8601, whole seconds, UTC), "fileID", and
// "maker", "device" and "born", each left out when none. A path that is not UTF-8 is written as a
// percent-encoded "file://" URL and read back byte for byte. Every call reads the file afresh; a file
// that is missing or has one bad value anywhere reads as empty.
struct TrashLedger {
    explicit TrashLedger(std::filesystem::path file) : file(std::move(file)) {}
    // The ledger in the application data folder of the given home folder.
    static TrashLedger forHome(const std::filesystem::path& home);

    std::vector<TrashEntry> read() const;
    // The first entry recorded for this path that confirms the item there (see `confirms`).
    std::optional<TrashEntry> entry(const std::filesystem::path& path) const;
    // Whether the very object the entry recorded still lies at its path: same inode (and device and
    // birth time when recorded), and not a link.
    static bool confirms(const TrashEntry& entry);
    // An entry recording the item now at `path` with its identity; none when it can't be read.
    static std::optional<TrashEntry> record(const std::filesystem::path& path, std::string title, Safety safety,
                                            Date date, std::optional<std::string> maker);

    // Appends the entries after the kept ones: an old entry stays only while it still confirms its
    // item and no new entry takes its path. Throws std::runtime_error when the file can't be written.
    void add(const std::vector<TrashEntry>& entries) const;
    // Drops the entries of these paths. Throws like `add`.
    void remove(const std::set<std::string>& paths) const;

    std::filesystem::path file;

private:
    void save(const std::vector<TrashEntry>& entries) const;
};

// The `trash` category: what Brindlecap put in the Trash and is still there unchanged.
namespace TrashScanner {
// Reads only `home` from the context; never fails.
ScanResult scan(const ScanContext& context);
}  // namespace TrashScanner

}  // namespace corvale
