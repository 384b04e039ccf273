#include "corvale/worktree_scanner.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>

#include "corvale/concurrent_map.h"
#include "corvale/disk.h"
#include "corvale/files.h"
#include "corvale/git.h"
#include "corvale/path_guard.h"
#include "corvale/paths.h"
#include "corvale/split.h"
#include "corvale/utf8.h"
#include "platform/mounts.h"
#include "scanners/worktree_git.h"

namespace corvale::WorktreeScanner {
namespace fs = std::filesystem;

namespace {

constexpr double gitTimeout = 60;
constexpr int jobsAtOnce = 6;
constexpr std::size_t gitFileLimit = 64 * 1024;  // a "gitdir" file holds one path


std::optional<Entry> parseRecord(const std::vector<std::string_view>& lines, const fs::path& repo) {
    Entry entry{repo, {}, std::nullopt, false};
    bool hasPath = false;
    for (const auto line : lines) {
        if (!hasPath && line.starts_with("worktree ")) {
            entry.path = fs::path(std::string(line.substr(9)));
            hasPath = true;
        } else if (!entry.branch && line.starts_with("branch ")) {
            entry.branch = std::string(line.substr(std::min<std::size_t>(line.size(), 18)));  // "branch refs/heads/"
        } else if (line.starts_with("locked")) {
            entry.isLocked = true;
        }
    }
    if (!hasPath) return std::nullopt;
    return entry;
}

// What a checkout's git folder records of its linked worktrees, read without running git.
struct Records {
    bool known = true;  // false: the records could not all be read; git has to be asked
    std::vector<fs::path> folders;  // the worktree folders, as git would list them
    bool blocksGit = false;  // a worktree's HEAD git would block on (a FIFO): git is not asked
};

// Git lists a linked worktree for each folder under "worktrees" in the common git folder whose
// "gitdir" file names the worktree's ".git"; a repository without such a folder needs no git
// process to know it has none.
Records records(const fs::path& repo) {
    const auto dir = Git::gitDir(repo);
    if (!dir) return {false, {}};
    std::error_code error;
    if (fs::exists(*dir / "commondir", error) || error) return {false, {}};  // shares another git folder
    DIR* worktrees = ::opendir((*dir / "worktrees").c_str());
    if (!worktrees) return {errno == ENOENT || errno == ENOTDIR, {}};
    Records found;
    while (const dirent* e = ::readdir(worktrees)) {
        const std::string_view name(e->d_name);
        if (name == "." || name == "..") continue;
        const fs::path record = *dir / "worktrees" / name;
        found.blocksGit = found.blocksGit || !Git::readableHead(record);
        const auto text = readFile(record / "gitdir", gitFileLimit);
        fs::path gitFile(text ? std::string(trimWhitespace(*text)) : std::string());
        if (gitFile.empty()) {
            found.known = false;
            continue;
        }
        if (gitFile.is_relative()) gitFile = standardized(record / gitFile);
        found.folders.push_back(gitFile.filename() == ".git" ? gitFile.parent_path() : gitFile);
    }
    ::closedir(worktrees);
    return found;
}

// Git warns of each folder it cannot open and goes on as if it were empty. A folder's name may hold
// a line break, so a warning ends at its quote, not at the line's end.
void readWarnings(std::string_view text, Status& status) {
    constexpr std::string_view cannotOpen = "warning: could not open directory '";
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (text.substr(at).starts_with(cannotOpen)) {
            const std::size_t start = at + cannotOpen.size();
            if (const std::size_t quote = text.find("': ", start); quote != std::string_view::npos) {
                std::string folder(text.substr(start, quote - start));
                while (folder.size() > 1 && folder.ends_with('/')) folder.pop_back();
                status.unread.push_back(std::move(folder));
                end = text.find('\n', quote);
                at = end == std::string_view::npos ? text.size() : end + 1;
                continue;
            }
        }
        const std::string_view line = text.substr(at, end == std::string_view::npos ? end : end - at);
        if (!trimWhitespace(line).empty()) status.warned = true;
        at = end == std::string_view::npos ? text.size() : end + 1;
    }
}

// Why the path rules refuse the worktree's folder, when they do: git deletes it for good.
std::optional<std::string> refusal(const fs::path& folder, const fs::path& home) {
    try {
        PathGuard(home, "/Applications").checkInside(folder);
        return std::nullopt;
    } catch (const Refusal& refused) {
        return refused.what();
    }
}

// The other worktrees at or below the worktree: those its repository records and `others`,
// relative to it (one listed twice comes twice; the judge names it once).
std::vector<std::string> nested(const Entry& entry, const std::vector<fs::path>& others) {
    std::vector<fs::path> folders = records(entry.repo).folders;
    folders.insert(folders.end(), others.begin(), others.end());
    const std::string base = realPath(entry.path).native();
    std::vector<std::string> found;
    for (const auto& folder : folders) {
        if (!isRealDirectory(folder)) continue;
        const std::string real = realPath(folder).native();
        if (!liesInside(real, base)) continue;
        found.push_back(real.substr(base.size() + (base == "/" ? 0 : 1)));
    }
    return found;
}

// The worktree's size, with what the walk could not read named; the worktree itself ("") when it
// could not be walked at all.
DiskUsage walk(const fs::path& worktree) {
    WalkCounts counts;
    WalkFound found;
    if (measureTree(worktree, counts, &found) != 0) found.unread = {""};
    return DiskUsage::of(counts, std::move(found));
}

Candidate candidate(const Job& job, const ScanContext& context,
                    const std::vector<fs::path>& worktrees) {
    const fs::path& path = job.entry.path;
    const DiskUsage usage = walk(path);
    const Verdict verdict = evaluate(job.entry, job.base, context, {}, worktrees, &usage);
    const auto maker = WorktreeRules::maker(path);
    const std::string reason = (maker ? "Made by " + *maker + ". " : "") + verdict.reason + usage.sharedNote();
    return Candidate(path.string(), Category::worktrees, path.filename().string(), reason,
                     usage.reclaimable, Git::lastActivity(path), verdict.safety,
                     CleanupAction::RemoveWorktree{job.entry.repo, path, job.entry.branch}, path,
                     maker);
}

}  // namespace

