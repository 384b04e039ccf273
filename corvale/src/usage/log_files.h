#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "corvale/date.h"

namespace corvale::usage {

// One log file of a listing; its path lives in the listing.
struct LogFile {
    std::string_view path;
    std::int64_t size = 0;
    Date modified = 0;
};

// Log files in walk order, their paths kept together in one buffer: a listing of many thousand
// files makes a few large allocations rather than one per file.
class LogList {
public:
    class Iterator {
    public:
        Iterator(const LogList* list, std::size_t at) : list_(list), at_(at) {}
        LogFile operator*() const { return (*list_)[at_]; }
        Iterator& operator++() {
            ++at_;
            return *this;
        }
        bool operator==(const Iterator&) const = default;

    private:
        const LogList* list_;
        std::size_t at_;
    };

    // Adds folder + "/" + name.
    void add(std::string_view folder, std::string_view name, std::int64_t size, Date modified);
    void append(const LogList& other);
    // Room for `count` files whose paths take `pathBytes` in all.
    void reserve(std::size_t count, std::size_t pathBytes);

    std::size_t size() const { return files_.size(); }
    std::size_t pathBytes() const { return paths_.size(); }
    bool empty() const { return files_.empty(); }
    LogFile operator[](std::size_t i) const {
        const Entry& entry = files_[i];
        return {std::string_view(paths_).substr(entry.at, entry.length), entry.size, entry.modified};
    }
    Iterator begin() const { return {this, 0}; }
    Iterator end() const { return {this, files_.size()}; }

private:
    struct Entry {
        std::size_t at = 0;
        std::size_t length = 0;
        std::int64_t size = 0;
        Date modified = 0;
    };
    std::string paths_;
    std::vector<Entry> files_;
};

// The regular files named "*.jsonl" anywhere below `folder` (hidden ones too), in walk order; then
// those below the folders that links in it lead to, as reached through the links, each real folder
// read once (a link to a file is not followed). A folder that cannot be read gives nothing.
LogList logFiles(const std::filesystem::path& folder);

}  // namespace corvale::usage
