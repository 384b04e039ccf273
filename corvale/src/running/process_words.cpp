// What the rules can tell from one process row: which agent, application or runtime it is, and a
// short label for what it runs.
#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "corvale/app_scanner.h"
#include "corvale/paths.h"
#include "corvale/running_rules.h"
#include "corvale/split.h"
#include "corvale/worktree_rules.h"
#include "running/words.h"

namespace corvale::RunningRules {
namespace {

using words::contains;
using Pair = std::pair<std::string_view, std::string_view>;

// Terminals, editors, IDEs, file managers and desktop shells, by executable name.
constexpr std::array apps{
    Pair{"gnome-terminal-server", "GNOME Terminal"}, Pair{"gnome-terminal", "GNOME Terminal"},
    Pair{"kgx", "Console"}, Pair{"ptyxis", "Ptyxis"}, Pair{"ptyxis-agent", "Ptyxis"},
    Pair{"konsole", "Konsole"}, Pair{"yakuake", "Yakuake"}, Pair{"xfce4-terminal", "Xfce Terminal"},
    Pair{"mate-terminal", "MATE Terminal"}, Pair{"lxterminal", "LXTerminal"}, Pair{"qterminal", "QTerminal"},
    Pair{"terminator", "Terminator"}, Pair{"tilix", "Tilix"}, Pair{"guake", "Guake"},
    Pair{"terminology", "Terminology"}, Pair{"kitty", "kitty"}, Pair{"alacritty", "Alacritty"},
    Pair{"wezterm-gui", "WezTerm"}, Pair{"ghostty", "Ghostty"}, Pair{"foot", "foot"}, Pair{"xterm", "XTerm"},
    Pair{"urxvt", "urxvt"}, Pair{"code", "Visual Studio Code"}, Pair{"code-insiders", "Visual Studio Code"},
    Pair{"codium", "VSCodium"}, Pair{"cursor", "Cursor"}, Pair{"zed", "Zed"}, Pair{"zed-editor", "Zed"},
    Pair{"sublime_text", "Sublime Text"}, Pair{"gedit", "gedit"}, Pair{"gnome-text-editor", "Text Editor"},
    Pair{"kate", "Kate"}, Pair{"kwrite", "KWrite"}, Pair{"geany", "Geany"}, Pair{"emacs", "Emacs"},
    Pair{"idea", "IntelliJ IDEA"}, Pair{"pycharm", "PyCharm"}, Pair{"webstorm", "WebStorm"},
    Pair{"clion", "CLion"}, Pair{"goland", "GoLand"}, Pair{"rider", "Rider"}, Pair{"phpstorm", "PhpStorm"},
    Pair{"rubymine", "RubyMine"}, Pair{"eclipse", "Eclipse"},
    Pair{"nautilus", "Files"}, Pair{"dolphin", "Dolphin"}, Pair{"thunar", "Thunar"},
    Pair{"gnome-shell", "GNOME Shell"}, Pair{"plasmashell", "Plasma"}, Pair{"krunner", "KRunner"},
    Pair{"kwin_wayland", "KWin"}, Pair{"kwin_x11", "KWin"}, Pair{"xfce4-panel", "Xfce Panel"},
    Pair{"xfdesktop", "Xfce Desktop"}, Pair{"cinnamon", "Cinnamon"}, Pair{"mate-panel", "MATE Panel"},
    Pair{"budgie-panel", "Budgie"}, Pair{"lxqt-panel", "LXQt Panel"}, Pair{"sway", "Sway"},
    Pair{"Hyprland", "Hyprland"},
};

// Packages that rename their binary by build: emacs-gtk, emacs-nox, emacs29.
constexpr std::array renamedApps{Pair{"emacs", "Emacs"}};

// Programs whose end ends the session: the service manager and bus, display servers, compositors,
// window managers, session managers and display managers.
constexpr auto sessionCritical = std::to_array<std::string_view>({
    "systemd", "dbus-daemon", "dbus-broker", "dbus-broker-launch", "login", "sshd",
    "Xorg", "Xwayland", "X", "Xvfb", "xinit", "gdm", "gdm-session-worker", "gdm-x-session", "gdm-wayland-session",
    "lightdm", "sddm", "sddm-helper", "gnome-session-binary", "gnome-session", "gnome-shell", "mutter",
    "kwin_wayland", "kwin_x11", "plasmashell", "ksmserver", "plasma_session", "startplasma-wayland",
    "startplasma-x11", "xfce4-session", "xfwm4", "cinnamon-session", "mate-session", "marco", "lxqt-session",
    "lxsession", "sway", "Hyprland", "weston", "labwc", "wayfire", "river", "niri", "i3", "i3-with-shmlog",
    "openbox", "awesome", "bspwm", "xmonad", "dwm", "herbstluftwm", "fluxbox", "icewm", "icewm-session",
    "metacity", "compiz", "qtile", "spectrwm", "jwm", "fvwm", "fvwm3", "enlightenment", "wmaker", "pekwm",
    "cwm", "evilwm", "ratpoison", "sawfish", "twm", "ctwm", "leftwm", "blackbox", "e16",
});

// xmonad recompiles itself to xmonad-ARCH-OS and runs that.
constexpr std::array<std::string_view, 1> sessionCriticalPrefixes{"xmonad-"};

// Where software is installed for the whole system: by the package manager, under /usr/local,
// /opt, a snap or the Nix store.
constexpr std::array<std::string_view, 8> installedPrefixes{
    "/usr/", "/bin/", "/sbin/", "/lib/", "/lib64/", "/opt/", "/snap/", "/nix/store/"};

constexpr std::array<std::string_view, 5> systemPrefixes{
    "/usr/lib/systemd/", "/lib/systemd/", "/usr/libexec/", "/usr/sbin/", "/sbin/",
};

constexpr std::array<std::string_view, 16> devRuntimes{
    "node", "bun", "deno", "ruby", "php", "java", "dotnet", "beam.smp",
    "hugo", "uvicorn", "gunicorn", "puma", "npm", "pnpm", "yarn", "npx",
};

constexpr std::array<std::string_view, 11> sayNothing{"bin", "dist", "lib", "build", "src", "server",
                                                      ".output", "out", ".next", "/", "."};
constexpr std::array<std::string_view, 7> entryScripts{"index.js", "cli.js",   "main.js",   "bin.js",
                                                       "index.mjs", "cli.mjs", "server.mjs"};

bool isPython(std::string_view path) { return words::lowered(lastComponent(path)).starts_with("python"); }

bool isInstalled(std::string_view path) {
    return std::any_of(installedPrefixes.begin(), installedPrefixes.end(),
                       [&](std::string_view prefix) { return path.starts_with(prefix); });
}

// A working folder that says what a process works on: neither "/", the home folder nor a folder
// of installed software.
bool worksInAFolder(const Proc& proc) {
    return proc.cwd && *proc.cwd != "/" && *proc.cwd != homeFolder().string() &&
           !isInstalled(*proc.cwd + "/");
}

// Scripts a runtime runs, by their extensions: what a wrapper script is given to run.
constexpr std::array<std::string_view, 9> scriptExtensions{".js",  ".mjs", ".cjs", ".ts",    ".mts",
                                                           ".cts", ".tsx", ".jsx", ".coffee"};

bool isScriptFile(std::string_view argument) {
    return !argument.starts_with('-') &&
           std::any_of(scriptExtensions.begin(), scriptExtensions.end(),
                       [&](std::string_view e) { return argument.ends_with(e); });
}

// A subcommand rather than a file: no folder and no extension ("server" in `hugo server`).
bool isBareWord(std::string_view argument) {
    return argument.find_first_of("/.") == std::string_view::npos;
}

// A runtime's options that say something about what it runs: those given the code itself, after
// which the title is the runtime's name, those whose value is the next argument, those that run
// something of the runtime's own (a module, a built-in server), and those that keep its prompt
// open for the user.
struct RuntimeOptions {
    std::string_view runtime;  // by its name without a version; "python" for every Python
    std::array<std::string_view, 4> code;
    std::array<std::string_view, 12> valued;
    std::array<std::string_view, 1> own{};
    std::array<std::string_view, 2> prompt{};
};
constexpr std::array<std::string_view, 12> nodeValued{
    "-r",           "--require",     "--import",   "--loader",     "--experimental-loader",
    "-C",           "--conditions",  "--env-file", "--watch-path", "--title",
    "--input-type", "--inspect-port"};
constexpr std::array runtimeOptions{
    RuntimeOptions{"python", {"-c"}, {"-W", "-X"}, {"-m"}, {"-i"}},
    RuntimeOptions{
        "node", {"-e", "--eval", "-p", "--print"}, nodeValued, {}, {"-i", "--interactive"}},
    RuntimeOptions{
        "nodejs", {"-e", "--eval", "-p", "--print"}, nodeValued, {}, {"-i", "--interactive"}},
    RuntimeOptions{
        "bun", {"-e", "--eval", "-p", "--print"}, {"-r", "--preload", "--env-file", "--cwd"}},
    RuntimeOptions{"ruby", {"-e"}, {"-I", "-r", "-C"}},
    RuntimeOptions{"perl", {"-e", "-E"}, {}},
    RuntimeOptions{"php", {"-r"}, {"-S", "-t", "-c", "-d", "-z"}, {"-S"}, {"-a"}},
    RuntimeOptions{"java", {}, {"-cp", "-classpath", "--class-path"}},
};

const RuntimeOptions* optionsOf(std::string_view executable) {
    const auto runtime = isPython(executable) ? std::string_view("python") : runtimeName(executable);
    for (const auto& options : runtimeOptions) {
        if (options.runtime == runtime) return &options;
    }
    return nullptr;
}

// What a runtime's arguments (the non-empty ones past argv[0]) give it to run: code inline, the
// first that is no option (a script, a subcommand; options' values skipped), or nothing.
struct Run {
    enum class Kind { nothing, code, argument };
    Kind kind = Kind::nothing;
    std::size_t at = 0;  // the argument's index, for `argument`
};
Run whatRuns(std::string_view executable, const std::vector<std::string_view>& rest) {
    const auto* options = optionsOf(executable);
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const auto arg = rest[i];
        if (options && (contains(options->code, arg) || arg.starts_with("--eval=") || arg.starts_with("--print="))) {
            return {Run::Kind::code};
        }
        if (options && contains(options->valued, arg)) {
            ++i;
            continue;
        }
        if (!arg.starts_with('-')) return {Run::Kind::argument, i};
    }
    return {};
}

// The folder right below `prefix` when `path` lies inside it.
std::optional<std::string> folderBelow(std::string_view path, std::string_view prefix) {
    if (!path.starts_with(prefix)) return std::nullopt;
    const auto rest = path.substr(prefix.size());
    const auto slash = rest.find('/');
    if (slash == 0 || slash == std::string_view::npos || slash + 1 == rest.size()) return std::nullopt;
    return std::string(rest.substr(0, slash));
}

std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> parts;
    if (path.starts_with('/')) parts.push_back("/");
    while (!path.empty()) {
        const auto cut = path.find('/');
        if (const auto part = path.substr(0, cut); !part.empty()) parts.push_back(part);
        if (cut == std::string_view::npos) break;
        path.remove_prefix(cut + 1);
    }
    return parts;
}

