#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvale::usage {

// The bytes read of each log file by a 64-bit hash of its path: 16 bytes a log, sorted for lookup.
class OffsetTable {
public:
    OffsetTable() = default;
    explicit OffsetTable(std::vector<std::pair<std::uint64_t, std::int64_t>> offsets);
    explicit OffsetTable(const std::vector<std::pair<std::string, std::int64_t>>& byPath);

    static std::uint64_t keyOf(std::string_view path);

    std::optional<std::int64_t> find(std::uint64_t key) const;
    std::optional<std::int64_t> find(std::string_view path) const { return find(keyOf(path)); }
    std::size_t size() const { return offsets_.size(); }

private:
    std::vector<std::pair<std::uint64_t, std::int64_t>> offsets_;  // by key
};

}  // namespace corvale::usage
