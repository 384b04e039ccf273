/*
 * Finds reclaimable Docker space: unused volumes, images and build cache from the disk-usage
 * summary, and freed space inside Colima's data disk. scan checks that the docker command exists,
 * that the engine is local and that it answers. It then runs the summary and verbose disk-usage
 * reports in the background while listing dangling volumes on the calling thread. Output is read
 * in either Docker's JSON or Podman's forms; a parse failure leaves rows out and sets a note
 * instead of failing the scan. Volume sizes from the verbose report are joined to the dangling
 * list by name before candidates builds the volume rows.
 */
#include "corvale/docker_scanner.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <future>
#include <map>
#include <nlohmann/json.hpp>

#include "corvale/disk.h"
#include "corvale/docker_engine.h"
#include "corvale/iso8601.h"
#include "corvale/shell.h"
#include "corvale/split.h"
#include "corvale/threads.h"
#include "scanners/tool_argument.h"

namespace corvale::DockerScanner {
namespace fs = std::filesystem;
namespace {

using json = nlohmann::json;

const std::string unreadable =
    "Brindlecap couldn't read some of Docker's answers, so Disk may show less of Docker than there "
    "is.";
// The comparison is strict, so a row of exactly this many bytes is left out.
constexpr std::int64_t reclaimableFloor = 100'000'000;  // a summary row needs more than this
// Also strict: exactly 2000000000 empty bytes gives no row.
constexpr std::int64_t colimaFloor = 2'000'000'000;     // the Colima row needs more than this

// Runs a docker command on a thread of its own, under the caller's stop token (or when its result
// is asked for, when no thread can be started).
std::future<CommandResult> start(std::vector<std::string> args, double timeout) {
    return inBackground([args = std::move(args), timeout] { return Shell::run("docker", args, timeout); });
}

// Gives none when the key is absent or holds anything but a string, such as a number.
std::optional<std::string> stringAt(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// Whether a tool ended well and printed something: an answer, to be read in some form.
bool answered(const CommandResult& result) {
    // Output made only of spaces, tabs and line breaks counts as no answer.
    return result.ok() && result.stdout.find_first_not_of(" \t\r\n") != std::string::npos;
}

// Podman ignores the format of the verbose report and prints its tables: the volumes' table has
// the name first and the size last.
std::optional<std::map<std::string, std::int64_t>> volumeTable(const std::string& report) {
    // The volumes header is sought only after the section heading; with no heading, the second
    // search starts at the end and finds nothing.
    const auto lines = splitLines(report);
    auto line = std::find_if(lines.begin(), lines.end(), [](std::string_view l) {
        return l.starts_with("Local Volumes space usage:");
    });
    line = std::find_if(line, lines.end(),
                        [](std::string_view l) { return l.starts_with("VOLUME NAME"); });
    if (line == lines.end()) return std::nullopt;
    std::map<std::string, std::int64_t> sizes;
    // Rows run until the next section heading. Tabs become spaces so tab- and space-separated
    // columns split alike, and rows with fewer than three fields or an unreadable size are
    // skipped.
    for (++line; line != lines.end() && !line->ends_with("space usage:"); ++line) {
        std::string row(*line);
        std::replace(row.begin(), row.end(), '\t', ' ');
        const auto fields = splitNonEmpty(row, ' ');
        if (fields.size() < 3) continue;
        if (const auto bytes = parseSize(fields.back()))
            sizes[std::string(fields.front())] = *bytes;
    }
    return sizes;
}

// Volume name to size, from the verbose disk-usage report: Docker's JSON, or Podman's table. None
// when it printed something neither reads.
std::optional<std::map<std::string, std::int64_t>> volumeSizes(const CommandResult& result) {
    // Parsed without exceptions: bad JSON yields a discarded value, which is not an array.
    const json report = json::parse(result.stdout, nullptr, false);
    if (!report.is_array()) {
        if (auto table = volumeTable(result.stdout)) return table;
        // Output that neither form can read gives none; a failed or blank run counts as no volumes
        // with sizes.
        return answered(result) ? std::nullopt
                                : std::optional(std::map<std::string, std::int64_t>{});
    }
    // A single element that is not an object makes the whole report read as having no sizes.
    for (const auto& element : report) {
        if (!element.is_object()) return std::map<std::string, std::int64_t>{};
    }
    std::map<std::string, std::int64_t> sizes;
    for (const auto& element : report) {
        const auto name = stringAt(element, "Name");
        const auto size = stringAt(element, "Size");
        if (!name || !size) continue;
        // A later row with an unreadable size removes any size already kept for the same name.
        if (const auto bytes = parseSize(*size)) {
            sizes[*name] = *bytes;
        } else {
            sizes.erase(*name);
        }
    }
    return sizes;
}

// A row's reclaimable bytes: Docker gives a size text, Podman the number ("Reclaimable", or
// "RawReclaimable" beside the text).
std::optional<std::int64_t> reclaimable(const json& row) {
    // Integer fields come first, RawReclaimable before Reclaimable, and negative ones are passed
    // over. After that a Reclaimable text is parsed; for example, 1.2GB gives 1200000000.
    for (const char* key : {"RawReclaimable", "Reclaimable"}) {
        const auto value = row.find(key);
        if (value != row.end() && value->is_number_integer() && value->get<std::int64_t>() >= 0)
            return value->get<std::int64_t>();
    }
    const auto text = stringAt(row, "Reclaimable");
    return text ? parseSize(*text) : std::nullopt;
}

// The images and build-cache rows of the disk-usage summary, in the order of its rows; none when
// it printed rows neither engine's form reads.
std::optional<std::vector<Candidate>> summaryCandidates(const CommandResult& summary) {
    std::vector<Candidate> found;
    bool read = false;
    // Rows that are not objects or lack a Type are skipped and do not count as read.
    for (const auto& row : DockerEngine::records(summary.text())) {
        if (!row.is_object()) continue;
        const auto type = stringAt(row, "Type");
        if (!type) continue;
        read = true;
        const auto bytes = reclaimable(row);
        // Rows whose reclaimable bytes are unknown or at most the floor are dropped; other types
        // are read but never offered.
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
                               "The next build takes longer, once. Cache used in the last 2 days "
                               "stays, so the number is an upper bound.",
                               *bytes, std::nullopt, Safety::safe,
                               CleanupAction::DockerBuildCache{}, std::nullopt, std::nullopt);
        }
    }
    // Having no readable row counts as unread only if something was printed; an empty summary
    // gives an empty list.
    if (!read && answered(summary)) return std::nullopt;
    return found;
}

// An optional sign, then decimal digits only; none when it does not fit 64 bits.
std::optional<std::int64_t> wholeNumber(std::string_view text) {
    // For example, +42 is read as 42 and -7 as -7, while +-7, 4a and an empty text give none;
    // values out of range fail in from_chars.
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

// Trims spaces and tabs only: "  42 " gives 42, and all blanks give an empty view.
std::string_view trimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The space Docker freed inside Colima's data disk that the host has not got back.
std::optional<std::int64_t> emptyColimaSpace(const ScanContext& context) {
    // The disk file must exist and colima must be on the path before anything runs inside the VM.
    const fs::path disk = context.home / ".colima/_lima/_disks/colima/datadisk";
    std::error_code error;
    if (!fs::exists(disk, error) || error) return std::nullopt;
    if (!Shell::find("colima")) return std::nullopt;
    // df inside the VM prints a header, then the bytes used on the data mount, so the last line
    // holds the number.
    const auto result =
        Shell::run("colima", {"ssh", "--", "df", "-B1", "--output=used", "/mnt/lima-colima"}, 20);
    if (!result.ok()) return std::nullopt;
    const auto lines = result.lines();
    if (lines.empty()) return std::nullopt;
    const auto used = wholeNumber(trimBlanks(lines.back()));
    if (!used) return std::nullopt;
    std::int64_t empty = 0;
    // Empty space is the host's allocated bytes for the disk file minus the bytes used inside it;
    // for example, 30000000000 allocated and 12000000000 used give 18000000000. A subtraction that
    // overflows gives none.
    if (__builtin_sub_overflow(DiskUsage::measure(disk).allocated, *used, &empty))
        return std::nullopt;
    return empty;
}

// True only for exactly 64 hex digits in either case, the name form that candidates pools as
// unnamed volumes.
bool isAnonymous(const std::string& name) {
    if (name.size() != 64) return false;
    for (const char c : name) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) return false;
    }
    return true;
}

}  // namespace

