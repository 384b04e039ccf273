#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "corvale/date.h"

namespace corvale {

// How a cleanup candidate is judged. Ordered: safe < review < blocked.
enum class Safety : int { safe = 0, review = 1, blocked = 2 };
inline constexpr std::array<Safety, 3> allSafeties{Safety::safe, Safety::review, Safety::blocked};
std::optional<Safety> safetyFromRaw(long long raw);
inline int rawValue(Safety safety) { return static_cast<int>(safety); }
std::string_view caseName(Safety safety);  // "safe", "review", "blocked"

// The kind of leftover, in the order the Disk tab lists them.
enum class Category { docker, worktrees, buildFolders, simulators, xcode, android, caches, apps, agents, models, trash };
inline constexpr std::array<Category, 11> allCategories{
    Category::docker, Category::worktrees, Category::buildFolders, Category::simulators,
    Category::xcode,  Category::android,   Category::caches,       Category::apps,
    Category::agents, Category::models,    Category::trash};
std::string_view rawValue(Category category);
std::optional<Category> categoryFromRaw(std::string_view raw);  // exact, case-sensitive

// What cleaning a candidate means. Code tests the alternative by type (`is`, `get`, std::visit),
// never by its index.
struct CleanupAction {
    // Moved to the Trash under the strict deletion rules; `owner` is the checkout whose git state
    // must still allow it.
    struct Delete {
        std::vector<std::filesystem::path> paths;
        std::optional<std::filesystem::path> owner;
        bool operator==(const Delete&) const = default;
    };
    // Moved to the Trash under the Trash rules (applications, folders).
    struct Trash {
        std::vector<std::filesystem::path> paths;
        bool operator==(const Trash&) const = default;
    };
    // Removed for good: items in the Trash that this application put there.
    struct EmptyTrash {
        std::vector<std::filesystem::path> paths;
        bool operator==(const EmptyTrash&) const = default;
    };
    struct RemoveOllamaModel {
        std::string name;
        bool operator==(const RemoveOllamaModel&) const = default;
    };
    // Removes the linked worktree at `path` from the repository `repo`; its branch, when it has
    // one, stays.
    struct RemoveWorktree {
        std::filesystem::path repo;
        std::filesystem::path path;
        std::optional<std::string> branch = std::nullopt;
        bool operator==(const RemoveWorktree&) const = default;
    };
    struct DockerVolumes {
        std::vector<std::string> names;
        bool operator==(const DockerVolumes&) const = default;
    };
    struct DockerImages {
        bool operator==(const DockerImages&) const = default;
    };
    struct DockerBuildCache {
        bool operator==(const DockerBuildCache&) const = default;
    };
    // Hands the free space inside Colima's virtual disk back; removes nothing.
    struct ReturnColimaSpace {
        bool operator==(const ReturnColimaSpace&) const = default;
    };
    struct EraseSimulator {
        std::string device;
        bool operator==(const EraseSimulator&) const = default;
    };
    struct DeleteSimulator {
        std::string device;
        bool operator==(const DeleteSimulator&) const = default;
    };
    struct DeleteRuntime {
        std::string runtime;
        bool operator==(const DeleteRuntime&) const = default;
    };

    using Value = std::variant<Delete, Trash, EmptyTrash, RemoveOllamaModel, RemoveWorktree, DockerVolumes,
                               DockerImages, DockerBuildCache, ReturnColimaSpace, EraseSimulator, DeleteSimulator,
                               DeleteRuntime>;
    Value value;

    template <class T>
        requires std::constructible_from<Value, T&&>
    CleanupAction(T&& action) : value(std::forward<T>(action)) {}

    template <class T>
    bool is() const {
        return std::holds_alternative<T>(value);
    }
    template <class T>
    const T* get() const {
        return std::get_if<T>(&value);
    }

    bool goesToTrash() const;       // Delete and Trash
    bool removesSomething() const;  // all but ReturnColimaSpace
    // What happens to the item once cleaned: "to the Trash", "gone for good", "gone at once",
    // "gone, branch stays" (a worktree on a branch); none for ReturnColimaSpace.
    std::optional<std::string> afterwards() const;

    bool operator==(const CleanupAction&) const = default;
};

// One thing that can go, or, when blocked, one thing shown for information. Fixed at creation:
// the id is prefixed with the category, and it is blocked exactly when it has no action.
class Candidate {
public:
    Candidate(std::string id, Category category, std::string title, std::string reason, std::int64_t bytes,
              std::optional<Date> lastUsed, Safety safety, std::optional<CleanupAction> action,
              std::optional<std::filesystem::path> location, std::optional<std::string> maker);

    const std::string& id() const { return id_; }
    Category category() const { return category_; }
    const std::string& title() const { return title_; }
    const std::string& reason() const { return reason_; }
    std::int64_t bytes() const { return bytes_; }
    const std::optional<Date>& lastUsed() const { return lastUsed_; }
    Safety safety() const { return safety_; }
    const std::optional<CleanupAction>& action() const { return action_; }
    const std::optional<std::filesystem::path>& location() const { return location_; }
    const std::optional<std::string>& maker() const { return maker_; }

    bool operator==(const Candidate&) const = default;

private:
    std::string id_;
    Category category_;
    std::string title_;
    std::string reason_;
    std::int64_t bytes_;
    std::optional<Date> lastUsed_;
    Safety safety_;
    std::optional<CleanupAction> action_;
    std::optional<std::filesystem::path> location_;
    std::optional<std::string> maker_;
};

// One scanner's answer for one category. Of candidates sharing an id, the first one stays.
struct ScanResult {
    ScanResult(Category category, std::vector<Candidate> candidates, std::optional<std::string> note = std::nullopt);

    Category category;
    std::vector<Candidate> candidates;
    std::optional<std::string> note;
    // Why this category's look is partial; none when it finished.
    std::optional<std::string> incomplete;
};

// What a scan looks at, and the free-space warning thresholds.
struct ScanSettings {
    ScanSettings() = default;
    // Roots: home/Projects; the thresholds at their defaults.
    explicit ScanSettings(const std::filesystem::path& home);

    std::vector<std::string> roots;
    int buildIdleDays = 14;
    int worktreeIdleDays = 3;
    int unusedAppDays = 90;
    int warnBelowGB = 50;
    int warnDaysAhead = 14;

    bool operator==(const ScanSettings&) const = default;
};
// Keys "roots", "buildIdleDays", "worktreeIdleDays", "unusedAppDays", "warnBelowGB",
// "warnDaysAhead"; every key is required when decoding, others are ignored.
void to_json(nlohmann::json& json, const ScanSettings& settings);
void from_json(const nlohmann::json& json, ScanSettings& settings);

// The result of a judgement: a safety and one sentence for the user.
struct Verdict {
    Safety safety;
    std::string reason;
    bool operator==(const Verdict&) const = default;
};

// A byte count in file style with decimal units: "Zero KB", "512 bytes", "12 KB", "1.5 MB",
// "2.35 GB".
std::string formatBytes(std::int64_t bytes);

// Hashes consistent with equality, so actions and candidates can key sets and maps.
std::size_t hashValue(const CleanupAction& action);
std::size_t hashValue(const Candidate& candidate);

}  // namespace corvale

template <>
struct std::hash<corvale::CleanupAction> {
    std::size_t operator()(const corvale::CleanupAction& action) const { return corvale::hashValue(action); }
};
template <>
struct std::hash<corvale::Candidate> {
    std::size_t operator()(const corvale::Candidate& candidate) const { return corvale::hashValue(candidate); }
};
