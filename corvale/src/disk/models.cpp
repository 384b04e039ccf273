/*
 * Converts safety levels and categories to and from their raw forms, builds candidates and scan
 * results under their consistency rules, reads and writes scan settings as JSON, formats byte
 * counts for display and hashes actions and candidates field by field. The hashes feed each field
 * through one mixer, so candidates with equal fields hash alike.
 */
#include "corvale/models.h"

#include <cmath>
#include <functional>
#include <typeinfo>
#include <unordered_set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace corvale {

std::optional<Safety> safetyFromRaw(long long raw) {
    // Only 0, 1 and 2 convert; any other number, negative ones included, gives none rather than a
    // Safety with no case.
    if (raw < 0 || raw > 2) return std::nullopt;
    return static_cast<Safety>(raw);
}

std::string_view caseName(Safety safety) {
    switch (safety) {
        case Safety::safe: return "safe";
        case Safety::review: return "review";
        case Safety::blocked: return "blocked";
    }
    // Reached only by a value outside the three cases, which then reads as blocked.
    return "blocked";
}

namespace {
constexpr std::array<std::string_view, 11> categoryNames{"docker", "worktrees", "buildFolders", "simulators",
                                                         "xcode",  "android",   "caches",       "apps",
                                                         "agents", "models",    "trash"};
}

// Indexes by the enum's number, so categoryNames must list the categories in the enum's order.
std::string_view rawValue(Category category) { return categoryNames[static_cast<std::size_t>(category)]; }

// A linear search; text that names no category gives none.
std::optional<Category> categoryFromRaw(std::string_view raw) {
    for (Category c : allCategories) {
        if (rawValue(c) == raw) return c;
    }
    return std::nullopt;
}

bool CleanupAction::goesToTrash() const { return is<Delete>() || is<Trash>(); }

bool CleanupAction::removesSomething() const { return !is<ReturnColimaSpace>(); }

std::optional<std::string> CleanupAction::afterwards() const {
    if (goesToTrash()) return "to the Trash";
    if (is<EmptyTrash>()) return "gone for good";
    if (const auto* worktree = get<RemoveWorktree>(); worktree && worktree->branch)
        return "gone, branch stays";
    // Checked after the trash and worktree cases; every other action falls through to "gone at
    // once".
    if (is<ReturnColimaSpace>()) return std::nullopt;
    return "gone at once";
}

Candidate::Candidate(std::string id, Category category, std::string title, std::string reason, std::int64_t bytes,
                     std::optional<Date> lastUsed, Safety safety, std::optional<CleanupAction> action,
                     std::optional<std::filesystem::path> location, std::optional<std::string> maker)
    : id_(std::string(rawValue(category)) + ":" + id),
      category_(category),
      title_(std::move(title)),
      reason_(std::move(reason)),
      bytes_(bytes),
      lastUsed_(lastUsed),
      safety_(action ? safety : Safety::blocked),
      action_(safety == Safety::blocked ? std::nullopt : std::move(action)),
      location_(std::move(location)),
      maker_(std::move(maker)) {}

ScanResult::ScanResult(Category c, std::vector<Candidate> given, std::optional<std::string> n)
    : category(c), note(std::move(n)) {
    std::unordered_set<std::string> seen;
    for (auto& candidate : given) {
        // Keeps the first candidate for each id and drops later ones, keeping the given order.
        if (seen.insert(candidate.id()).second) candidates.push_back(std::move(candidate));
    }
}

ScanSettings::ScanSettings(const std::filesystem::path& home) {
    std::string root = home.string();
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    roots.push_back(root == "/" ? "/Projects" : root + "/Projects");
}

void to_json(nlohmann::json& json, const ScanSettings& s) {
    json = nlohmann::json{{"roots", s.roots},
                          {"buildIdleDays", s.buildIdleDays},
                          {"worktreeIdleDays", s.worktreeIdleDays},
                          {"unusedAppDays", s.unusedAppDays},
                          {"warnBelowGB", s.warnBelowGB},
                          {"warnDaysAhead", s.warnDaysAhead}};
}

