#pragma once

// Small records for model tests: candidates, Disk rows, running items and forecasts with only the
// fields a test cares about.

#include <optional>
#include <string>
#include <vector>

#include "corvale/limits.h"
#include "corvale/models.h"
#include "corvale/running.h"
#include "model/app_model.h"

namespace testkit {

// A candidate that moves to the Trash unless given another action.
inline corvale::Candidate candidate(
    const std::string& id, std::int64_t bytes, corvale::Safety safety = corvale::Safety::safe,
    corvale::Category category = corvale::Category::buildFolders,
    std::optional<corvale::Date> lastUsed = std::nullopt,
    std::optional<std::string> maker = std::nullopt,
    std::optional<corvale::CleanupAction> action = corvale::CleanupAction::Trash{{"/nowhere"}}) {
    return corvale::Candidate(id, category, id, "Because.", bytes, lastUsed, safety,
                              std::move(action), std::nullopt, std::move(maker));
}

// A removal for good, not through the Trash.
inline const corvale::CleanupAction gone = corvale::CleanupAction::DockerBuildCache{};

inline brindlecap::AppModel::DiskRow row(corvale::Category category, corvale::Safety safety,
                                         std::vector<corvale::Candidate> items,
                                         const char* title = "Row") {
    return {std::string(corvale::caseName(safety)) + "-" + std::string(corvale::rawValue(category)),
            category, QString::fromUtf8(title), safety, std::move(items)};
}

inline corvale::RunningItem runningItem(
    const std::string& id, std::int64_t memory, std::optional<corvale::Date> started = std::nullopt,
    std::optional<std::string> maker = std::nullopt,
    corvale::RunningItem::Kind kind = corvale::RunningItem::Kind::server,
    corvale::RunningItem::Group group = corvale::RunningItem::Group::leftRunning) {
    corvale::RunningItem item;
    item.id = id;
    item.title = id;
    item.kind = kind;
    item.memory = memory;
    item.started = started;
    item.maker = std::move(maker);
    item.group = group;
    return item;
}

// A forecast as the usage side would make it, with the run-out given rather than computed.
inline corvale::Forecast forecast(corvale::Tool tool, corvale::Limit::Window window, double used,
                                  corvale::Date resetsAt, std::optional<corvale::Date> runsOut) {
    corvale::Forecast made;
    made.limit = {
        .tool = tool, .window = window, .model = std::nullopt, .used = used, .resetsAt = resetsAt};
    made.rate = runsOut ? 1 : 0;
    made.runsOut = runsOut;
    return made;
}

}  // namespace testkit
