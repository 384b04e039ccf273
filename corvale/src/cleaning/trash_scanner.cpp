#include <algorithm>
#include <ctime>
#include <string>

#include "corvale/disk.h"
#include "corvale/paths.h"
#include "corvale/trash_ledger.h"
#include "platform/trash.h"

namespace corvale {
namespace {

// The day of the month and the full month name in the user's locale, such as "March 3".
std::string dayAndMonth(Date date) {
    const std::time_t seconds = static_cast<std::time_t>(date);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char month[64];
    if (std::strftime(month, sizeof month, "%B", &local) == 0) return std::to_string(local.tm_mday);
    return std::string(month) + " " + std::to_string(local.tm_mday);
}

std::string reason(const TrashEntry& entry, Safety safety) {
    return "Moved to the Trash by Brindlecap on " + dayAndMonth(entry.date) +
           ". The space only comes free once it is emptied. " +
           (safety == Safety::safe ? "It comes back by itself when it's needed."
                                   : "Look at it in the Trash before it goes for good.");
}

}  // namespace

ScanResult TrashScanner::scan(const ScanContext& context) {
    std::vector<Candidate> candidates;
    // Each entry must confirm its own item: an older entry for the same path never lends its
    // title or safety to whatever lies there now. An item outside a real Trash is never offered,
    // however the ledger came to hold it: emptying it would be refused.
    const std::filesystem::path dataHome = dataHomeFor(context.home);
    for (const auto& entry : TrashLedger::forHome(context.home).read()) {
        if (!TrashLedger::confirms(entry) || !platform::inTrashFiles(entry.path, dataHome))
            continue;
        const std::filesystem::path item(entry.path);
        const DiskUsage usage = DiskUsage::measure(item);
        // Another repository's commits come back by no install or build, and what the walk could
        // not look into may hold one.
        const Safety safety = usage.repositories.empty() && !usage.partial
                                  ? entry.safety
                                  : std::max(entry.safety, Safety::review);
        candidates.emplace_back(entry.path, Category::trash, entry.title, reason(entry, safety),
                                usage.reclaimable, entry.date, safety,
                                CleanupAction::EmptyTrash{{item}}, item, entry.maker);
    }
    return ScanResult(Category::trash, std::move(candidates));
}

}  // namespace corvale
