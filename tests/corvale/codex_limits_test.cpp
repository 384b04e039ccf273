/*
 * Tests how CodexLimits reads plan limits from `codex app-server`: `parse` is fed reply texts
 * directly, and `read` talks to a scripted `codex` command that logs every line it is sent. The
 * expected conversation is an `initialize` request with id 1, then, after its answer, an
 * `initialized` notice and a rate-limit request with id 2, whose answer becomes the limits.
 * Failing, silent and missing servers must give nullopt. A refusal naming ChatGPT authentication
 * gives `Answer({}, true)`. A last test repeats the refusals against the real server installed
 * from npm, and is skipped when it can't be installed.
 */
#include "corvale/codex_limits.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "corvale/shell.h"
#include "kit/fake_tools.h"
#include "kit/temp_dir.h"
#include "process_probe.h"

using namespace corvale;
using testkit::FakeTools;

namespace {

// Compared byte for byte with what the reader writes, so a change to the request text must be made
// here too.
const std::string initialize =
    R"({"id":1,"method":"initialize","params":{"clientInfo":{"name":"brindlecap","version":"1.0"}}})";
// The notice carries no id, so the server script below only logs it and gives it no answer.
const std::string followUps = "{\"method\":\"initialized\"}\n{\"id\":2,\"method\":\"account/rateLimits/read\"}\n";

// Primary lasts 300 minutes and maps to the five-hour window, secondary lasts 10080 minutes (seven
// days) and maps to the week, as `expectedLimits` shows.
const std::string rateLimits =
    R"({"id":2,"result":{"rateLimits":{"primary":{"usedPercent":12.5,"windowDurationMins":300,"resetsAt":1765900000},)"
    R"("secondary":{"usedPercent":40,"windowDurationMins":10080,"resetsAt":1766400000}}}})";

// Kept in reply order, primary before secondary; the third field stays empty for every Codex
// limit.
const std::vector<Limit> expectedLimits{{Tool::codex, Limit::Window::fiveHours, {}, 12.5, 1765900000},
                                        {Tool::codex, Limit::Window::week, {}, 40, 1766400000}};

// A server that logs every line it reads to $FAKE_DIR/input and answers the two requests; `extra`
// runs before the answer to the first.
std::string server(const std::string& firstReply, const std::string& secondReply, const std::string& extra = "") {
    // File descriptor 3 appends to the log, so every line read lands there, even unanswered ones.
    // The patterns need the comma after the id, so `"id":1,` matches the first request but
    // `"id":12` would not. The first reply is echoed as text, while `secondReply` is run as a
    // shell command so callers can split or withhold it.
    return "exec 3>>\"$FAKE_DIR/input\"\n"
           "while read -r line; do\n"
           "  echo \"$line\" >&3\n"
           "  case \"$line\" in\n"
           "    *'\"id\":1,'*) " + extra + "\n echo '" + firstReply + "';;\n"
           "    *'\"id\":2,'*) " + secondReply + ";;\n"
           "  esac\n"
           "done\n";
}

// Gives an empty string when the script never wrote the log.
std::string inputOf(const FakeTools& fakes) {
    std::ifstream in(fakes.folder() / "input");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

// Two kinds of trouble differ: a window with a null reset or no duration is dropped while the
// others stay, but a value of the wrong kind, fractional minutes or minutes too large for a 64-bit
// integer make the whole parse nullopt.
TEST(CodexParse, Windows) {
    struct Case {
        const char* name;
        std::string reply;
        std::optional<std::vector<Limit>> expected;
    };
    // `std::to_string` writes doubles with six decimals, so 360 arrives as "360.000000" and these
    // cases also cover whole minutes written with a point.
    const auto window = [](double used, double minutes, double reset) {
        return "{\"usedPercent\":" + std::to_string(used) + ",\"windowDurationMins\":" + std::to_string(minutes) +
               ",\"resetsAt\":" + std::to_string(reset) + "}";
    };
    const auto reply = [](const std::string& limits) { return R"({"id":2,"result":{"rateLimits":)" + limits + "}}"; };
    const auto codex = [](Limit::Window w, double used, Date reset) { return Limit{Tool::codex, w, {}, used, reset}; };
    const auto five = Limit::Window::fiveHours;
    const auto week = Limit::Window::week;
    // 360 minutes gives fiveHours and 361 gives week, so five hours covers durations up to and
    // including 360. A used percent of 130 is passed on unclamped.
    const Case cases[] = {
        {"both windows", rateLimits, expectedLimits},
        {"360 minutes is five hours", reply("{\"primary\":" + window(1, 360, 100) + "}"), {{codex(five, 1, 100)}}},
        {"361 minutes is a week", reply("{\"primary\":" + window(1, 361, 100) + "}"), {{codex(week, 1, 100)}}},
        {"whole minutes written with a point",
         reply(R"({"primary":{"usedPercent":3,"windowDurationMins":300.0,"resetsAt":7}})"), {{codex(five, 3, 7)}}},
        {"used up passes unchanged", reply("{\"secondary\":" + window(130, 10080, 9) + "}"), {{codex(week, 130, 9)}}},
        {"a null reset drops its window",
         reply(R"({"primary":{"usedPercent":5,"windowDurationMins":300,"resetsAt":null},"secondary":)" +
               window(2, 10080, 8) + "}"),
         {{codex(week, 2, 8)}}},
        {"a missing duration drops its window", reply(R"({"primary":{"usedPercent":5,"resetsAt":3}})"),
         std::vector<Limit>{}},
        {"no windows", reply("{}"), std::vector<Limit>{}},
        {"null windows", reply(R"({"primary":null,"secondary":null,"credits":{}})"), std::vector<Limit>{}},
        {"an error answer", R"({"id":2,"error":{"code":-32600,"message":"authentication required"}})", std::nullopt},
        {"no rate limits", R"({"id":2,"result":{}})", std::nullopt},
        {"null result", R"({"id":2,"result":null})", std::nullopt},
        {"missing used percent", reply(R"({"primary":{"windowDurationMins":300,"resetsAt":3}})"), std::nullopt},
        {"null used percent", reply(R"({"primary":{"usedPercent":null,"windowDurationMins":300,"resetsAt":3}})"),
         std::nullopt},
        {"used percent as text", reply(R"({"primary":{"usedPercent":"5","windowDurationMins":300,"resetsAt":3}})"),
         std::nullopt},
        {"used percent as a Boolean",
         reply(R"({"primary":{"usedPercent":true,"windowDurationMins":300,"resetsAt":3}})"), std::nullopt},
        {"fractional minutes", reply(R"({"primary":{"usedPercent":5,"windowDurationMins":300.5,"resetsAt":3}})"),
         std::nullopt},
        {"minutes beyond a 64-bit integer",
         reply(R"({"primary":{"usedPercent":5,"windowDurationMins":18446744073709551615,"resetsAt":3}})"),
         std::nullopt},
        {"reset as text", reply(R"({"primary":{"usedPercent":5,"windowDurationMins":300,"resetsAt":"soon"}})"),
         std::nullopt},
        {"a window that is not an object", reply(R"({"primary":5})"), std::nullopt},
        {"not JSON", "id 2: ok", std::nullopt},
        {"not an object", "[2]", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Names the failing case in the test output.
        EXPECT_EQ(CodexLimits::parse(c.reply), c.expected);
    }
}

// Checks the limits, that codex is started once with the single argument `app-server`, and that
// exactly the three request lines were written.
TEST(CodexRead, ConversationWithAWellBehavedServer) {
    FakeTools fakes;
    fakes.script("codex", server(R"({"id":1,"result":{}})", "echo '" + rateLimits + "'"));
    EXPECT_EQ(CodexLimits::read(), expectedLimits);
    EXPECT_EQ(fakes.calls("codex"), std::vector<std::vector<std::string>>{{"app-server"}});
    EXPECT_EQ(inputOf(fakes), initialize + "\n" + followUps);
}

TEST(CodexRead, NoticesUnaskedMessagesAndSplitReplies) {
    FakeTools fakes;
    // A notice and a numbered request of the server's own come before the answer to the first
    // request, and the answer to the second arrives in two writes.
    const std::string split = rateLimits.substr(0, 20);
    // Before answering id 1 the script prints a notice, a non-JSON line and a request of its own
    // with id 7, and it writes the id 2 answer as its first 20 characters, a 0.3 s pause, then the
    // rest. `read` must skip the first three and join the pieces up to the line end.
    fakes.script("codex", server(R"({"id":1,"result":{}})",
                                 "printf '%s' '" + split + "'; sleep 0.3; echo '" + rateLimits.substr(20) + "'",
                                 "echo '{\"method\":\"configWarning\"}'; echo 'plain log'; "
                                 "echo '{\"id\":7,\"method\":\"server/ask\"}'"));
    EXPECT_EQ(CodexLimits::read(), expectedLimits);
    const auto input = inputOf(fakes);
    // Only the start of the log is checked, so whatever the reader writes after the two follow-ups
    // does not fail the test.
    EXPECT_TRUE(input.starts_with(initialize + "\n" + followUps)) << input;
}

TEST(CodexRead, FailedConversationsGiveNone) {
    struct Case {
        const char* name;
        std::string body;
    };
    // The "not signed in" message names a Codex account rather than ChatGPT, so unlike the API-key
    // test it is a plain failure. An answer with no line end, and one whose id is the string "2",
    // never count as the awaited reply.
    const Case cases[] = {
        {"an error answer", server(R"({"id":1,"result":{}})",
                                   R"(echo '{"id":2,"error":{"code":-32600,"message":"sign in"}}')")},
        {"not signed in", server(R"({"id":1,"result":{}})",
                                 R"(echo '{"error":{"code":-32600,"message":"codex account authentication )"
                                 R"(required to read rate limits"},"id":2}')")},
        {"ends after the first answer", "read -r line; echo '{\"id\":1,\"result\":{}}'"},
        {"exits at once", "exit 3"},
        {"an answer without a line end", server(R"({"id":1,"result":{}})", "printf '%s' '" + rateLimits + "'; exit")},
        {"a string id", server(R"({"id":1,"result":{}})", R"(echo '{"id":"2","result":{}}'; exit)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTools fakes;
        fakes.script("codex", c.body);
        EXPECT_EQ(CodexLimits::read(), std::nullopt);
    }
}

// An account signed in with an API key has no plan limits: an answer without limits that says so.
TEST(CodexRead, AnApiKeyAccountIsAnAnswerWithoutLimits) {
    FakeTools fakes;
    // The same error shape as the failing case above, but its message names ChatGPT
    // authentication, which turns the refusal into an answer without limits.
    fakes.script("codex", server(R"({"id":1,"result":{}})",
                                 R"(echo '{"error":{"code":-32600,"message":"chatgpt authentication )"
                                 R"(required to read rate limits"},"id":2}')"));
    EXPECT_EQ(CodexLimits::read(), CodexLimits::Answer({}, true));
    // The phrase counts only as the message of an error object: a bare error string or the phrase
    // inside a result is not a refusal.
    EXPECT_FALSE(CodexLimits::refusesApiKey(R"({"id":2,"error":"chatgpt authentication required"})"));
    EXPECT_FALSE(CodexLimits::refusesApiKey(R"({"id":2,"result":{"note":"chatgpt authentication required"}})"));
}

TEST(CodexRead, MissingCommandGivesNone) {
    const auto saved = Shell::discoveredPath();
    // With no discovered path the `codex` command can't be found. EXPECT does not stop the test,
    // so the restore below always runs.
    Shell::overrideDiscoveredPath({});
    EXPECT_EQ(CodexLimits::read(), std::nullopt);
    Shell::overrideDiscoveredPath(saved);
}

TEST(CodexRead, SilentServerIgnoringTermEndsAtTheTimeOut) {
    FakeTools fakes;
    // The script ignores TERM, keeps a 300 s `sleep` child and records its pid, so only the
    // reader's time-out and a kill can end the read.
    fakes.script("codex", R"(trap '' TERM; sleep 300 & echo $! > "$FAKE_DIR/child"; wait; wait)");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(CodexLimits::read(), std::nullopt);
    const auto took = std::chrono::steady_clock::now() - started;
    // The bounds place the time-out at about 30 s, with room for the kill grace and a slow
    // machine.
    EXPECT_GE(took, std::chrono::seconds(29));
    EXPECT_LT(took, std::chrono::seconds(30 + 20));
    pid_t child = 0;
    std::ifstream(fakes.folder() / "child") >> child;
    ASSERT_GT(child, 0);
    // The sleeping child must be gone too, so ending the read reaches beyond the script's own
    // process.
    EXPECT_FALSE(probe::running(child)) << "the server's child outlived the read";
}

// The real app server, installed from npm into a temporary prefix, with no sign-in: it refuses to
// read rate limits, and the reader gives none well within its time-out and leaves nothing running.
// Signed in with an API key, it is an answer without limits.
TEST(CodexRead, RealAppServerWithoutSignInAndWithAnApiKey) {
    testkit::TempDir prefix("brindlecap-codex");
    // Clears settings that could otherwise sign the real server in, so the first read meets a
    // refusal.
    for (const char* name : {"CODEX_HOME", "OPENAI_API_KEY", "CODEX_API_KEY"}) ::unsetenv(name);
    const auto install = Shell::run(
        "npm", {"install", "--prefix", prefix.path().string(), "--no-audit", "--no-fund", "--loglevel=error",
                "@openai/codex"},
        180);
    // npm places the `codex` launcher here; adding it to the search folders lets `read` find it.
    const auto bin = prefix / "node_modules/.bin";
    if (!install.ok() || !std::filesystem::exists(bin / "codex"))
        GTEST_SKIP() << "The @openai/codex package could not be installed with npm here: " << install.stderr;
    Shell::addSearchFolder(bin);

    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(CodexLimits::read(), std::nullopt);
    // Well under the 30 s time-out, so the refusal itself ends the read rather than the timer.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(25));
    EXPECT_TRUE(probe::eventually([&] { return !probe::anyRunning(prefix.path().string()); }))
        << "a Codex process outlived the read";

    // Signed in with an API key (stored only: Codex checks it when it sends a request), the server
    // refuses to read rate limits in other words, and the read says so.
    ::setenv("CODEX_HOME", prefix.folder("codex-home").c_str(), 1);
    // The key is only stored at login, so an unreal key is enough to make the server answer as an
    // API-key account.
    const std::string login = "printf 'sk-not-a-real-key' | '" + (bin / "codex").string() +
                              "' login --with-api-key >/dev/null 2>&1";
    ASSERT_EQ(std::system(login.c_str()), 0);
    EXPECT_EQ(CodexLimits::read(), CodexLimits::Answer({}, true));
    EXPECT_TRUE(probe::eventually([&] { return !probe::anyRunning(prefix.path().string()); }))
        << "a Codex process outlived the read";
    ::unsetenv("CODEX_HOME");
}
