/*
 * Builds fake command-line tools as bash scripts in a temporary folder. The constructor puts that
 * folder on the shell runner's extra folders, and the destructor restores the old ones. Each
 * script first appends its call to log/<tool> as one record, then either runs a test-given body or
 * looks up an answer: answer() writes numbered .args/.out/.err/.status/.sleep files under
 * answers/<tool>, and the script picks the first .args equal to its own record, else
 * answers/<tool>/fallback. calls() parses the log back into argument vectors.
 */
#include "kit/fake_tools.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "corvale/shell.h"

namespace testkit {
namespace fs = std::filesystem;
namespace {

// Puts "\x1f" after each argument, the same shape the script's printf builds from "$@", so a call
// and its .args file compare equal byte for byte; no arguments give an empty string.
std::string record(const std::vector<std::string>& args) {
    std::string r;
    for (const auto& a : args) r += a + '\x1f';
    return r;
}

// Wraps text in single quotes for bash and turns each quote into close, escaped quote, reopen, so
// it's becomes 'it'\''s'.
std::string quote(const std::string& text) {
    std::string q = "'";
    for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A file that cannot be opened gives an empty string, so calls() of a tool never called is empty.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const fs::path& p, const std::string& content) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << content;
}

// Logs the call as one record ("\x1f" after each argument, "\x1e" after the call) in one write.
std::string prelude(const fs::path& dir, const std::string& tool) {
    // The record is built only when there are arguments, because printf with no arguments still
    // prints its format once and would log a lone separator instead of an empty record.
    return "#!/bin/bash\nFAKE_DIR=" + quote(dir.string()) + "\nrec=\nif [ $# -gt 0 ]; then rec=$(printf '%s\\x1f' \"$@\"); fi\n" +
           "printf '%s\\x1e' \"$rec\" >> \"$FAKE_DIR/log/" + tool + "\"\n";
}

}  // namespace

// The old extra folders are saved before the body replaces them, so the destructor can restore
// them; log and answers exist before any fake runs.
FakeTools::FakeTools() : previous_(corvale::Shell::extraFolders()) {
    dir_.folder("log");
    dir_.folder("answers");
    corvale::Shell::setExtraFolders({dir_.path()});
}

FakeTools::~FakeTools() { corvale::Shell::setExtraFolders(previous_); }

// A tool already present, whether installed or scripted, is left untouched. The glob lists the
// zero-padded answer names in registration order, so the loop's break keeps the first match. "b="
// clears a non-matching name, and a pattern that matched no file stays literal and is skipped by
// the -e test.
void FakeTools::install(const std::string& tool) {
    const fs::path exe = dir_ / tool;
    if (fs::exists(exe)) return;
    const std::string answers = "\"$FAKE_DIR/answers/" + tool + "\"";
    writeFile(exe, prelude(dir_.path(), tool) +
                       "for f in " + answers + "/*.args; do\n"
                       "  [ -e \"$f\" ] || continue\n"
                       "  if [ \"$(cat \"$f\")\" = \"$rec\" ]; then b=${f%.args}; break; fi\n"
                       "  b=\n"
                       "done\n"
                       "[ -n \"$b\" ] || b=" + answers + "/fallback\n"
                       "if [ ! -e \"$b.status\" ]; then echo \"fake " + tool +
                       ": no answer for: $*\" >&2; exit 99; fi\n"
                       "[ -e \"$b.sleep\" ] && sleep \"$(cat \"$b.sleep\")\"\n"
                       "[ -e \"$b.out\" ] && cat \"$b.out\"\n"
                       "[ -e \"$b.err\" ] && cat \"$b.err\" >&2\n"
                       "exit \"$(cat \"$b.status\")\"\n");
    // Owner read, write and execute are enough for the runner to start the script.
    fs::permissions(exe, fs::perms::owner_all);
    dir_.folder(fs::path("answers") / tool);
}

void FakeTools::answer(const std::string& tool, const std::vector<std::string>& args, const std::string& out,
                       int status, const std::string& err, double seconds) {
    install(tool);
    // "%06d" pads the counter, e.g. the fourth answer is 000003, keeping glob order equal to
    // registration order; the counter is shared by every tool of this fixture.
    char name[16];
    std::snprintf(name, sizeof name, "%06d", answers_++);
    const fs::path base = dir_ / "answers" / tool / name;
    writeFile(base.string() + ".args", record(args));
    writeFile(base.string() + ".out", out);
    writeFile(base.string() + ".err", err);
    writeFile(base.string() + ".status", std::to_string(status));
    // Without a .sleep file the script does not sleep, so zero or negative seconds mean no delay.
    if (seconds > 0) writeFile(base.string() + ".sleep", std::to_string(seconds));
}

// The fixed name means a later fallback replaces an earlier one, and with no .args file the
// matching loop never picks it.
void FakeTools::fallback(const std::string& tool, const std::string& out, int status, const std::string& err) {
    install(tool);
    const fs::path base = dir_ / "answers" / tool / "fallback";
    writeFile(base.string() + ".out", out);
    writeFile(base.string() + ".err", err);
    writeFile(base.string() + ".status", std::to_string(status));
}

// Replaces any existing script, answering logic included; only the logging prelude is kept before
// the body.
void FakeTools::script(const std::string& tool, const std::string& body) {
    const fs::path exe = dir_ / tool;
    writeFile(exe, prelude(dir_.path(), tool) + body + "\n");
    fs::permissions(exe, fs::perms::owner_all);
}

// Splits the log at each "\x1e" into calls and each call at each "\x1f" into arguments; e.g.
// "a\x1fb\x1f\x1e\x1e" gives {{a, b}, {}}. Text after the last "\x1e" is ignored.
std::vector<std::vector<std::string>> FakeTools::calls(const std::string& tool) const {
    std::vector<std::vector<std::string>> result;
    const std::string log = slurp(dir_ / "log" / tool);
    std::size_t start = 0;
    for (std::size_t end; (end = log.find('\x1e', start)) != std::string::npos; start = end + 1) {
        std::vector<std::string> args;
        const std::string_view call(log.data() + start, end - start);
        std::size_t a = 0;
        for (std::size_t b; (b = call.find('\x1f', a)) != std::string_view::npos; a = b + 1) {
            args.emplace_back(call.substr(a, b - a));
        }
        result.push_back(std::move(args));
    }
    return result;
}

}  // namespace testkit
