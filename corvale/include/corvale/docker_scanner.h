#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvale/date.h"
#include "corvale/models.h"
#include "corvale/scan_context.h"

namespace corvale {

// One dangling Docker volume with its size.
struct DockerVolume {
    std::string name;             // as `docker volume inspect` printed it
    std::int64_t bytes = 0;       // from the verbose disk-usage report; 0 when it gives none
    std::optional<Date> created;  // none when missing or unreadable
    bool operator==(const DockerVolume&) const = default;
};

// The `docker` category: dangling volumes, unused images, the build cache and the space Colima's
// virtual disk could hand back. Asks `docker` and `colima`; keeps no state.
namespace DockerScanner {

using VolumeList = std::vector<std::pair<std::string, std::optional<Date>>>;

// The note of a scan whose Docker did not answer its version.
inline const std::string notRunning = "Docker isn't running. Start Colima to see what's inside.";

// The docker result of one scan. Never throws; a missing or failing tool means fewer candidates.
// An engine on another computer is never asked: the note says so. Reads Docker's forms of its
// answers and Podman's (behind podman-docker); the note says when an answer could be read in
// neither.
ScanResult scan(const ScanContext& context);

// The dangling volumes with their creation times, read afresh, in Docker's order; empty when there
// are none or Docker does not answer. Names that would read as an option are left out.
VolumeList unusedVolumes();

// The volume candidates: the group of old anonymous volumes first, then the old named volumes
// that hold something, in input order.
std::vector<Candidate> candidates(const std::vector<DockerVolume>& volumes, Date now);

// A Docker size text ("512kB", "1.5GB (37%)") in bytes; none for anything else or a value beyond
// 64 bits.
std::optional<std::int64_t> parseSize(std::string_view text);

}  // namespace DockerScanner
}  // namespace corvale