std::vector<Entry> parseList(std::string_view porcelain, const fs::path& repo) {
    std::vector<Entry> entries;
    std::vector<std::string_view> record;
    bool first = true;
    auto close = [&] {
        if (record.empty()) return;
        if (!first) {
            if (auto entry = parseRecord(record, repo)) entries.push_back(std::move(*entry));
        }
        first = false;
        record.clear();
    };
    for (const auto line : splitFields(porcelain, '\0')) {
        if (line.empty()) {
            close();
        } else {
            record.push_back(line);
        }
    }
    close();
    return entries;
}

Status parseStatus(std::string_view porcelain, std::string_view warnings) {
    Status status;
    readWarnings(warnings, status);
    const auto records = splitFields(porcelain, '\0');
    for (std::size_t i = 0; i < records.size(); ++i) {
        const auto record = records[i];
        if (record.empty()) continue;
        if (record.starts_with("!! ")) {
            status.ignored.emplace_back(record.substr(3));
            continue;
        }
        status.isDirty = true;
        // A rename or copy is followed by a field holding the original path.
        if (record.size() >= 2 && (record[0] == 'R' || record[0] == 'C' || record[1] == 'R' || record[1] == 'C')) ++i;
    }
    return status;
}

std::vector<std::string> mountsIn(const fs::path& folder, const std::optional<fs::path>& base) {
    const fs::path real = realPath(folder);
    std::string from = base ? realPath(*base).string() : real.string();
    if (!liesInside(real.string(), from)) from = real.string();
    std::vector<std::string> mounts;
    for (const auto& point : platform::mountsAtOrBelow(real)) {
        mounts.push_back(
            point.string().size() > from.size() ? point.string().substr(from.size() + 1) : "");
    }
    return mounts;
}

std::optional<std::vector<fs::path>> linkedFolders(const std::vector<fs::path>& repos) {
    std::vector<fs::path> folders;
    for (const auto& repo : repos) {
        auto found = records(repo);
        if (!found.known) return std::nullopt;
        std::move(found.folders.begin(), found.folders.end(), std::back_inserter(folders));
    }
    return folders;
}

