#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "corvale/disk.h"
#include "corvale/models.h"
#include "corvale/scan_context.h"

// Shared steps of the scanners that offer other tools' folders in the home folder.
namespace corvale::leftovers {

// The direct entries of a folder in listing order, hidden ones included; empty when it cannot be
// listed.
std::vector<std::filesystem::path> children(const std::filesystem::path& folder);

// The folder walker's figures, or none when the walker fails (the path cannot be opened).
std::optional<DiskUsage> measured(const std::filesystem::path& path);
// As `measured`, with 0 and 0 on failure; a list is the sum of its paths.
DiskUsage sizeOf(const std::filesystem::path& path);
DiskUsage sizeOf(const std::vector<std::filesystem::path>& paths);

// Replaces the measurement above on the calling thread while it lives (tests give exact sizes).
class MeasureOverride {
public:
    using Function = std::function<std::optional<DiskUsage>(const std::filesystem::path&)>;
    explicit MeasureOverride(Function function);
    ~MeasureOverride();
    MeasureOverride(const MeasureOverride&) = delete;
    MeasureOverride& operator=(const MeasureOverride&) = delete;

private:
    Function previous_;
};

// A judge's answer for a folder.
struct Judgement {
    Safety safety;
    std::string reason;  // the shared-blocks note is appended to it
    CleanupAction action;
};
// Given a folder and its idle days; nothing when the folder is not a candidate.
using Judge =
    std::function<std::optional<Judgement>(const std::filesystem::path&, std::int64_t idleDays)>;

struct Offer {
    Category category;
    std::string title;
    std::int64_t minIdleDays = 0;
    std::int64_t atLeast = 0;  // reclaimable bytes
    Judge judge;
    std::optional<std::string> maker;
};

// One folder through the shared chain, cheapest test first: not cancelled, a real directory where
// no disk is mounted, a modification date, idle long enough, wanted by the judge, not in use, big
// enough. The id is the folder's path.
std::optional<Candidate> offerFolder(const std::filesystem::path& folder,
                                     const ScanContext& context, const Offer& offer);

// A judge that always answers the same.
Judge always(Safety safety, std::string reason, CleanupAction action);

}  // namespace corvale::leftovers
