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

std::string reason(const TrashEntry& entry) {
    return "Moved to the Trash by Brindlecap on " + dayAndMonth(entry.date) +
           ". The space only comes free once it is emptied. " +
           (entry.safety == Safety::safe ? "Came back by itself anyway."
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
        candidates.emplace_back(entry.path, Category::trash, entry.title, reason(entry),
                                DiskUsage::measure(item).reclaimable, entry.date, entry.safety,
                                CleanupAction::EmptyTrash{{item}}, item, entry.maker);
    }
    return ScanResult(Category::trash, std::move(candidates));
}

}  // namespace corvale