// Reads a decimal number followed directly by a unit in powers of 1000, ignoring anything after
// the unit. For example, 1.5GB gives 1500000000 and 512kB gives 512000. No leading digits, no
// unit, an unknown unit such as KiB, or a malformed number like 1.2.3 gives none.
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
    // Fractions of a byte are cut off, so 0.0005kB gives 0.
    const double bytes = std::trunc(value * factor);
    // 2^63 itself does not fit; anything not finite fails this test too.
    if (!(bytes >= 0 && bytes < 9223372036854775808.0)) return std::nullopt;
    return static_cast<std::int64_t>(bytes);
}

namespace {

// A creation time as Docker prints it (2024-05-01T12:34:56Z), or as Podman does, in Go's form of
// a time (2026-12-17 21:40:41.92 +0000 UTC).
std::optional<Date> creationTime(std::string_view text) {
    // Podman's text splits into a date, a time, an offset and an optional zone name; 2026-12-17,
    // 21:40:41.92 and +0000 are joined as 2026-12-17T21:40:41.92+0000 and parsed again.
    if (const auto date = parseISO8601(text)) return date;
    const auto parts = splitNonEmpty(text, ' ');
    if ((parts.size() != 3 && parts.size() != 4) ||
        !(parts[2].starts_with('+') || parts[2].starts_with('-')))
        return std::nullopt;
    return parseISO8601(std::string(parts[0]) + "T" + std::string(parts[1]) + std::string(parts[2]),
                        true);
}

// The dangling volumes with their creation times, in the order inspect prints them.
struct Volumes {
    VolumeList list;
    bool unreadable = false;  // the engine listed volumes, but not one creation time could be read
};

Volumes danglingVolumes() {
    // One inspect call covers every name; names that fitsAsArgument rejects are left off the
    // command.
    std::vector<std::string> args{"volume", "inspect", "--format", "{{.Name}}\t{{.CreatedAt}}"};
    const std::size_t fixed = args.size();
    for (auto& name :
         Shell::run("docker", {"volume", "ls", "-q", "-f", "dangling=true"}, 30).lines()) {
        if (fitsAsArgument(name)) args.push_back(std::move(name));
    }
    // With no dangling names, inspect is never run.
    if (args.size() == fixed) return {};

    Volumes volumes;
    bool dated = false;
    for (const auto& line : Shell::run("docker", args, 60).lines()) {
        const auto tab = line.find('\t');
        // A line needs exactly one tab, between name and time. A name is still kept, with no date,
        // when its time does not parse.
        if (tab == std::string::npos || line.find('\t', tab + 1) != std::string::npos) continue;
        std::string name = line.substr(0, tab);
        if (!fitsAsArgument(name)) continue;
        const auto created = creationTime(std::string_view(line).substr(tab + 1));
        dated = dated || created;
        volumes.list.emplace_back(std::move(name), created);
    }
    // The list counts as unreadable only when some volume was listed and none got a date; an empty
    // list is not unreadable.
    volumes.unreadable = !volumes.list.empty() && !dated;
    return volumes;
}

}  // namespace