std::size_t characters(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The name for an argument: its last component, or for an entry script the first telling folder
// above it (else the working folder's name).
std::string nameOf(std::string_view argument, const Proc& proc) {
    const auto base = lastComponent(argument);
    if (!contains(entryScripts, base)) return std::string(base);
    auto folders = components(argument);
    if (!folders.empty()) folders.pop_back();
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
        if (!contains(sayNothing, *it)) return std::string(*it);
    }
    return std::string(proc.cwd ? lastComponent(*proc.cwd) : base);
}

using Arguments = std::vector<std::string_view>;

// The title with the argument at `next` after a blank, when it is short and no option or path.
std::string withShortArgument(std::string text, Arguments::const_iterator next,
                              Arguments::const_iterator end) {
    if (next != end && !next->starts_with('-') && next->find('/') == std::string_view::npos &&
        characters(*next) <= 11) {
        text += " ";
        text += *next;
    }
    return text;
}

// What the Erlang VM runs, from the arguments after "-extra": a script (mix, a .exs file) or an
// Elixir switch naming the program ("+iex"); else the program it was started as ("-progname").
std::optional<std::string> erlangProgram(const Arguments& rest) {
    const auto extra = std::find(rest.begin(), rest.end(), "-extra");
    for (auto at = extra == rest.end() ? extra : std::next(extra); at != rest.end(); ++at) {
        if (at->starts_with('-')) continue;
        if (at->starts_with('+')) return std::string(at->substr(1));
        return withShortArgument(std::string(lastComponent(*at)), std::next(at), rest.end());
    }
    const auto name = std::find(rest.begin(), rest.end(), "-progname");
    if (name != rest.end() && std::next(name) != rest.end())
        return std::string(lastComponent(*std::next(name)));
    return std::nullopt;
}

