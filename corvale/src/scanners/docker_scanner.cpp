#include "corvale/docker_scanner.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <future>
#include <map>
#include <nlohmann/json.hpp>

#include "corvale/disk.h"
#include "corvale/iso8601.h"
#include "corvale/shell.h"
#include "corvale/threads.h"
#include "scanners/tool_argument.h"

namespace corvale::DockerScanner {
namespace fs = std::filesystem;
namespace {

using json = nlohmann::json;

const std::string notRunning = "Docker isn't running. Start Colima to see what's inside.";
constexpr std::int64_t reclaimableFloor = 100'000'000;  // a summary row needs more than this
constexpr std::int64_t colimaFloor = 2'000'000'000;     // the Colima row needs more than this

// Runs a docker command on a thread of its own, under the caller's stop token (or when its result
// is asked for, when no thread can be started).
std::future<CommandResult> start(std::vector<std::string> args, double timeout) {
    return inBackground([args = std::move(args), timeout] { return Shell::run("docker", args, timeout); });
}

std::optional<std::string> stringAt(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// Volume name to size, from the verbose disk-usage report.
std::map<std::string, std::int64_t> volumeSizes(const CommandResult& result) {
    const json report = json::parse(result.stdout, nullptr, false);
    if (!report.is_array()) return {};
    for (const auto& element : report) {
        if (!element.is_object()) return {};
    }
    std::map<std::string, std::int64_t> sizes;
    for (const auto& element : report) {
        const auto name = stringAt(element, "Name");
        const auto size = stringAt(element, "Size");
        if (!name || !size) continue;
        if (const auto bytes = parseSize(*size)) {
            sizes[*name] = *bytes;
        } else {
            sizes.erase(*name);
        }
    }
    return sizes;
}

// The images and build-cache rows of the disk-usage summary, in the order of its lines.
std::vector<Candidate> summaryCandidates(const CommandResult& summary) {
    std::vector<Candidate> found;
    for (const auto& line : summary.lines()) {
        const json row = json::parse(line, nullptr, false);
        if (!row.is_object()) continue;
        const auto type = stringAt(row, "Type");
        const auto reclaimable = stringAt(row, "Reclaimable");
        if (!type || !reclaimable) continue;
        const auto bytes = parseSize(*reclaimable);
        if (!bytes || *bytes <= reclaimableFloor) continue;
        if (*type == "Images") {
            found.emplace_back(
                "images", Category::docker, "Images without a container",
                "Older than 2 days. Downloaded or built again when you need them. The number is an "
                "upper bound.",
                *bytes, std::nullopt, Safety::review, CleanupAction::DockerImages{}, std::nullopt,
                std::nullopt);
        } else if (*type == "Build Cache") {
            found.emplace_back("cache", Category::docker, "Build cache",
                               "The next build takes longer, once. The number is an upper bound.",
                               *bytes, std::nullopt, Safety::safe,
                               CleanupAction::DockerBuildCache{}, std::nullopt, std::nullopt);
        }
    }
    return found;
}

// An optional sign, then decimal digits only; none when it does not fit 64 bits.
std::optional<std::int64_t> wholeNumber(std::string_view text) {
    const bool plus = text.starts_with('+');
    if (plus) text.remove_prefix(1);  // from_chars reads a minus but not a plus
    const std::string_view digits = !plus && text.starts_with('-') ? text.substr(1) : text;
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string_view trimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The space Docker freed inside Colima's data disk that the host has not got back.
std::optional<std::int64_t> emptyColimaSpace(const ScanContext& context) {
    const fs::path disk = context.home / ".colima/_lima/_disks/colima/datadisk";
    std::error_code error;
    if (!fs::exists(disk, error) || error) return std::nullopt;
    if (!Shell::find("colima")) return std::nullopt;
    const auto result =
        Shell::run("colima", {"ssh", "--", "df", "-B1", "--output=used", "/mnt/lima-colima"}, 20);
    if (!result.ok()) return std::nullopt;
    const auto lines = result.lines();
    if (lines.empty()) return std::nullopt;
    const auto used = wholeNumber(trimBlanks(lines.back()));
    if (!used) return std::nullopt;
    std::int64_t empty = 0;
    if (__builtin_sub_overflow(DiskUsage::measure(disk).allocated, *used, &empty))
        return std::nullopt;
    return empty;
}

bool isAnonymous(const std::string& name) {
    if (name.size() != 64) return false;
    for (const char c : name) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) return false;
    }
    return true;
}

}  // namespace

std::optional<std::int64_t> parseSize(std::string_view text) {
    const auto numberEnd = text.find_first_not_of("0123456789.");
    if (numberEnd == 0 || numberEnd == std::string_view::npos) return std::nullopt;
    const std::string_view number = text.substr(0, numberEnd);
    const std::string_view rest = text.substr(numberEnd);

    double factor = 0;
    if (rest.starts_with("B"))
        factor = 1;
    else if (rest.starts_with("kB"))
        factor = 1e3;
    else if (rest.starts_with("MB"))
        factor = 1e6;
    else if (rest.starts_with("GB"))
        factor = 1e9;
    else if (rest.starts_with("TB"))
        factor = 1e12;
    else
        return std::nullopt;

    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
    const double bytes = std::trunc(value * factor);
    // 2^63 itself does not fit; anything not finite fails this test too.
    if (!(bytes >= 0 && bytes < 9223372036854775808.0)) return std::nullopt;
    return static_cast<std::int64_t>(bytes);
}

VolumeList unusedVolumes() {
    std::vector<std::string> args{"volume", "inspect", "--format", "{{.Name}}\t{{.CreatedAt}}"};
    const std::size_t fixed = args.size();
    for (auto& name :
         Shell::run("docker", {"volume", "ls", "-q", "-f", "dangling=true"}, 30).lines()) {
        if (fitsAsArgument(name)) args.push_back(std::move(name));
    }
    if (args.size() == fixed) return {};

    VolumeList volumes;
    for (const auto& line : Shell::run("docker", args, 60).lines()) {
        const auto tab = line.find('\t');
        if (tab == std::string::npos || line.find('\t', tab + 1) != std::string::npos) continue;
        std::string name = line.substr(0, tab);
        if (!fitsAsArgument(name)) continue;
        volumes.emplace_back(std::move(name),
                             parseISO8601(std::string_view(line).substr(tab + 1)));
    }
    return volumes;
}

std::vector<Candidate> candidates(const std::vector<DockerVolume>& volumes, Date now) {
    std::vector<const DockerVolume*> anonymous;
    std::vector<const DockerVolume*> named;
    for (const auto& volume : volumes) {
        if (!volume.created || wholeDays(*volume.created, now) <= 1 || !fitsAsArgument(volume.name))
            continue;
        if (isAnonymous(volume.name)) {
            anonymous.push_back(&volume);
        } else if (volume.bytes > 0) {
            named.push_back(&volume);
        }
    }

    std::vector<Candidate> result;
    if (!anonymous.empty()) {
        std::int64_t bytes = 0;
        std::vector<std::string> names;
        for (const auto* volume : anonymous) {
            // Saturates rather than wrapping on absurd sizes.
            if (__builtin_add_overflow(bytes, volume->bytes, &bytes)) bytes = INT64_MAX;
            names.push_back(volume->name);
        }
        result.emplace_back(
            "anonymous-volumes", Category::docker,
            std::to_string(anonymous.size()) + " unnamed volumes",
            "Left over from containers that no longer exist, mostly test databases. Gone is gone.",
            bytes, std::nullopt, Safety::review, CleanupAction::DockerVolumes{std::move(names)},
            std::nullopt, std::nullopt);
    }
    for (const auto* volume : named) {
        result.emplace_back("volume-" + volume->name, Category::docker, "Volume " + volume->name,
                            "No container uses it now, but it may be a database. Gone is gone.",
                            volume->bytes, volume->created, Safety::review,
                            CleanupAction::DockerVolumes{{volume->name}}, std::nullopt,
                            std::nullopt);
    }
    return result;
}

ScanResult scan(const ScanContext& context) {
    if (!Shell::find("docker")) return ScanResult(Category::docker, {});
    if (!Shell::run("docker", {"version", "--format", "{{.Server.Version}}"}, 10).ok()) {
        return ScanResult(Category::docker, {}, notRunning);
    }

    auto summary = start({"system", "df", "--format", "{{json .}}"}, 120);
    auto verbose = start({"system", "df", "-v", "--format", "{{json .Volumes}}"}, 180);
    const auto dangling = unusedVolumes();
    const auto sizes = volumeSizes(verbose.get());

    std::vector<DockerVolume> volumes;
    for (const auto& [name, created] : dangling) {
        const auto size = sizes.find(name);
        volumes.push_back({name, size == sizes.end() ? 0 : size->second, created});
    }
    auto found = candidates(volumes, context.now);
    for (auto& candidate : summaryCandidates(summary.get())) found.push_back(std::move(candidate));

    if (const auto empty = emptyColimaSpace(context); empty && *empty > colimaFloor) {
        found.emplace_back(
            "colima-space", Category::docker, "Empty space in Colima",
            "Already deleted in Docker, but not yet given back to this computer. Nothing gets deleted.",
            *empty, std::nullopt, Safety::safe, CleanupAction::ReturnColimaSpace{}, std::nullopt,
            std::nullopt);
    }
    return ScanResult(Category::docker, std::move(found));
}

}  // namespace corvale::DockerScanner
