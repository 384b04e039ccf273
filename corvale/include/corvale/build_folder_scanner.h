#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "corvale/disk.h"
#include "corvale/models.h"
#include "corvale/project_index.h"
#include "corvale/scan_context.h"

namespace corvale::BuildFolderScanner {

// Fewer reclaimable bytes than this are not worth offering.
inline constexpr std::int64_t minimumBytes = 50'000'001;

// One candidate per idle checkout whose build folders git ignores, tracks nothing in and that free
// enough space: safe, unless the folders hold a git repository (blocked) or the walk could not
// read all of them (review). Folders strictly inside a folder to skip are left out.
ScanResult scan(const std::vector<BuildFolder>& folders, const std::vector<std::filesystem::path>& skipping,
                const ScanContext& context);

// The folders, in the given order, that git ignores in `checkout` and in which it tracks no file.
std::vector<std::filesystem::path> deletable(const std::vector<std::filesystem::path>& folders,
                                             const std::filesystem::path& checkout);

// The checkout's last use (the newest of its dates) when it has been idle for at least the
// setting's whole days; none without any date.
std::optional<Date> idleSince(const std::vector<std::optional<Date>>& dates, const ScanContext& context);

// The candidate for a checkout's deletable folders, when they free at least `minimumBytes`; the
// repositories in `usage` are named from the checkout.
std::optional<Candidate> offer(const std::filesystem::path& checkout, const std::vector<std::filesystem::path>& folders,
                               const DiskUsage& usage, Date lastUse, const ScanContext& context);

// "1× .build, 2× node_modules": a count per folder name, in plain ascending text order.
std::string summary(const std::vector<std::filesystem::path>& folders);

}  // namespace corvale::BuildFolderScanner
