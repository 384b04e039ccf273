#include "corvale/in_use.h"

#include <unistd.h>

#include <optional>
#include <string_view>

#include "corvale/paths.h"
#include "corvale/shell.h"
#include "corvale/split.h"
#include "corvale/threads.h"
#include "disk/lsof_names.h"
#include "disk/unnamed_files.h"

namespace corvale {
namespace {

constexpr double listingTimeout = 60;
constexpr double psTimeout = 15;
constexpr double inspectTimeout = 30;

// Bind-mount sources, one a line, then the compose project's working folder.
constexpr const char* mountTemplate =
    "{{range .Mounts}}{{if eq .Type \"bind\"}}{{println .Source}}{{end}}{{end}}"
    "{{index .Config.Labels \"com.docker.compose.project.working_dir\"}}";

// Output lines as raw bytes: paths need not be UTF-8.
std::vector<std::string_view> rawLines(const std::string& bytes) { return splitLines(bytes); }

// The tool ran and ended by itself within its time-out.
bool endedNormally(const CommandResult& result) {
    return !result.timedOut && result.status != 126 && result.status != 127 && result.status < 128;
}

struct OpenFiles {
    std::vector<std::string> paths;
    bool complete = false;  // lsof ran to its end and listed something
};

OpenFiles openFiles() {
    const CommandResult listing = Shell::run(
        "lsof", {"-n", "-P", "-w", "-u", std::to_string(::getuid()), "-F", "n"}, listingTimeout);
    OpenFiles files{lsof::openPaths(listing.stdout)};
    files.complete = endedNormally(listing) && !files.paths.empty();
    return files;
}

// The paths running containers use; none when the engine did not answer in time or listed
// containers whose mounts could not be read.
std::optional<std::vector<std::string>> containerPaths() {
    if (!Shell::find("docker")) return std::vector<std::string>{};
    const CommandResult ps = Shell::run("docker", {"ps", "-q"}, psTimeout);
    if (ps.timedOut) return std::nullopt;
    const auto ids = rawLines(ps.stdout);
    if (ps.status != 0 || ids.empty()) return std::vector<std::string>{};

    std::vector<std::string> args{"inspect", "--format", mountTemplate};
    args.insert(args.end(), ids.begin(), ids.end());
    const CommandResult inspect = Shell::run("docker", args, inspectTimeout);
    if (inspect.timedOut) return std::nullopt;
    // Every container prints at least a line break: nothing at all is a failed inspect.
    if (inspect.status != 0 && inspect.stdout.empty()) return std::nullopt;
    std::vector<std::string> paths;
    for (const auto line : rawLines(inspect.stdout)) {
        if (line.starts_with("/")) paths.emplace_back(line);
    }
    return paths;
}


}  // namespace

InUse::InUse(const std::vector<std::string>& openPaths, bool k) : known(k) {
    for (const auto& path : openPaths) {
        if (!path.starts_with("/")) continue;
        std::string current = path;
        while (current != "/" && !current.empty() && folders.insert(current).second) {
            const auto slash = current.rfind('/');
            current = slash == 0 ? "/" : current.substr(0, slash);
        }
    }
}

InUse InUse::current() {
    // Without a thread to spare, the lookup runs after the listing.
    auto lookup = inBackground([] { return containerPaths(); });
    OpenFiles files = openFiles();
    // The listing names no file whose path is too long to read.
    auto unnamed = unnamed::openFiles();
    const auto containers = lookup.get();

    std::vector<std::string> paths = std::move(files.paths);
    if (containers) {
        for (const auto& path : *containers) paths.push_back(realPath(path).string());
    }
    const bool filesKnown = files.complete && unnamed.has_value();
    InUse snapshot(paths, filesKnown && containers.has_value());
    snapshot.dockerSilent = filesKnown && !containers;
    if (unnamed) snapshot.unnamed = std::move(*unnamed);
    return snapshot;
}

bool InUse::touches(const std::filesystem::path& path) const {
    if (!known) return true;
    const auto real = realPath(path);
    return folders.contains(real.string()) ||
           (!unnamed.empty() && unnamed::holdsAny(real, unnamed));
}

std::string InUse::inUseReason(const std::string& name) const {
    if (!known && dockerSilent)
        return "Docker didn't answer, so Brindlecap can't tell whether a container uses " + name +
               ".";
    return name + " is in use right now.";
}

std::optional<std::string> InUse::dockerDoubt() const {
    if (known || !dockerSilent) return std::nullopt;
    return "Docker didn't answer, so Brindlecap couldn't tell what is in use and lists nothing "
           "that might be.";
}

}  // namespace corvale
