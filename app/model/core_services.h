#pragma once

// The services over the core library, for the real machine.

#include <filesystem>
#include <memory>

#include "corvale/monitor.h"
#include "corvale/spending_log.h"
#include "model/services.h"

namespace brindlecap {

// The agents' readers, the spending log (cache "spending.plist" in `dataFolder`; the session logs
// in the agents' folders that `environment` names, else in the home folder), the presence check
// and the search path.
class CoreUsage final : public UsageService {
public:
    CoreUsage(std::filesystem::path home, const std::filesystem::path& dataFolder,
              const corvale::Environment& environment = {});
    std::optional<std::vector<corvale::Limit>> claudeLimits(corvale::Date now) override;
    std::optional<corvale::CodexLimits::Answer> codexLimits() override;
    corvale::Spending spending(corvale::Date now) override;
    corvale::ToolPresence presence(corvale::Tool tool) override;
    void addSearchFolder(const std::filesystem::path& folder) override;
    void forgetKey(const std::string& id) override;

private:
    std::filesystem::path home_;
    corvale::SpendingLog log_;
};

class CoreRunning final : public RunningService {
public:
    std::vector<corvale::RunningItem> scan() override;
    std::vector<corvale::RunningStopper::Outcome> stop(
        const std::vector<corvale::RunningItem>& items, const Progress& progress) override;
};

// The scan engine, the cleaner (moving to the user's Trash unless `toTrash` says otherwise), the
// free-space history ("history.json" in `dataFolder`) and the project-folder rules, for `home`.
class CoreDisk final : public DiskService {
public:
    CoreDisk(std::filesystem::path home, const std::filesystem::path& dataFolder,
             corvale::Cleaner::ToTrash toTrash = corvale::Cleaner::systemTrash);
    corvale::DiskSpace space() override;
    std::vector<corvale::Snapshot> history() override;
    std::vector<corvale::Snapshot> addSnapshot(const corvale::Snapshot& snapshot) override;
    std::unique_ptr<ScanFeed> scan(const corvale::ScanSettings& settings) override;
    corvale::ScanResult trash() override;
    corvale::CleanupReport clean(const std::vector<corvale::Candidate>& candidates,
                                 const corvale::ScanSettings& settings,
                                 const Progress& progress) override;
    std::vector<std::string> foundProjectFolders() override;
    std::vector<std::string> addingProjectFolder(const std::filesystem::path& folder,
                                                 const std::vector<std::string>& folders) override;
    std::vector<std::string> checkedProjectFolders(
        const std::vector<std::string>& folders) override;

private:
    std::filesystem::path home_;
    corvale::SnapshotStore store_;
    corvale::Cleaner::ToTrash toTrash_;
};

}  // namespace brindlecap