VolumeList unusedVolumes() {
    return danglingVolumes().list;
}

// Volumes with no creation time, at most one whole day old, or with a name unfit as an argument
// are never offered. Unnamed ones are pooled into one row whatever their size. Named ones need a
// size above zero and get a row each, after the pooled row.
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

// Each early return gives no candidates: when there is no docker command, when the engine is
// elsewhere (with its note), or when the version query fails within 10 seconds.
ScanResult scan(const ScanContext& context) {
    if (!Shell::find("docker")) return ScanResult(Category::docker, {});
    // An engine on another computer is never asked.
    if (auto elsewhere = DockerEngine::elsewhere(DockerEngine::current()))
        return ScanResult(Category::docker, {}, std::move(elsewhere));
    if (!Shell::run("docker", {"version", "--format", "{{.Server.Version}}"}, 10).ok()) {
        return ScanResult(Category::docker, {}, notRunning);
    }

    // Both reports start before the dangling list is read, so the three commands overlap; get
    // waits for each one.
    auto summary = start({"system", "df", "--format", "{{json .}}"}, 120);
    auto verbose = start({"system", "df", "-v", "--format", "{{json .Volumes}}"}, 180);
    const auto dangling = danglingVolumes();
    const auto sizes = volumeSizes(verbose.get());
    auto sized = summaryCandidates(summary.get());

    // A dangling volume missing from the size map counts as 0 bytes, which keeps unnamed ones in
    // the pool but drops named ones.
    std::vector<DockerVolume> volumes;
    for (const auto& [name, created] : dangling.list) {
        std::int64_t bytes = 0;
        if (sizes) {
            if (const auto size = sizes->find(name); size != sizes->end()) bytes = size->second;
        }
        volumes.push_back({name, bytes, created});
    }
    auto found = candidates(volumes, context.now);
    // Rows come in this order: pooled unnamed volumes, named volumes, summary rows, then Colima.
    if (sized) found.insert(found.end(), std::make_move_iterator(sized->begin()), std::make_move_iterator(sized->end()));

    // Any failure inside emptyColimaSpace only leaves this row out and sets no note.
    if (const auto empty = emptyColimaSpace(context); empty && *empty > colimaFloor) {
        found.emplace_back(
            "colima-space", Category::docker, "Empty space in Colima",
            "Already deleted in Docker, but not yet given back to this computer. Nothing gets deleted.",
            *empty, std::nullopt, Safety::safe, CleanupAction::ReturnColimaSpace{}, std::nullopt,
            std::nullopt);
    }
    std::optional<std::string> note;
    // One note covers three reads: unreadable volume sizes, an unreadable summary, or dangling
    // volumes without a single date.
    if (!sizes || !sized || dangling.unreadable) note = unreadable;
    return ScanResult(Category::docker, std::move(found), std::move(note));
}

}  // namespace corvale::DockerScanner