template <class Words>
bool anyOf(const Arguments& rest, const Words& words) {
    return std::any_of(rest.begin(), rest.end(),
                       [&](std::string_view arg) { return contains(words, arg); });
}

// Whether a runtime's command line names no script of the user's: it titled itself (what it runs
// is not known), runs nothing, or only a launcher (a script installed for the system or inside a
// package) with nothing after it; for the Erlang VM, no script after "-extra" (iex's "+iex" is a
// switch). Code given inline, a module and a built-in server are something to run.
bool runsNoScript(const Proc& proc) {
    if (selfTitle(proc)) return true;
    const auto executable = lastComponent(proc.path);
    const auto rest = givenArguments(proc);
    if (executable == "beam.smp") {
        const auto extra = std::find(rest.begin(), rest.end(), "-extra");
        return std::all_of(extra, rest.end(), [](std::string_view arg) {
            return arg.starts_with('-') || arg.starts_with('+');
        });
    }
    const auto* options = optionsOf(executable);
    if (options && anyOf(rest, options->own)) return false;
    const auto run = whatRuns(executable, rest);
    if (run.kind != Run::Kind::argument) return run.kind == Run::Kind::nothing;
    const std::string_view script = proc.script.empty() ? rest[run.at] : proc.script;
    const bool launcher =
        isInstalled(script) || script.find("/node_modules/") != std::string_view::npos;
    return launcher &&
           std::all_of(rest.begin() + static_cast<std::ptrdiff_t>(run.at) + 1, rest.end(),
                       [](std::string_view arg) { return arg.starts_with('-'); });
}

}  // namespace

