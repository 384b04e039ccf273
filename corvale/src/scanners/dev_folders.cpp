/*
 * Offers developer leftovers and caches found under the home folder: Xcode build data, device
 * support and archives, Android emulators, and program caches. Each scan lists the direct children
 * of known folders through items and hands each child to offerFolder with an idle-day minimum, a
 * size floor and a judge. The judge gives the safety, reason and cleanup action, or no judgement
 * at all. A stop request ends a listing early, keeping what was found so far.
 */
#include <set>

#include "corvale/cancel.h"
#include "corvale/folder_scanner.h"
#include "corvale/model_scanner.h"
#include "scanners/leftover_folders.h"

namespace corvale::FolderScanner {
namespace fs = std::filesystem;
using namespace leftovers;
namespace {

// Decimal byte counts, 50 MB and 100 MB, passed to offerFolder as its size floor.
constexpr std::int64_t toolAtLeast = 50'000'000;  // Xcode and Android folders
constexpr std::int64_t cachesAtLeast = 100'000'000;
// Shared by cacheJudge's known download caches and the two folders that caches offers whole.
constexpr const char* downloadCacheReason = "Download cache; fills up again by itself.";

// Emulator and archive folders are titled without their extension, so Test.avd gives Test; other
// children keep their full name.
std::string childTitle(const fs::path& child) {
    const auto extension = child.extension();
    if (extension == ".avd" || extension == ".xcarchive") return child.stem().string();
    return child.filename().string();
}

// The candidates among the direct children of `folder`, in listing order.
std::vector<Candidate> items(const fs::path& folder, const ScanContext& context, Category category,
                             std::int64_t minIdleDays, std::int64_t atLeast, const Judge& judge) {
    // Every child gets its own title but shares the same category, idle days, floor and judge.
    std::vector<Candidate> found;
    for (const auto& child : children(folder)) {
        // A stop request ends the walk here and returns the candidates found so far.
        if (stopRequested()) break;
        if (auto candidate = offerFolder(
                child, context, {category, childTitle(child), minIdleDays, atLeast, judge, {}})) {
            found.push_back(std::move(*candidate));
        }
    }
    return found;
}

void append(std::vector<Candidate>& to, std::vector<Candidate> more) {
    to.insert(to.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

// Captures safety and reason by value, so the judge outlives this call. The size argument is
// ignored, and each child becomes a Delete of that path alone.
Judge deleteJudge(Safety safety, std::string reason) {
    return [=](const fs::path& child, std::int64_t) {
        return Judgement{safety, reason, CleanupAction::Delete{{child}, std::nullopt}};
    };
}

// Only .avd folders are judged. The emulator's .ini file beside it, such as Test.ini next to
// Test.avd, goes to the Trash with it when it exists; an error while checking counts as absent.
std::optional<Judgement> androidJudge(const fs::path& child, std::int64_t) {
    if (child.extension() != ".avd") return std::nullopt;
    std::vector<fs::path> paths{child};
    std::error_code error;
    if (const auto ini = fs::path(child).replace_extension(".ini"); fs::exists(ini, error))
        paths.push_back(ini);
    return Judgement{Safety::review, "Android emulator with everything on it.",
                     CleanupAction::Trash{paths}};
}

// The download caches of ten tools, under "Library/Caches" or ".cache". Yarn 1 spells its folder
// in lower case on Linux; the others keep one spelling.
const std::set<std::string>& downloadCaches() {
    static const std::set<std::string> names{
        "Homebrew", "pip",      "CocoaPods",  "org.swift.swiftpm", "Yarn",    "yarn",
        "go-build", "node-gyp", "typescript", "electron",          "uv"};
    return names;
}

// Names in the agent and model cache lists get no judgement here. Known download caches are safe
// to delete, and any other cache is marked review.
std::optional<Judgement> cacheJudge(const fs::path& child, std::int64_t) {
    const std::string name = child.filename().string();
    if (agentCacheNames().contains(name) || ModelScanner::cacheNames().contains(name))
        return std::nullopt;
    const CleanupAction action = CleanupAction::Delete{{child}, std::nullopt};
    if (downloadCaches().contains(name))
        return Judgement{Safety::safe, downloadCacheReason, action};
    return Judgement{Safety::review,
                     "Cache of a program with nothing open right now. May hold large downloads.",
                     action};
}

}  // namespace

// Keyed by cache folder name; cacheJudge reads only the keys.
const std::map<std::string, std::pair<std::string, std::string>>& agentCacheNames() {
    static const std::map<std::string, std::pair<std::string, std::string>> names{
        {"com.anthropic.claudefordesktop.ShipIt", {"Claude app update download", "Claude"}},
        {"Codex", {"Codex app cache", "Codex"}}};
    return names;
}

// Idle minimums are 7 days for DerivedData, 14 for both device support folders and 60 for
// archives; all share the 50 MB floor.
ScanResult xcode(const ScanContext& context) {
    const fs::path base = context.home / "Library/Developer/Xcode";
    auto found =
        items(base / "DerivedData", context, Category::xcode, 7, toolAtLeast,
              deleteJudge(Safety::safe, "Intermediate build files; Xcode makes them again."));
    const auto deviceSupport =
        deleteJudge(Safety::review, "Comes back when you connect a device with this version.");
    for (const char* name : {"iOS DeviceSupport", "watchOS DeviceSupport"}) {
        append(found, items(base / name, context, Category::xcode, 14, toolAtLeast, deviceSupport));
    }
    // Archives sit one level below the date folders Xcode makes; loose entries are never offered.
    const auto archive = [](const fs::path& child, std::int64_t) {
        return std::optional<Judgement>{
            {Safety::review,
             "Needed to read crashes from this version. Keep what's still in use out there.",
             CleanupAction::Trash{{child}}}};
    };
    // Each dated subfolder is listed in turn; any entry directly under Archives that is not a real
    // directory is passed over.
    for (const auto& dated : children(base / "Archives")) {
        if (isRealDirectory(dated))
            append(found, items(dated, context, Category::xcode, 60, toolAtLeast, archive));
    }
    return ScanResult(Category::xcode, std::move(found));
}

ScanResult android(const ScanContext& context) {
    return ScanResult(Category::android, items(context.home / ".android/avd", context,
                                               Category::android, 30, toolAtLeast, androidJudge));
}

ScanResult caches(const ScanContext& context) {
    // Caches have no idle minimum, and both roots share cacheJudge, so a name found under both is
    // judged alike.
    auto found = items(context.home / "Library/Caches", context, Category::caches, 0, cachesAtLeast,
                       cacheJudge);
    append(found,
           items(context.home / ".cache", context, Category::caches, 0, cachesAtLeast, cacheJudge));
    // These two go whole: nothing inside them is worth keeping apart.
    for (const auto& [path, title] :
         {std::pair{".npm/_cacache", "npm cache"}, std::pair{".gradle/caches", "Gradle cache"}}) {
        const fs::path folder = context.home / path;
        // Each of these folders is offered as a single item, with no idle minimum and the 100 MB
        // floor.
        const Offer offer{Category::caches,
                          title,
                          0,
                          cachesAtLeast,
                          always(Safety::safe, downloadCacheReason,
                                 CleanupAction::Delete{{folder}, std::nullopt}),
                          {}};
        if (auto candidate = offerFolder(folder, context, offer))
            found.push_back(std::move(*candidate));
    }
    return ScanResult(Category::caches, std::move(found));
}

}  // namespace corvale::FolderScanner