void from_json(const nlohmann::json& json, ScanSettings& s) {
    // Decodes into a fresh object, so a missing key throws from at() and leaves `s` unchanged.
    ScanSettings decoded;
    decoded.roots = json.at("roots").get<std::vector<std::string>>();
    decoded.buildIdleDays = json.at("buildIdleDays").get<int>();
    decoded.worktreeIdleDays = json.at("worktreeIdleDays").get<int>();
    decoded.unusedAppDays = json.at("unusedAppDays").get<int>();
    decoded.warnBelowGB = json.at("warnBelowGB").get<int>();
    decoded.warnDaysAhead = json.at("warnDaysAhead").get<int>();
    s = std::move(decoded);
}

std::string formatBytes(std::int64_t bytes) {
    if (bytes == 0) return "Zero KB";
    const std::string sign = bytes < 0 ? "-" : "";
    const double magnitude = std::fabs(static_cast<double>(bytes));
    // Below 1000 bytes the whole count shows, with "byte" only for exactly 1.
    if (magnitude < 1000) {
        return sign + fmt::format("{} {}", static_cast<long long>(magnitude), magnitude == 1 ? "byte" : "bytes");
    }
    static constexpr std::array<std::string_view, 6> units{"KB", "MB", "GB", "TB", "PB", "EB"};
    static constexpr std::array<int, 6> decimals{0, 1, 2, 2, 2, 2};
    double value = magnitude / 1000;
    std::size_t unit = 0;
    // Move up a unit when rounding would show 1000 or more in this one.
    const auto rounded = [&](double v, std::size_t u) {
        const double scale = std::pow(10.0, decimals[u]);
        return std::round(v * scale) / scale;
    };
    // Rounding is checked in the unit's own precision: 999,999 bytes is 999.999 KB, which rounds
    // to 1000 at zero decimals, so it moves to 1.0 MB and prints "1 MB" once trimmed.
    while (unit + 1 < units.size() && rounded(value, unit) >= 1000) {
        value /= 1000;
        ++unit;
    }
    std::string text = fmt::format("{:.{}f}", rounded(value, unit), decimals[unit]);
    // Zeros are trimmed only after a decimal point, so a whole "100" keeps its zeros.
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    return sign + text + " " + std::string(units[unit]);
}

namespace {

struct Hasher {
    std::size_t value = 0;
    template <class T>
    void mix(const T& part) {
        value ^= std::hash<T>{}(part) + 0x9e3779b97f4a7c15ULL + (value << 6) + (value >> 2);
    }
    template <class T>
    void mix(const std::optional<T>& part) {
        // Presence is mixed first, so none differs from a value whose hash happens to match.
        mix(part.has_value());
        if (part) mix(*part);
    }
    template <class T>
    void mix(const std::vector<T>& parts) {
        // The size goes in first, so splitting the same parts differently changes the hash.
        mix(parts.size());
        for (const auto& part : parts) mix(part);
    }
};

}  // namespace

std::size_t hashValue(const CleanupAction& action) {
    return std::visit(
        [](const auto& a) {
            using T = std::decay_t<decltype(a)>;
            Hasher h;
            // The alternative's type goes in first, so two kinds of action with equal fields still
            // hash apart.
            h.mix(typeid(T).hash_code());
            // Each field is mixed only when this alternative has it, decided at compile time.
            if constexpr (requires { a.paths; }) h.mix(a.paths);
            if constexpr (requires { a.owner; }) h.mix(a.owner);
            if constexpr (requires { a.repo; }) h.mix(a.repo);
            if constexpr (requires { a.path; }) h.mix(a.path);
            if constexpr (requires { a.names; }) h.mix(a.names);
            if constexpr (requires { a.name; }) h.mix(a.name);
            if constexpr (requires { a.device; }) h.mix(a.device);
            if constexpr (requires { a.runtime; }) h.mix(a.runtime);
            return h.value;
        },
        action.value);
}

std::size_t hashValue(const Candidate& c) {
    Hasher h;
    h.mix(c.id());
    h.mix(c.category());
    h.mix(c.title());
    h.mix(c.reason());
    h.mix(c.bytes());
    h.mix(c.lastUsed());
    h.mix(c.safety());
    h.mix(c.action());
    h.mix(c.location());
    h.mix(c.maker());
    return h.value;
}

}  // namespace corvale