std::string_view lastComponent(std::string_view path) {
    if (path.empty()) return path;
    const auto end = path.find_last_not_of('/');
    if (end == std::string_view::npos) return "/";
    path = path.substr(0, end + 1);
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::optional<std::string> agent(const Proc& proc) {
    struct Agent {
        std::string_view command, package, name;
    };
    static constexpr std::array<Agent, 2> agents{{
        {"claude", "@anthropic-ai/claude-code", "Claude Code"},
        {"codex", "@openai/codex", "Codex"},
    }};
    for (const auto& a : agents) {
        const std::string slashed = "/" + std::string(a.command);
        // A native install runs from a versioned file, so the name it was started by counts too.
        const bool named = lastComponent(proc.path) == a.command ||
                           (!proc.args.empty() && lastComponent(proc.args.front()) == a.command);
        const bool byArgument = std::any_of(proc.args.begin(), proc.args.end(), [&](const std::string& arg) {
            return arg.find(a.package) != std::string::npos || arg.ends_with(slashed);
        });
        if (named || byArgument) return std::string(a.name);
    }
    return std::nullopt;
}

bool isSystem(std::string_view path) {
    return std::any_of(systemPrefixes.begin(), systemPrefixes.end(),
                       [&](std::string_view prefix) { return path.starts_with(prefix); });
}

std::string_view runtimeName(std::string_view program) {
    const auto end = program.find_last_not_of("0123456789.");
    if (end == std::string_view::npos || end + 1 == program.size() ||
        !std::isalpha(static_cast<unsigned char>(program[end])) ||
        !std::isdigit(static_cast<unsigned char>(program[end + 1]))) {
        return program;
    }
    return program.substr(0, end + 1);
}

bool isDevRuntime(std::string_view name) {
    return contains(devRuntimes, name) || contains(devRuntimes, runtimeName(name));
}

std::optional<std::string> appName(std::string_view path) {
    const auto executable = lastComponent(path);
    for (const auto& [command, name] : apps) {
        if (command == executable) return std::string(name);
    }
    for (const auto& [prefix, name] : renamedApps) {
        if (!executable.starts_with(prefix) || executable.size() == prefix.size()) continue;
        const char next = executable[prefix.size()];
        if (next == '-' || std::isdigit(static_cast<unsigned char>(next))) return std::string(name);
    }
    // A runtime in such a place (node from a snap or under /opt) runs the user's code, not an app.
    if (isDevRuntime(executable) || isPython(path)) return std::nullopt;
    if (path.starts_with("/app/")) return std::string(executable);  // Flatpak
    if (auto name = folderBelow(path, "/snap/")) return name;
    if (auto name = folderBelow(path, "/opt/")) return name;
    // The user's own application folders, as the Disk tab knows them.
    for (const auto& folder : systemAppPlatform().applicationFolders(homeFolder())) {
        if (auto name = folderBelow(path, folder.string() + "/")) return name;
    }
    // An AppImage mounts at /tmp/.mount_ + up to six letters of its name + six random ones.
    if (auto mount = folderBelow(path, "/tmp/"); mount && mount->starts_with(".mount_")) {
        std::string name = mount->substr(7);
        if (name.size() > 6) name.resize(name.size() - 6);
        if (!name.empty()) return name;
    }
    return std::nullopt;
}

bool isSessionCritical(std::string_view path) {
    const auto program = lastComponent(path);
    return contains(sessionCritical, program) ||
           std::any_of(sessionCriticalPrefixes.begin(), sessionCriticalPrefixes.end(),
                       [&](std::string_view prefix) { return program.starts_with(prefix); });
}

bool runsProject(const Proc& proc) {
    if (isDevRuntime(lastComponent(proc.path)) || isPython(proc.path)) {
        // A tool the system installed that its interpreter runs (a tunnel, a calendar, a language
        // server) serves the user's work only when started in a folder of that work.
        const bool installedTool =
            isInstalled(proc.script) && !isDevRuntime(lastComponent(proc.script));
        return !installedTool || worksInAFolder(proc);
    }
    if (proc.path.find("/go-build") != std::string::npos) return true;
    return worksInAFolder(proc) && proc.path.starts_with(*proc.cwd + "/");
}

std::optional<std::string> maker(const Proc& proc) {
    if (proc.cwd) {
        if (auto name = WorktreeRules::maker(*proc.cwd)) return name;
    }
    if (const auto marker = proc.env.find("CLAUDECODE"); marker != proc.env.end() && marker->second == "1") {
        return "Claude Code";
    }
    const bool codex = std::any_of(proc.env.begin(), proc.env.end(),
                                   [](const auto& entry) { return entry.first.starts_with("CODEX_"); });
    if (codex) return "Codex";
    return std::nullopt;
}

std::optional<std::string> moduleOf(const Proc& proc) {
    if (!isPython(proc.path) || proc.args.empty()) return std::nullopt;
    const auto module = std::find(proc.args.begin() + 1, proc.args.end(), "-m");
    if (module == proc.args.end() || std::next(module) == proc.args.end() || std::next(module)->empty()) {
        return std::nullopt;
    }
    return *std::next(module);
}

std::vector<std::string_view> givenArguments(const Proc& proc) {
    std::vector<std::string_view> rest;
    for (std::size_t i = 1; i < proc.args.size(); ++i) {
        if (!proc.args[i].empty()) rest.emplace_back(proc.args[i]);
    }
    return rest;
}

bool isPrompt(const Proc& proc) {
    if (isInteractiveShell(proc)) return true;
    const auto executable = lastComponent(proc.path);
    if (!proc.readsTerminal || isShell(executable)) return false;
    // Reading the keys as they are typed, a runtime given no script of the user's is at its prompt
    // whatever it calls itself (irb, iex, the ts-node REPL).
    if (proc.readsKeys && isRunner(executable) && runsNoScript(proc)) return true;
    if (!isInterpreter(executable)) return false;
    // A title it gave itself hides its arguments: its words are all there is to judge ("irb" names
    // nothing to run), while it still has its terminal.
    Arguments rest;
    if (const auto title = selfTitle(proc)) {
        if (!proc.pty) return false;
        const auto words = splitNonEmpty(*title, ' ');
        rest.assign(words.begin() + 1, words.end());
    } else {
        rest = givenArguments(proc);
    }
    const auto* options = optionsOf(executable);
    if (options && anyOf(rest, options->prompt)) return true;
    if (options && anyOf(rest, options->own)) return false;
    return whatRuns(executable, rest).kind == Run::Kind::nothing;
}

std::string label(const Proc& proc) {
    const auto executable = lastComponent(proc.path.empty() && !proc.args.empty() ? proc.args.front() : proc.path);
    if (executable.empty()) return "process " + std::to_string(proc.pid);
    // A native program is named by itself; only a runtime's arguments name what it runs.
    if (!isDevRuntime(executable) && !isInterpreter(executable)) return std::string(executable);
    if (auto module = moduleOf(proc)) return *module;
    // A runtime that titled itself with a command line of the runtime's own ("node /srv/app.js", as
    // pm2 leaves it) is named by that command line.
    if (const auto title = selfTitle(proc); title && isInterpreter(titleName(*title))) {
        Proc told = proc;
        told.args.clear();
        for (const auto word : splitNonEmpty(*title, ' ')) told.args.emplace_back(word);
        return label(told);
    }

    const auto rest = givenArguments(proc);
    if (executable == "beam.smp") return erlangProgram(rest).value_or(std::string(executable));
    const auto run = whatRuns(executable, rest);
    if (run.kind == Run::Kind::code) return std::string(executable);  // the code says nothing as a title
    if (run.kind == Run::Kind::nothing) {
        // The name it gave itself in its command line ("puma 5.6.5 (tcp://…)" is puma), if that is
        // no interpreter's or shell's.
        const auto given = proc.args.empty() ? std::string_view() : titleName(proc.args.front());
        return std::string(!given.empty() && !isInterpreter(given) && !isShell(given) ? given : executable);
    }
    auto taken = rest.begin() + static_cast<std::ptrdiff_t>(run.at);
    // A wrapper inside a package that is given the user's script (ts-node-dev's wrap.js, forever's
    // monitor) runs that script.
    if (const auto next = std::next(taken);
        taken->find("/node_modules/") != std::string_view::npos && next != rest.end() &&
        isScriptFile(*next)) {
        taken = next;
    }
    // A native tool is named with its command (`hugo server`), a runtime by the script it runs.
    std::string text = !isInterpreter(executable) && isBareWord(*taken)
                           ? std::string(executable) + " " + std::string(*taken)
                           : nameOf(*taken, proc);
    return withShortArgument(text, std::next(taken), rest.end());
}

}  // namespace corvale::RunningRules
