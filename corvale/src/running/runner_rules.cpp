// Which processes run what they are given, and which are where the user types: what a stop may
// take with a server, and what it never may.
#include <algorithm>
#include <array>

#include "corvale/running_rules.h"
#include "corvale/split.h"
#include "running/words.h"

namespace corvale::RunningRules {
namespace {

using words::contains;

constexpr auto shells = std::to_array<std::string_view>({
    "sh", "bash", "rbash", "dash", "ash", "zsh", "zsh5", "fish", "ksh", "ksh93", "mksh", "lksh", "tcsh", "csh",
    "bsd-csh", "yash", "nu", "xonsh", "elvish",
});

// Runtimes and build tools beyond the development runtimes, the interpreters and the runner forms
// below: they run what they are given, so their own name says nothing about the program.
constexpr auto otherRunners = std::to_array<std::string_view>({
    "nodejs", "perl", "luajit", "julia", "Rscript", "R", "swift", "erl", "ninja", "cmake", "meson",
});

// Interpreters whose first argument is the script they run; any of them may carry a version in
// its name (python3.11, ruby3.1, perl5.36.0, php8.2, lua5.4, node18).
constexpr auto interpreters = std::to_array<std::string_view>({
    "python", "ruby", "perl", "php", "lua", "node", "nodejs", "bun", "deno",
});

// The forms in which a program's whole job is to run the command it was given: package and
// project runners, build tools, reloaders and wrappers. A form with words runs its command only
// when its first argument is one of them (`npm run`, `cargo run`, `bundle exec`); one without runs
// it in any form (`npx`, `make`, `nodemon`, `timeout`).
struct RunnerForm {
    std::string_view program;
    std::array<std::string_view, 6> words{};
};
constexpr auto runnerForms = std::to_array<RunnerForm>({
    {"npm", {"run", "run-script", "start", "test", "exec", "x"}},
    {"npx"}, {"pnpm"}, {"pnpx"}, {"yarn"}, {"yarnpkg"}, {"bunx"}, {"uvx"},
    {"bun", {"run", "x"}}, {"deno", {"task"}}, {"cargo", {"run", "watch"}}, {"go", {"run"}}, {"uv", {"run"}},
    {"poetry", {"run"}}, {"pipenv", {"run"}}, {"pdm", {"run"}}, {"hatch", {"run"}}, {"bundle", {"exec"}},
    {"make"}, {"gmake"}, {"just"},
    {"nodemon"}, {"node-dev"}, {"ts-node-dev"}, {"tsx"}, {"entr"}, {"watchexec"}, {"cargo-watch"},
    {"env"}, {"nohup"}, {"timeout"}, {"setsid"}, {"nice"}, {"ionice"}, {"stdbuf"}, {"taskset"}, {"chrt"},
    {"time"}, {"flock"}, {"xargs"},
});

// The runner form of a program, by its name without a version; none for another program.
const RunnerForm* runnerForm(std::string_view program) {
    const auto name = runtimeName(program);
    const auto form = std::find_if(runnerForms.begin(), runnerForms.end(),
                                   [&](const RunnerForm& f) { return f.program == name; });
    return form == runnerForms.end() ? nullptr : &*form;
}

// Process managers, which start again what ends, by the program they run as, with the command
// that stops what they run; a manager may also be known by where its script lies.
struct Manager {
    std::string_view program, command;
};
constexpr auto managers = std::to_array<Manager>({
    {"pm2", "pm2"}, {"supervisord", "supervisorctl"}, {"circusd", "circusctl"},
});
constexpr auto managerScripts = std::to_array<Manager>({
    {"/pm2/lib/Daemon.js", "pm2"}, {"/forever/bin/monitor", "forever"},
});

// Markers a reloader sets on the copy of its own command it runs (werkzeug, Django).
constexpr std::array<std::string_view, 2> reloaderMarks{"WERKZEUG_RUN_MAIN", "RUN_MAIN"};

// Whether the program is in the table, by its name or by its name without a version.
template <class Table>
bool listed(const Table& table, std::string_view program) {
    return contains(table, program) || contains(table, runtimeName(program));
}

// Words of a shell's command line that take the next argument as their value: an option's name,
// an rc file, a command run before the prompt.
constexpr auto shellValued = std::to_array<std::string_view>({
    "-o", "+o", "-O", "+O", "--rcfile", "--init-file", "-C", "--init-command", "-d", "--debug", "--debug-output",
});

// Whether a shell's command line (its name first) names something to run: a script or a command
// (-c); an interactive shell's names none.
bool runsCommands(const std::vector<std::string>& command, std::size_t from) {
    for (std::size_t i = from + 1; i < command.size(); ++i) {
        const std::string_view arg = command[i];
        if (arg == "--" || arg == "-") return i + 1 < command.size();
        if (arg == "--command" || arg.starts_with("--command=")) return true;
        if (contains(shellValued, arg)) {
            ++i;
            continue;
        }
        if (arg.starts_with("--")) continue;
        if (arg.size() > 1 && (arg.front() == '-' || arg.front() == '+')) {
            if (arg.front() == '-' && arg.find('c') != std::string_view::npos) return true;
            if (arg.find('s') != std::string_view::npos) return false;  // commands from its input
            continue;
        }
        return true;  // a script
    }
    return false;
}

// A program's name as its command line gives it, without a script's extension: "yarn.js" and
// "pnpm.cjs" are what their packages' links run.
std::string_view programName(std::string_view word) {
    auto name = lastComponent(word);
    for (const std::string_view extension : {".js", ".cjs", ".mjs", ".py"}) {
        if (name.size() > extension.size() && name.ends_with(extension)) {
            return name.substr(0, name.size() - extension.size());
        }
    }
    return name;
}

// The command a process runs, its program's place in it, or none.
struct Program {
    std::vector<std::string> words;
    std::size_t at = 0;
};
std::optional<Program> programIn(const Proc& proc) {
    Program program{commandWords(proc)};
    const auto at = programAt(program.words);
    if (!at) return std::nullopt;
    program.at = *at;
    return program;
}

// The first argument after the program that is no option.
std::string_view firstWord(const Program& program) {
    for (auto i = program.at + 1; i < program.words.size(); ++i) {
        if (!program.words[i].empty() && !program.words[i].starts_with('-')) return program.words[i];
    }
    return {};
}

bool hasReloaderMark(const Proc& proc) {
    return std::any_of(reloaderMarks.begin(), reloaderMarks.end(),
                       [&](std::string_view mark) { return proc.env.contains(std::string(mark)); });
}

}  // namespace

bool isInterpreter(std::string_view program) {
    return listed(interpreters, program) || words::lowered(program).starts_with("python");
}

bool isShell(std::string_view program) { return listed(shells, program); }

namespace {

// The command line with the executable's full path in place of argv[0] (argv[0] when the path
// cannot be read).
std::vector<std::string> executedCommand(const Proc& proc) {
    std::vector<std::string> command{proc.path.empty() && !proc.args.empty() ? proc.args.front() : proc.path};
    if (!proc.args.empty()) command.insert(command.end(), proc.args.begin() + 1, proc.args.end());
    return command;
}

// For a shell (by its executable, or by the script an interpreter runs, as xonsh), whether its
// command line names a script or a command (-c) to run; none for any other program.
std::optional<bool> shellRunsCommands(const Proc& proc) {
    const auto command = executedCommand(proc);
    const auto at = programAt(command);
    if (!at || !isShell(lastComponent(command[*at]))) return std::nullopt;
    return runsCommands(command, *at);
}

}  // namespace

bool isInteractiveShell(const Proc& proc) { return proc.readsTerminal && shellRunsCommands(proc) == false; }

bool isScriptShell(const Proc& proc) { return shellRunsCommands(proc) == true; }

bool isTerminalScript(const Proc& proc) { return proc.leadsSession() && proc.pty && isScriptShell(proc); }

bool isRunner(std::string_view program) {
    return isShell(program) || listed(otherRunners, program) || isDevRuntime(program) || isInterpreter(program) ||
           runnerForm(program);
}

std::optional<std::size_t> programAt(const std::vector<std::string>& command) {
    std::size_t at = 0;
    if (!command.empty() && lastComponent(command.front()) == "env") {
        while (++at < command.size() && (command[at].starts_with('-') || command[at].find('=') != std::string::npos)) {
        }
    }
    if (at >= command.size()) return std::nullopt;
    if (isInterpreter(lastComponent(command[at])) && at + 1 < command.size() && !command[at + 1].empty() &&
        !command[at + 1].starts_with('-')) {
        return at + 1;
    }
    return at;
}

std::string_view programOf(const std::vector<std::string>& command) {
    const auto at = programAt(command);
    return at ? lastComponent(command[*at]) : std::string_view();
}

std::optional<std::string_view> selfTitle(const Proc& proc) {
    if (proc.args.empty() || proc.args.front().empty()) return std::nullopt;
    const std::string_view first = proc.args.front();
    const bool restBlank = std::all_of(proc.args.begin() + 1, proc.args.end(), [](const auto& a) { return a.empty(); });
    if (!restBlank || lastComponent(first) == lastComponent(proc.path)) return std::nullopt;
    if (proc.args.size() == 1 && first.find(' ') == std::string_view::npos) return std::nullopt;
    return first;
}

std::string_view titleName(std::string_view title) {
    auto word = title.substr(0, title.find(' '));
    while (word.ends_with(':')) word.remove_suffix(1);
    return lastComponent(word);
}

std::vector<std::string> commandWords(const Proc& proc) {
    if (const auto title = selfTitle(proc)) {
        std::vector<std::string> command;
        for (const auto word : splitNonEmpty(*title, ' ')) command.emplace_back(word);
        command.front() = std::string(titleName(*title));  // "sshd:" names sshd
        return command;
    }
    return executedCommand(proc);
}

bool isKernel(const Proc& proc) {
    return std::any_of(proc.args.begin(), proc.args.end(), [](const std::string& arg) {
        const auto equals = arg.rfind('=');
        const auto file = lastComponent(std::string_view(arg).substr(equals == std::string::npos ? 0 : equals + 1));
        return file.starts_with("kernel-") && file.ends_with(".json");
    });
}

std::optional<std::string> processManager(const Proc& proc) {
    const auto program = programIn(proc);
    if (!program) return std::nullopt;
    const auto& word = program->words[program->at];
    const auto name = words::lowered(programName(word));
    for (const auto& manager : managers) {
        if (manager.program == name) return std::string(manager.command);
    }
    for (const auto& manager : managerScripts) {
        if (word.ends_with(manager.program)) return std::string(manager.command);
    }
    return std::nullopt;
}

bool runs(const Proc& parent, const Proc& child) {
    if (isPrompt(parent) || isKernel(parent) || processManager(parent)) return false;
    const auto program = programIn(parent);
    if (!program) return false;
    const auto name = programName(program->words[program->at]);
    if (isShell(name)) return true;  // not one the user types into: it runs a script or -c
    if (const auto* form = runnerForm(name)) {
        const auto first = firstWord(*program);
        return form->words.front().empty() || (!first.empty() && contains(form->words, first));
    }
    // A reloader that runs its own command again, or node's fork of the same runtime (`next dev`,
    // `node --watch`): the child carries the mark its runner left.
    if (parent.path.empty() || parent.path != child.path) return false;
    if (hasReloaderMark(child) && !hasReloaderMark(parent)) return givenArguments(parent) == givenArguments(child);
    return child.env.contains("NODE_CHANNEL_FD") && runtimeName(lastComponent(parent.path)) == "node";
}

}  // namespace corvale::RunningRules
