#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <variant>
#include <string>
#include <vector>

#include "corvale/split.h"
#include "corvale/cleaner.h"
#include "corvale/docker_scanner.h"
#include "corvale/git.h"
#include "corvale/paths.h"
#include "corvale/simulator_scanner.h"
#include "corvale/worktree_rules.h"
#include "corvale/worktree_scanner.h"
#include "disk/cleanable.h"
#include "scanners/tool_argument.h"

namespace corvale {
namespace {

// Names from tool output and folder names reach argument vectors: one that reads as an option is
// refused rather than handed over.
void refuseOptions(const std::vector<std::string>& values, const std::string& tool) {
    for (const auto& value : values) {
        if (!fitsAsArgument(value)) {
            throw Refusal("Brindlecap won't pass \"" + value + "\" to " + tool + ", since it reads as an option.");
        }
    }
}

std::vector<std::string> words(const std::string& line) {
    const auto pieces = splitNonEmpty(line, ' ');
    return {pieces.begin(), pieces.end()};
}

// Git deletes a worktree's files first and forgets the worktree even when some of them stay: what
// is left then is no longer a worktree git knows. The sentence for that, none when git either
// removed the folder or still lists the worktree.
std::optional<std::string> leftBehind(const std::filesystem::path& repo, const std::filesystem::path& folder) {
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 && errno == ENOENT) return std::nullopt;
    const std::string real = realPath(folder).string();
    for (const auto& entry : WorktreeScanner::list(repo)) {
        if (realPath(entry.path).string() == real) return std::nullopt;
    }
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    if (names.empty()) {
        return error ? "Git removed only part of it." : "Git deleted its files but couldn't remove the folder itself.";
    }
    return "Git removed only part of it; still there: " + WorktreeRules::list(names) + ".";
}

const std::vector<std::string> fstrim = {"ssh", "--", "sudo", "fstrim", "-a"};
const std::string pruneFilter = "until=" + std::to_string(48) + "h";  // Docker keeps what is younger

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

const std::string Cleaner::colimaNote =
    "Docker is cleaned up, but Colima hasn't given the space back to this computer yet.";

Cleaned Cleaner::performWithTool(const CleanupAction& action, const Candidate& candidate) const {
    using A = CleanupAction;
    // The prunes say what they freed; the other tools' work is measured by the caller.
    if (action.is<A::DockerImages>()) {
        return prune({"image", "prune", "-a", "-f", "--filter", pruneFilter},
                     "Docker removed nothing: it keeps images made in the last 2 days.");
    }
    if (action.is<A::DockerBuildCache>()) {
        return prune({"builder", "prune", "-a", "-f", "--filter", pruneFilter},
                     "Docker removed nothing: it keeps build cache used in the last 2 days.");
    }
    std::visit(Overloaded{
                   [&](const A::RemoveOllamaModel& a) { removeOllamaModel(a.name, candidate); },
                   [&](const A::RemoveWorktree& a) { removeWorktree(a, candidate); },
                   [&](const A::DockerVolumes& a) { removeDockerVolumes(a.names); },
                   [&](const A::ReturnColimaSpace&) { check(Shell::run("colima", fstrim, 600)); },
                   [&](const A::EraseSimulator& a) { eraseSimulator(a.device); },
                   [&](const A::DeleteSimulator& a) {
                       refuseOptions({a.device}, "xcrun");
                       check(Shell::run("xcrun", {"simctl", "delete", a.device}, 300));
                   },
                   [&](const A::DeleteRuntime& a) {
                       refuseOptions({a.runtime}, "xcrun");
                       check(Shell::run("xcrun", {"simctl", "runtime", "delete", a.runtime}, 300));
                   },
                   // The path actions are not the tools', and the prunes are done above.
                   [](const auto&) { throw Refusal("This stays."); },
               },
               action.value);
    return {};
}

void Cleaner::removeOllamaModel(const std::string& name, const Candidate& candidate) const {
    refuseOptions({name}, "ollama");
    // The manifest the scan found: what tells whether the copy in this home folder went.
    if (!candidate.location()) throw Refusal("Brindlecap doesn't know where " + name + " lies.");
    if (!Shell::find("ollama")) throw Refusal("Ollama isn't installed any more.");
    const CommandResult loaded = Shell::run("ollama", {"ps"}, 20);
    if (!loaded.ok()) throw Refusal("Ollama isn't running. Open it and try again; Brindlecap doesn't start it.");
    const auto lines = loaded.lines();
    for (std::size_t i = 1; i < lines.size(); ++i) {  // after the heading
        const auto pieces = words(lines[i]);
        if (!pieces.empty() && pieces.front() == name) throw Refusal(name + " is loaded in Ollama right now.");
    }
    check(Shell::run("ollama", {"rm", name}, 120));
    struct stat info {};
    if (::lstat(candidate.location()->c_str(), &info) == 0) {
        throw Refusal(
            name +
            " is still in ~/.ollama/models: the Ollama server that removed it keeps its models "
            "elsewhere.");
    }
    if (errno != ENOENT)
        throw Refusal("Brindlecap couldn't check that " + name + " left ~/.ollama/models.");
}

void Cleaner::removeWorktree(const CleanupAction::RemoveWorktree& action, const Candidate& candidate) const {
    const std::string wanted = realPath(action.path).string();
    const auto entries = WorktreeScanner::list(action.repo);
    const auto entry = std::find_if(entries.begin(), entries.end(), [&](const WorktreeScanner::Entry& e) {
        return realPath(e.path).string() == wanted;
    });
    if (entry == entries.end()) throw Refusal("Git no longer knows this worktree.");
    const ScanContext context{home, settings, inUse(), currentDate()};
    const Verdict verdict = WorktreeScanner::evaluate(*entry, Git::defaultBranch(action.repo), context);
    if (verdict.safety > candidate.safety()) throw Refusal(verdict.reason);
    // The folder git listed and the rules judged, not a path that may lead elsewhere by now.
    refuseOptions({entry->path.string()}, "git");
    // The path rules guard what git deletes as they guard every other removal. Judging takes a
    // while: a disk mounted meanwhile would lose its files.
    pathGuard.checkInside(entry->path);
    if (const auto mounted = detail::mountedInside(entry->path, std::nullopt))
        throw Refusal(*mounted);
    const CommandResult removed = Git::run(action.repo, {"worktree", "remove", entry->path.string()}, 600);
    if (const auto left = leftBehind(action.repo, entry->path)) throw Refusal(*left);
    check(removed);
}

void Cleaner::removeDockerVolumes(const std::vector<std::string>& names) const {
    refuseOptions(names, "docker");
    const auto unused = DockerScanner::unusedVolumes();
    std::vector<std::string> args = {"volume", "rm"};
    for (const auto& name : names) {
        const bool stillUnused =
            std::any_of(unused.begin(), unused.end(), [&](const auto& volume) { return volume.first == name; });
        if (stillUnused) args.push_back(name);
    }
    if (args.size() == 2) throw Refusal("Already gone, or in use again.");
    check(Shell::run("docker", args, 900));
}

void Cleaner::eraseSimulator(const std::string& device) const {
    refuseOptions({device}, "xcrun");
    std::optional<std::string> state;
    if (const auto devices = SimulatorScanner::devices()) {
        for (const auto& [runtime, list] : *devices) {
            for (const auto& d : list) {
                if (!state && d.udid == device) state = d.state;
            }
        }
    }
    if (state != "Shutdown") throw Refusal("The simulator is running or no longer exists.");
    check(Shell::run("xcrun", {"simctl", "erase", device}, 300));
}

namespace {

// What a prune says it reclaimed: Docker's "Total reclaimed space: 1.2GB", buildx's
// "Total:  1.2GB"; none when it says nothing readable.
std::optional<std::int64_t> reclaimedSpace(const std::vector<std::string>& lines) {
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        std::string_view text(*line);
        if (text.starts_with("Total reclaimed space:")) {
            text.remove_prefix(sizeof "Total reclaimed space:" - 1);
        } else if (text.starts_with("Total:")) {
            text.remove_prefix(sizeof "Total:" - 1);
        } else {
            continue;
        }
        const auto start = text.find_first_not_of(" \t");
        return start == std::string_view::npos ? std::nullopt
                                               : DockerScanner::parseSize(text.substr(start));
    }
    return std::nullopt;
}

}  // namespace

Cleaned Cleaner::prune(const std::vector<std::string>& args, const std::string& kept) {
    const CommandResult result = Shell::run("docker", args, 900);
    check(result);
    const auto lines = result.lines();
    const auto reclaimed = reclaimedSpace(lines);
    // Podman lists what it removed and says nothing of the space.
    if (reclaimed == 0 || (!reclaimed && lines.empty())) throw Refusal(kept);
    if (!reclaimed) return {"Docker didn't say how much space that freed.", 0};
    return {std::nullopt, reclaimed};
}

bool Cleaner::colimaRuns() { return Shell::find("colima") && Shell::run("colima", {"status"}, 20).ok(); }

std::vector<std::string> Cleaner::returnDockerSpace() const {
    if (!colimaRuns() || Shell::run("colima", fstrim, 600).ok()) return {};
    return {colimaNote};
}

}  // namespace corvale
