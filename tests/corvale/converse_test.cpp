/*
 * Tests `Shell::converse`, called as tool, arguments, an opening line, follow-up lines, the
 * awaited id and a time-out in seconds. It writes the opening line, reads the tool's output line
 * by line, and returns the first line whose numeric id is the awaited one, or nullopt when none
 * arrives. Each other reply with a numeric id makes it write the follow-ups once more. Log lines,
 * notices, arrays and string ids are passed over. Each scripted tool logs the lines it reads, so
 * the tests can count how often the follow-ups were sent.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "corvale/shell.h"
#include "kit/fake_tools.h"

using namespace corvale;
using testkit::FakeTools;

namespace {

std::string inputLog(const FakeTools& fakes) {
    std::ifstream in(fakes.folder() / "input");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The fake logs every line it receives to $FAKE_DIR/input, then runs `body` with the first line
// already read.
std::string server(const std::string& body) {
    // Only the opening line is read and logged here; later input reaches the log only if `body`
    // reads it.
    return "exec 3>>\"$FAKE_DIR/input\"\nread -r line; echo \"$line\" >&3\n" + body;
}

}  // namespace

TEST(Converse, ReplySplitAcrossWritesAndRepliesInOneChunk) {
    FakeTools fakes;
    // The reply comes in two writes 0.2 s apart and must be joined up to its line end.
    fakes.script("split", server("printf '{\"id\":'; sleep 0.2; printf '7,\"r\":1}\\n'"));
    EXPECT_EQ(Shell::converse("split", {}, "hello", {}, 7, 10), R"({"id":7,"r":1})");

    FakeTools other;
    other.script("two", server("printf '{\"id\":1}\\n{\"id\":2,\"x\":true}\\n'; sleep 5"));
    // Both replies arrive in one chunk: id 1 is another reply and makes `converse` write the
    // follow-up, and id 2 is returned while the tool still sleeps.
    EXPECT_EQ(Shell::converse("two", {}, "hello", {"follow"}, 2, 10), R"({"id":2,"x":true})");
    EXPECT_EQ(inputLog(other), "hello\n") << "the follow-up was written but not read by the fake";
}

TEST(Converse, FollowUpsAreWrittenOncePerOtherNumberedReply) {
    struct Case {
        const char* name;
        std::string body;
        std::int64_t until;
        std::string input;
    };
    // Answers the opening line with id 1; once it has read `n` follow-up lines (and whatever
    // else comes within a moment) it answers with id 2.
    const auto answerAfter = [](int n) {
        // Answers with id 1, logs `n` lines, then for 0.3 s logs anything further before answering
        // with id 2, so extra follow-ups would show up in the log.
        return "echo '{\"id\":1}'\nk=0\nwhile [ $k -lt " + std::to_string(n) +
               " ] && read -r line; do echo \"$line\" >&3; k=$((k+1)); done\n"
               "timeout 0.3 cat >&3\necho '{\"id\":2}'; sleep 5";
    };
    // The number of numeric-id replies before the awaited one sets how often "a" and "b" are
    // logged: none, once (id 1) or twice (ids 9 and 1).
    const Case cases[] = {
        {"awaited reply first", server("echo '{\"id\":1}'; cat >&3"), 1, "hello\n"},
        {"one other reply", server(answerAfter(2)), 2, "hello\na\nb\n"},
        {"two other replies", server("echo '{\"id\":9}'\n" + answerAfter(4)), 2, "hello\na\nb\na\nb\n"},
        {"string id and notices are skipped",
         server("echo 'log line'; echo '{\"method\":\"x\"}'; echo '{\"id\":\"3\"}'; echo '[1]'; sleep 0.2; "
                "echo '{\"id\":3}'; cat >&3"),
         3, "hello\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTools fakes;
        fakes.script("srv", c.body);
        const auto reply = Shell::converse("srv", {}, "hello", {"a", "b"}, c.until, 10);
        ASSERT_TRUE(reply);
        EXPECT_EQ(*reply, "{\"id\":" + std::to_string(c.until) + "}");
        EXPECT_EQ(inputLog(fakes), c.input);
    }
}

TEST(Converse, NoneWhenTheReplyNeverComes) {
    struct Case {
        const char* name;
        std::string body;
    };
    const Case cases[] = {
        {"last line without a line feed", server("printf '{\"id\":1}'")},
        {"output ends first", server("echo '{\"id\":2}'")},
        {"exits at once without reading", "exit 0"},
        {"never answers and ignores TERM", "trap '' TERM; sleep 30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTools fakes;
        fakes.script("srv", c.body);
        const auto start = std::chrono::steady_clock::now();
        // Each case sends about 200 kB of follow-ups to a tool that doesn't read them, with a
        // one-second time-out.
        EXPECT_EQ(Shell::converse("srv", {}, "hello", std::vector<std::string>(2000, std::string(100, 'x')), 1, 1),
                  std::nullopt);
        // The call must end within its time-out plus the kill grace, with one more second of
        // slack.
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                  1 + Shell::killGrace + 1);
    }
    // A tool that can't be found gives nullopt.
    EXPECT_EQ(Shell::converse("brindlecap-no-such-tool", {}, "x", {}, 1, 5), std::nullopt);
}
