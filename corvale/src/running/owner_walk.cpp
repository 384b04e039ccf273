// The owner walk: what stands above a dev server, and which of its ancestors go with it when it is
// stopped. Only what is plainly below the place of work is passed over; anything else decides.
#include <array>
#include <set>

#include "corvale/running_rules.h"
#include "running/words.h"

namespace corvale::RunningRules {
namespace {

using words::contains;

constexpr std::array<std::string_view, 4> sessionKeepers{"tmux", "screen", "sshd", "zellij"};

// Below the place of work: shells, runtimes and package runners beyond the development runtimes,
// build tools and wrappers that run (or exec) the command they are given.
constexpr auto passable = std::to_array<std::string_view>({
    "sh", "bash", "rbash", "dash", "ash", "zsh", "zsh5", "fish", "ksh", "ksh93", "mksh", "lksh", "tcsh", "csh",
    "bsd-csh", "yash", "nu", "xonsh", "elvish",
    "nodejs", "perl", "go", "cargo", "uv", "uvx", "luajit", "julia", "Rscript", "R", "swift", "erl",
    "make", "gmake", "ninja", "cmake", "meson", "just",
    "env", "nohup", "timeout", "setsid", "nice", "ionice", "stdbuf", "taskset", "chrt", "time", "xargs", "flock",
    "entr", "watchexec",
});

// Interpreters that carry a version in their name: python3.11, ruby3.1, perl5.36.0, php8.2, lua5.4.
constexpr std::array<std::string_view, 5> versionedInterpreters{"python", "ruby", "perl", "php", "lua"};

bool isVersioned(std::string_view program) {
    return std::any_of(versionedInterpreters.begin(), versionedInterpreters.end(), [&](std::string_view family) {
        if (!program.starts_with(family)) return false;
        const auto version = program.substr(family.size());
        return version.find_first_not_of("0123456789.") == std::string_view::npos;
    });
}

// Interpreters whose first argument is the script that names the program.
bool isInterpreter(std::string_view program) {
    return isVersioned(program) || words::lowered(program).starts_with("python") || program == "node" ||
           program == "nodejs" || program == "bun" || program == "deno";
}

// The command line with the executable's full path in place of argv[0], when it is known.
std::vector<std::string> commandOf(const Proc& proc) {
    std::vector<std::string> command{proc.path.empty() && !proc.args.empty() ? proc.args.front() : proc.path};
    if (!proc.args.empty()) command.insert(command.end(), proc.args.begin() + 1, proc.args.end());
    return command;
}

bool passesOver(const Proc& parent) {
    const auto program = lastComponent(parent.path);
    if (parent.holdsPtyMaster) return false;
    if (contains(passable, program)) return true;
    if (!isDevRuntime(program) && !isInterpreter(program)) return false;
    // An application or a window manager written as a script (python3 /usr/bin/qtile) decides.
    const auto command = commandOf(parent);
    const auto script = programOf(command);
    return !appName(script) && !isSessionCritical(script);
}

}  // namespace

std::string_view programOf(const std::vector<std::string>& command) {
    std::size_t at = 0;
    if (!command.empty() && lastComponent(command.front()) == "env") {
        while (++at < command.size() && (command[at].starts_with('-') || command[at].find('=') != std::string::npos)) {
        }
    }
    if (at >= command.size()) return {};
    const auto program = lastComponent(command[at]);
    if (isInterpreter(program) && at + 1 < command.size() && !command[at + 1].empty() &&
        !command[at + 1].starts_with('-')) {
        return lastComponent(command[at + 1]);
    }
    return program;
}

std::string placeName(const Proc& proc, const AppNames& names) {
    if (auto app = appName(proc.path)) return *app;
    const auto command = commandOf(proc);
    const auto program = programOf(command);
    if (auto app = appName(program)) return *app;
    if (const auto entry = names.find(program); entry != names.end()) return entry->second;
    return std::string(program);
}

Ownership owner(const Proc& proc, const ProcTable& table, const AppNames& names) {
    const auto decided = [](Owner::Kind kind, const Proc& top, std::string name = {}) {
        return Ownership{Owner{kind, std::move(name)}, top};
    };
    const Proc* top = &proc;
    std::set<std::int32_t> seen{proc.pid};
    for (;;) {
        const auto found = table.find(top->ppid);
        if (found == table.end()) return decided(Owner::Kind::orphan, *top);
        const Proc& parent = found->second;
        if (parent.pid <= 1 || !seen.insert(parent.pid).second) return decided(Owner::Kind::orphan, *top);
        if (agent(parent)) return decided(Owner::Kind::liveAgent, *top);
        const bool placeOfWork =
            parent.holdsPtyMaster || contains(sessionKeepers, lastComponent(parent.path)) || appName(parent.path);
        if (placeOfWork) return decided(Owner::Kind::named, *top, placeName(parent, names));
        // The user's service manager and other system processes adopt orphans.
        if (isSystem(parent.path)) return decided(Owner::Kind::orphan, *top);
        // A window manager, an editor or an unknown program: one to check, never stopped with it.
        if (!passesOver(parent)) return decided(Owner::Kind::named, *top, placeName(parent, names));
        top = &parent;
    }
}

}  // namespace corvale::RunningRules
