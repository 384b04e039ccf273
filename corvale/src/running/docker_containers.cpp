// The running containers as docker lists them, with the memory its statistics report.
#include <date/date.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "corvale/docker_engine.h"
#include "corvale/running_scanner.h"
#include "corvale/shell.h"
#include "corvale/split.h"
#include "running/words.h"

namespace corvale::RunningScanner {
namespace {

using MemoryById = std::vector<std::pair<std::string, std::int64_t>>;

// Reads "docker stats" lines of the form "ID<tab>USED / LIMIT" and keeps only the used figure, so
// "abc123<tab>12.5MiB / 1.9GiB" gives ("abc123", 13107200). A line without exactly two non-empty
// tab fields is skipped, and an id seen again takes its later figure.
MemoryById memoryById(std::string_view stats) {
    MemoryById memory;
    for (const auto line : splitLines(stats)) {
        const auto fields = splitNonEmpty(line, '\t');
        if (fields.size() != 2) continue;
        const auto usage = splitNonEmpty(fields[1], '/');
        if (usage.empty()) continue;
        const std::string id(fields[0]);
        const auto figure = bytes(usage.front());
        const auto known = std::find_if(memory.begin(), memory.end(),
                                        [&](const auto& m) { return m.first == id; });
        if (known != memory.end()) {
            known->second = figure;
        } else {
            memory.emplace_back(id, figure);
        }
    }
    return memory;
}

// Each comma-separated piece that words::nameAndValue accepts becomes one label, and a repeated
// key keeps its last value.
std::map<std::string, std::string> labelsOf(std::string_view text) {
    std::map<std::string, std::string> labels;
    for (const auto piece : splitNonEmpty(text, ',')) {
        if (const auto label = words::nameAndValue(piece))
            labels[std::string(label->first)] = label->second;
    }
    return labels;
}

// Reads exactly `count` characters at `at` as a number. It fails when the text is too short, when
// any of those characters is left unread, or when the first is a minus sign, which from_chars
// would otherwise take for a signed T.
template <class T>
bool digits(std::string_view text, std::size_t at, std::size_t count, T& out) {
    if (at + count > text.size()) return false;
    const char* begin = text.data() + at;
    const auto [end, error] = std::from_chars(begin, begin + count, out);
    return error == std::errc() && end == begin + count && (count == 0 || begin[0] != '-');
}

// "yyyy-MM-dd HH:mm:ss Z" over the first 25 characters: a date, a time and a numeric zone offset
// ("2024-05-01 09:30:00 +0200"); what follows, such as a zone name, is cut off.
std::optional<Date> creationDate(std::string_view text) {
    text = text.substr(0, 25);
    int year = 0;
    unsigned month = 0, day = 0;
    int hour = 0, minute = 0, second = 0, zoneHours = 0, zoneMinutes = 0;
    const bool shaped = text.size() == 25 && text[4] == '-' && text[7] == '-' && text[10] == ' ' &&
                        text[13] == ':' && text[16] == ':' && text[19] == ' ' &&
                        (text[20] == '+' || text[20] == '-');
    if (!shaped || !digits(text, 0, 4, year) || !digits(text, 5, 2, month) ||
        !digits(text, 8, 2, day) || !digits(text, 11, 2, hour) || !digits(text, 14, 2, minute) ||
        !digits(text, 17, 2, second) || !digits(text, 21, 2, zoneHours) ||
        !digits(text, 23, 2, zoneMinutes)) {
        return std::nullopt;
    }
    const date::year_month_day ymd{date::year(year), date::month(month), date::day(day)};
    // ymd.ok() rejects days such as February 30. The bound on seconds lets a leap second through.
    if (!ymd.ok() || hour > 23 || minute > 59 || second > 60 || zoneMinutes > 59)
        return std::nullopt;
    // The offset is subtracted to reach UTC, so "+0200" gives 7200 and a local 09:30 becomes
    // 07:30.
    const int offset = (text[20] == '-' ? -1 : 1) * (zoneHours * 3600 + zoneMinutes * 60);
    const auto days = date::sys_days(ymd).time_since_epoch().count();
    // For "2024-05-01 09:30:00 +0200": 19844 days × 86400 = 1714521600, plus 34200 for the time,
    // minus 7200 for the offset, gives 1714548600.
    return static_cast<Date>(days) * 86400 + hour * 3600 + minute * 60 + second - offset;
}

// One listed container in either engine's form: Docker's ID, name, "k=v,..." labels and creation
// text, or Podman's Id, list of names, label object (or null) and creation in seconds since 1970.
std::optional<Box> containerOf(const nlohmann::json& row) {
    if (!row.is_object()) return std::nullopt;
    const auto field = [&](const char* key) {
        const auto found = row.find(key);
        return found != row.end() ? &*found : nullptr;
    };
    const auto* names = field("Names");
    // The engine is told by the shape of Names: an array is Podman's, and anything else is read as
    // Docker's string.
    const bool podman = names && names->is_array();
    const auto* id = field(podman ? "Id" : "ID");
    const auto* labels = field("Labels");
    if (!id || !id->is_string() || !labels) return std::nullopt;
    Box box;
    box.id = id->get<std::string>();
    if (!podman) {
        const auto* created = field("CreatedAt");
        if (!names || !names->is_string() || !labels->is_string() || !created ||
            !created->is_string())
            return std::nullopt;
        box.name = names->get<std::string>();
        box.labels = labelsOf(labels->get_ref<const std::string&>());
        box.started = creationDate(created->get_ref<const std::string&>());
        return box;
    }
    // A Podman row needs at least one name, and the first name must be a string. Labels must be an
    // object or null; labels that are not strings are dropped below.
    if (names->empty() || !names->front().is_string() ||
        !(labels->is_object() || labels->is_null()))
        return std::nullopt;
    box.name = names->front().get<std::string>();
    if (labels->is_object()) {
        for (const auto& [key, value] : labels->items()) {
            if (value.is_string()) box.labels[key] = value.get<std::string>();
        }
    }
    // A missing, non-numeric or non-positive Created leaves the start unknown rather than failing
    // the row.
    if (const auto* created = field("Created");
        created && created->is_number() && created->get<double>() > 0)
        box.started = created->get<double>();
    return box;
}

}  // namespace

std::vector<Box> containers() {
    // Containers on another computer are not this computer's to list or stop.
    if (!Shell::find("docker", Shell::effectivePath()) || !DockerEngine::current().local) return {};
    // The list asks for one JSON record per container with full ids, and nothing is listed when
    // the command fails or prints no lines.
    const auto listed = Shell::run("docker", {"ps", "--no-trunc", "--format", "{{json .}}"}, 15);
    if (!listed.ok() || listed.lines().empty()) return {};
    // When stats fail, the empty text gives every container a memory of 0.
    const auto stats =
        Shell::run("docker", {"stats", "--no-stream", "--format", "{{.ID}}\t{{.MemUsage}}"}, 30);
    return parseContainers(listed.text(), stats.ok() ? stats.text() : "");
}

std::vector<Box> parseContainers(std::string_view text, std::string_view stats) {
    const auto memory = memoryById(stats);
    std::vector<Box> boxes;
    const auto add = [&](const nlohmann::json& row) {
        auto box = containerOf(row);
        // Rows that fail to parse, or whose id isSafeId rejects, are dropped.
        if (!box || !isSafeId(box->id)) return;
        // A stats id counts for a listed id that begins with it, so a shortened id still matches;
        // the first such entry wins.
        const auto figure = std::find_if(memory.begin(), memory.end(), [&](const auto& m) {
            return box->id.starts_with(m.first);
        });
        box->memory = figure != memory.end() ? figure->second : 0;
        boxes.push_back(std::move(*box));
    };
    for (const auto& row : DockerEngine::records(text)) add(row);
    return boxes;
}

// Turns a figure such as "1.5GiB" into bytes: 1.5 × 1073741824 = 1610612736, truncated toward
// zero. The units are tried in order, so "B" comes last, after every suffix that ends in it. An
// unknown unit, a malformed number or blank text gives 0.
std::int64_t bytes(std::string_view text) {
    static constexpr std::pair<std::string_view, double> units[]{
        {"GiB", 1073741824.0}, {"MiB", 1048576.0}, {"KiB", 1024.0}, {"GB", 1e9},
        {"MB", 1e6},           {"kB", 1e3},        {"B", 1.0},
    };
    const auto start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) return 0;
    text = text.substr(start, text.find_last_not_of(" \t") - start + 1);
    for (const auto& [suffix, factor] : units) {
        if (!text.ends_with(suffix)) continue;
        auto number = text.substr(0, text.size() - suffix.size());
        // from_chars takes no leading '+', so one is dropped; "+-" is left as it is and fails to
        // parse.
        if (number.starts_with('+') && number.size() > 1 && number[1] != '-')
            number.remove_prefix(1);
        double value = 0;
        const auto [end, error] =
            std::from_chars(number.data(), number.data() + number.size(), value);
        if (number.empty() || error != std::errc() || end != number.data() + number.size())
            return 0;
        const double product = std::trunc(value * factor);
        // Not finite or beyond 64 bits: no figure rather than an undefined conversion.
        if (!std::isfinite(product) || std::abs(product) >= 9.2233720368547758e18) return 0;
        return static_cast<std::int64_t>(product);
    }
    return 0;
}

}  // namespace corvale::RunningScanner