std::vector<Entry> list(const fs::path& repo) {
    if (const auto found = records(repo); found.blocksGit || (found.known && found.folders.empty()))
        return {};
    const auto result = Git::run(repo, {"worktree", "list", "--porcelain", "-z"}, gitTimeout);
    if (!result.ok()) return {};
    std::vector<Entry> entries;
    for (auto& entry : parseList(result.stdout, repo)) {
        if (isRealDirectory(entry.path)) entries.push_back(std::move(entry));
    }
    return entries;
}

Verdict evaluate(const Entry& entry, const std::optional<std::string>& base,
                 const ScanContext& context, const IgnoredLook::Bound& bound,
                 const std::vector<fs::path>& others, const DiskUsage* measured) {
    const std::int64_t minIdleDays = context.settings.worktreeIdleDays;
    WorktreeFacts facts;
    facts.refused = refusal(entry.path, context.home);
    if (facts.refused) return *WorktreeRules::judgeBeforeFiles(facts, minIdleDays);
    const auto result =
        Git::run(entry.path, {"status", "--porcelain", "-z", "--ignored", "--untracked-files=normal"}, gitTimeout);
    if (!result.ok()) return {Safety::blocked, "Git couldn't read the status."};
    Status status = parseStatus(result.stdout, result.stderr);

    facts.branch = entry.branch;
    facts.isLocked = entry.isLocked;
    facts.isDirty = status.isDirty;
    facts.ignored = std::move(status.ignored);
    facts.unread = std::move(status.unread);
    facts.gitWarned = status.warned;
    facts.mounts = mountsIn(entry.path);
    facts.isMerged = base && Git::run(entry.path, {"merge-base", "--is-ancestor", "HEAD", *base}, gitTimeout).ok();
    facts.isInUse = context.inUse.touches(entry.path);
    if (const auto activity = Git::lastActivity(entry.path))
        facts.idleDays = wholeDays(*activity, context.now);
    if (auto verdict = WorktreeRules::judgeBeforeFiles(facts, minIdleDays)) return std::move(*verdict);

    const auto index = WorktreeGit::index(entry.path);
    if (!index) return {Safety::blocked, "Git couldn't read the status."};
    facts.hiddenChanges = index->hiddenChanges;
    facts.holdsSubmodule = index->holdsSubmodule;
    if (!facts.hiddenChanges.empty() || facts.holdsSubmodule)
        return WorktreeRules::judge(facts, minIdleDays);
    const auto stray = WorktreeGit::strayCommits(entry);
    if (!stray) return {Safety::blocked, "Git couldn't read its commits."};
    facts.strayCommits = *stray;
    facts.worktrees = nested(entry, others);
    facts.inside = IgnoredLook::look(entry.path, facts.ignored, bound);
    // Git passes over a folder that fails partway through its listing (an I/O error) as if it were
    // empty: the size walk reads all that the removal would delete.
    const auto unread = measured ? measured->unread : walk(entry.path).unread;
    for (const auto& name : unread)
        facts.unread.push_back(name.empty() ? entry.path.filename().string() : name);
    return WorktreeRules::judge(facts, minIdleDays);
}

ScanResult scan(const std::vector<fs::path>& repos, const ScanContext& context) {
    // Checkouts are asked side by side; one without linked worktrees costs no default-branch call.
    auto perRepo = concurrentMap(repos, jobsAtOnce, [](const fs::path& repo) {
        std::vector<Job> jobs;
        auto entries = list(repo);
        if (entries.empty()) return jobs;
        const auto base = Git::defaultBranch(repo);
        for (auto& entry : entries) jobs.push_back({std::move(entry), base});
        return jobs;
    });
    std::vector<Job> jobs;
    for (auto& some : perRepo) std::move(some.begin(), some.end(), std::back_inserter(jobs));
    std::vector<fs::path> worktrees;
    for (const auto& job : jobs) worktrees.push_back(job.entry.path);
    auto candidates = concurrentMap(
        jobs, jobsAtOnce, [&](const Job& job) { return candidate(job, context, worktrees); });
    return ScanResult(Category::worktrees, std::move(candidates));
}

}  // namespace corvale::WorktreeScanner
