/*
 * Checks SpendingLog's readers of agent session logs. The line reader passes only complete lines
 * that hold every needle and reports where it stopped. The Claude and Codex readers turn replies
 * and token counts since a cutoff into priced, keyed entries. Also covered are the ISO 8601 date
 * parser and the 64-bit hash behind the keys. Lines are built with the sessionlogs helpers and
 * written to temporary files. Claude and line reads start at a byte offset and return the offset a
 * later call resumes from, while the Codex reader always reads the whole file.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "corvale/spending_log.h"
#include "kit/temp_dir.h"
#include "session_logs.h"
#include "usage/needle.h"

using namespace corvale;
using sessionlogs::Claude;
using sessionlogs::codexContext;
using sessionlogs::codexCount;
using sessionlogs::Json;

namespace {

// A fixed clock keeps every expected cost and timestamp reproducible.
constexpr Date now = 1'765'886'400;
// One day of seconds before now; readers drop entries stamped earlier, as the
// timestamp-before-cutoff cases check.
constexpr Date cutoff = now - 86400;

// Collects every line SpendingLog::lines hands to its callback. When asked, it also stores the
// offset where reading stopped, which is where the next call should resume.
std::vector<std::string> passing(const std::filesystem::path& file, std::int64_t from,
                                 const std::vector<std::string>& needles, std::int64_t* offset = nullptr) {
    std::vector<std::string> lines;
    const auto end = SpendingLog::lines(file, from, needles, [&](std::string_view line) { lines.emplace_back(line); });
    if (offset != nullptr) *offset = end;
    return lines;
}

// The key a reply with both ids should get: the hash of the two joined by '|', so key("msg_01",
// "req_01") hashes "msg_01|req_01".
std::uint64_t key(std::string_view id, std::string_view request) {
    return SpendingLog::hash(std::string(id) + "|" + std::string(request));
}

}  // namespace

// Random text from a small alphabet of JSON punctuation and letters gives many partial matches.
// Needle::find must agree with string_view::find on each one, and must stay within the begin and
// end bounds.
TEST(Needle, FindsWhatAPlainSearchFinds) {
    std::mt19937 random(11);
    const std::string alphabet = "\"{}:,ab_xyz";
    std::string text(20'000, ' ');
    for (auto& c : text) c = alphabet[random() % alphabet.size()];
    for (int round = 0; round < 400; ++round) {
        const std::size_t length = 1 + random() % 20;
        // at stays below size minus length, so the substring on even rounds always fits and is
        // always present.
        const std::size_t at = random() % (text.size() - length);
        // Odd rounds repeat 'q', a letter the alphabet lacks, so those needles are never found and
        // find must return nullptr.
        const std::string needle = round % 2 == 0 ? text.substr(at, length) : std::string(length, 'q');
        const usage::Needle search(needle);
        const std::size_t begin = random() % 100, end = text.size() - random() % 100;
        const char* found = search.find(text.data() + begin, text.data() + end);
        const auto expected = std::string_view(text.data() + begin, end - begin).find(needle);
        // find returns a pointer into the text. Taking it back to an offset from begin makes it
        // comparable with the string_view result, and nullptr maps to npos.
        ASSERT_EQ(found == nullptr ? std::string_view::npos : static_cast<std::size_t>(found - text.data() - begin),
                  expected)
            << needle;
    }
}

TEST(LineReader, CompleteLinesWithEveryNeedle) {
    testkit::TempDir dir;
    // Line ends fall at bytes 6, 16 and 26. The last line "last one" runs to byte 35 with no line
    // break.
    const auto file = dir.file("a.jsonl", "x one\ny one two\nz two one\nlast one");
    std::int64_t offset = 0;
    // Needles are all required: "x one" lacks "two" and is dropped. "last one" is unfinished and
    // is never passed.
    EXPECT_EQ(passing(file, 0, {"one", "two"}, &offset), (std::vector<std::string>{"y one two", "z two one"}));
    EXPECT_EQ(offset, 26);  // just after the last "\n": the unfinished line waits
    // Starting at byte 6 begins exactly at "y one two", so the first line is never seen.
    EXPECT_EQ(passing(file, 6, {"one"}), (std::vector<std::string>{"y one two", "z two one"}));
    // With no needles every complete line passes, which gives three lines here.
    EXPECT_EQ(passing(file, 0, {}).size(), 3u);
    EXPECT_TRUE(passing(file, 0, {"one\ny"}).empty());  // a needle never spans lines

    // Reading from the end, or past it, passes nothing and hands the starting offset back
    // unchanged.
    EXPECT_TRUE(passing(file, 35, {}, &offset).empty());  // at the end
    EXPECT_EQ(offset, 35);
    EXPECT_TRUE(passing(file, 99, {}, &offset).empty());  // beyond it
    EXPECT_EQ(offset, 99);

    // A file with no line break at all passes nothing, and its offset stays where reading began
    // (3).
    const auto open = dir.file("b.jsonl", "no line break at all");
    EXPECT_TRUE(passing(open, 3, {}, &offset).empty());
    EXPECT_EQ(offset, 3);
    // A missing file is not an error: nothing passes and the offset 7 comes back as given.
    EXPECT_TRUE(passing(dir / "missing.jsonl", 7, {}, &offset).empty());
    EXPECT_EQ(offset, 7);
}

TEST(LineReader, LinesAcrossChunksMatchASimpleSplit) {
    testkit::TempDir dir;
    std::mt19937 random(7);
    std::string text;
    std::vector<std::string> expected;
    for (int i = 0; i < 3000; ++i) {
        // Mostly short lines, some longer than a read chunk; the needle at the start, middle or end.
        const std::size_t length = random() % 50 == 0 ? 300'000 + random() % 400'000 : random() % 3000;
        std::string line(length, 'a' + static_cast<char>(i % 26));
        // About one line in three gets the needle inserted at a random spot, including position 0
        // and the very end.
        if (random() % 3 == 0) line.insert(random() % (line.size() + 1), "\"usage\":{");
        // Expected lines are picked by a plain find, so the reader's chunked search must agree
        // with it exactly.
        if (line.find("\"usage\":{") != std::string::npos) expected.push_back(line);
        text += line + "\n";
    }
    // The trailing unfinished line holds the needle but must not pass. The returned offset
    // therefore stops at the last line break, which is text.size().
    const auto file = dir.file("big.jsonl", text + "\"usage\":{ unfinished");
    std::int64_t offset = 0;
    EXPECT_EQ(passing(file, 0, {"\"usage\":{"}, &offset), expected);
    EXPECT_EQ(offset, static_cast<std::int64_t>(text.size()));
}

TEST(LineReader, ALineBeyond64MegabytesIsPassedOver) {
    testkit::TempDir dir;
    // 65 MiB of 'x', more than the 64 MiB a line may reach.
    const std::string huge(65 << 20, 'x');
    // Layout: "a needle\n" is 9 bytes, then an oversized line ending " needle\n" (8 bytes), then
    // "b needle\n" (9), then an oversized unfinished line.
    const auto file = dir.file("huge.jsonl", "a needle\n" + huge + " needle\nb needle\n" + huge);
    std::int64_t offset = 0;
    // The oversized line holds the needle yet is skipped, while the normal lines on either side of
    // it still pass.
    EXPECT_EQ(passing(file, 0, {"needle"}, &offset), (std::vector<std::string>{"a needle", "b needle"}));
    EXPECT_EQ(offset, static_cast<std::int64_t>(9 + huge.size() + 8 + 9));  // the unfinished one waits
}

// The callback empties the file after the first line. The reader must then stop early without
// crashing or passing data that is gone.
TEST(LineReader, AFileCutShortWhileReadIsNotACrash) {
    testkit::TempDir dir;
    std::string text;
    for (int i = 0; i < 200'000; ++i) text += "line " + std::to_string(i) + " needle\n";
    const auto file = dir.file("cut.jsonl", text);
    std::size_t calls = 0;
    const auto offset = SpendingLog::lines(file, 0, {"needle"}, [&](std::string_view) {
        // Truncation happens mid-read, from inside the callback.
        if (calls++ == 0) ::truncate(file.c_str(), 0);
    });
    // Reading stops before all 200,000 lines are passed. The offset lies past the first line but
    // short of the original end.
    EXPECT_LT(calls, 200'000u);
    EXPECT_GT(offset, 0);
    EXPECT_LT(offset, static_cast<std::int64_t>(text.size()));
}

// Opening a FIFO for reading would block until some writer appears, so the reader must check for a
// regular file before reading.
TEST(LineReader, SkipsWhatIsNotARegularFile) {
    testkit::TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "pipe.jsonl").c_str(), 0600), 0);
    std::int64_t offset = 0;
    EXPECT_TRUE(passing(dir / "pipe.jsonl", 5, {}, &offset).empty());  // returns, never waits for a writer
    EXPECT_EQ(offset, 5);
}

// One priced reply: 1,000,000 input tokens, two web searches and the fast speed setting, on the
// Claude helper's default model and ids.
TEST(ClaudeReader, PricesAndKeysAReply) {
    testkit::TempDir dir;
    Claude reply{.time = now - 60};
    reply.usage = {{"input_tokens", 1'000'000}, {"server_tool_use", {{"web_search_requests", 2}}}, {"speed", "fast"}};
    const auto file = dir.file("s.jsonl", reply.line());
    const auto read = SpendingLog::claude(file, 0, cutoff);
    ASSERT_EQ(read.found.size(), 1u);
    const auto& found = read.found[0];
    // The key comes from the reply's message id and request id, not from its bytes.
    EXPECT_EQ(found.key, key("msg_01", "req_01"));
    EXPECT_NEAR(found.time, now - 60, 1e-3);
    // found.model is looked up in read.models to get the model's name.
    EXPECT_EQ(read.models.at(found.model), "claude-opus-4-5");
    EXPECT_DOUBLE_EQ(found.cost, 10.02);
    // The offset ends just after the reply's line. Reading again from it finds nothing, so a
    // resumed read never counts a reply twice.
    EXPECT_EQ(read.offset, static_cast<std::int64_t>(reply.line().size()));
    EXPECT_EQ(SpendingLog::claude(file, read.offset, cutoff).found.size(), 0u);  // nothing new
}

TEST(ClaudeReader, SkipsWhatIsNotAPricedReply) {
    const auto base = Claude{.time = now - 60}.json();
    // Copies the valid base line, applies one change and serialises the result, so each case
    // differs from a counted reply in a single way.
    auto with = [&](auto change) {
        Json line = base;
        change(line);
        return line.dump();
    };
    const std::pair<const char*, std::string> cases[] = {
        {"a user turn quoting the needles", with([](Json& j) {
             j["type"] = "user";
             j["toolUseResult"] = {{"type", "assistant"}};
         })},
        {"message not an object", with([](Json& j) { j["message"] = "text"; })},
        {"usage not an object", with([](Json& j) {
             // A usage object elsewhere in the line, inside toolUseResult, must not stand in for
             // the message's own usage.
             j["message"]["usage"] = 5;
             j["toolUseResult"] = {{"usage", Json::object()}};
         })},
        {"model not a string", with([](Json& j) { j["message"]["model"] = 4; })},
        {"timestamp before the cutoff", with([](Json& j) { j["timestamp"] = sessionlogs::iso(cutoff - 1); })},
        {"timestamp not a date", with([](Json& j) { j["timestamp"] = "yesterday"; })},
        {"timestamp not a string", with([](Json& j) { j["timestamp"] = now; })},
        {"a model without a price", with([](Json& j) { j["message"]["model"] = "<synthetic>"; })},
        {"broken JSON", base.dump().substr(0, base.dump().size() - 2)},
        {"something after the object", base.dump() + " {}"},
        {"pretty-printed", base.dump(1)},
        {"an array", "[" + base.dump() + "]"},
    };
    testkit::TempDir dir;
    // The unchanged base is counted once, which shows each case below is rejected only for its
    // change.
    ASSERT_EQ(SpendingLog::claude(dir.file("s.jsonl", base.dump() + "\n"), 0, cutoff).found.size(), 1u);
    for (const auto& [what, line] : cases) {
        // Each case is flattened to one line, except the pretty-printed one, whose object must
        // stay spread across several lines.
        std::string flat = line;
        std::erase(flat, '\n');
        const auto file = dir.file("s.jsonl", (what == std::string("pretty-printed") ? line : flat) + "\n");
        EXPECT_TRUE(SpendingLog::claude(file, 0, cutoff).found.empty()) << what;
    }
}

TEST(ClaudeReader, TokenCounts) {
    struct Case {
        const char* what;
        Json usage;
        double cost;  // claude-sonnet-4-5: 3 / 0.3 / 15
    };
    // At 3 per million input, the nested one-hour cache count is charged at twice the input rate:
    // 1000 × 3 × 2 / 1e6 = 0.006. The flat count alone is charged at 1.25 times: 0.00375. Cache
    // reads cost 1000 × 0.3 and output 100 × 15, which sum to 0.0018. A US geography multiplies
    // the result by 1.1.
    const Case cases[] = {
        {"the nested cache object wins",
         {{"cache_creation_input_tokens", 1000}, {"cache_creation", {{"ephemeral_1h_input_tokens", 1000}}}},
         2 * 1000 * 3 / 1e6},
        {"the flat count without it", {{"cache_creation_input_tokens", 1000}}, 1.25 * 1000 * 3 / 1e6},
        {"reads and output", {{"cache_read_input_tokens", 1000}, {"output_tokens", 100}}, (300.0 + 1500) / 1e6},
        {"negative counts are none", {{"input_tokens", -1000}, {"output_tokens", -5}}, 0},
        {"non-numbers are none", {{"input_tokens", "1000"}, {"output_tokens", true}}, 0},
        {"fractions by their integer part", {{"input_tokens", 1000.9}}, 3000 / 1e6},
        {"us geography", {{"input_tokens", 1000}, {"inference_geo", "us"}}, 3000 / 1e6 * 1.1},
    };
    testkit::TempDir dir;
    for (const auto& c : cases) {
        Claude reply{.model = "claude-sonnet-4-5", .time = now, .usage = c.usage};
        const auto read = SpendingLog::claude(dir.file("t.jsonl", reply.line()), 0, cutoff);
        ASSERT_EQ(read.found.size(), 1u) << c.what;
        EXPECT_NEAR(read.found[0].cost, c.cost, 1e-12) << c.what;
    }
}

// Without ids a reply is keyed by the hash of its serialised line. Keys differ between different
// lines and stay the same across repeated reads of the file.
TEST(ClaudeReader, AReplyWithoutIdIsKeyedByItsBytes) {
    testkit::TempDir dir;
    const Claude reply{.id = std::nullopt, .request = std::nullopt, .time = now};
    const auto file = dir.file("s.jsonl", reply.line() + Claude{.id = std::nullopt, .time = now + 1}.line());
    const auto first = SpendingLog::claude(file, 0, cutoff);
    const auto again = SpendingLog::claude(file, 0, cutoff);
    ASSERT_EQ(first.found.size(), 2u);
    EXPECT_NE(first.found[0].key, first.found[1].key);
    EXPECT_EQ(first.found[0].key, again.found[0].key);
    EXPECT_EQ(first.found[0].key, SpendingLog::hash(reply.json().dump()));
    // With an id but no request id the identity ends with the separator.
    EXPECT_EQ(SpendingLog::claude(dir.file("r.jsonl", Claude{.request = std::nullopt, .time = now}.line()), 0, cutoff)
                  .found.at(0)
                  .key,
              key("msg_01", ""));
}

// Lines in order: a count before any model is unpriced. Under gpt-6.2-sol, a repeated total is
// skipped. A count before the cutoff is not priced, but its total is remembered, so the same total
// later is skipped too. A turn_context whose model is not a string leaves the model unchanged. A
// null info and a non-count event add nothing. That leaves three entries, at totals 100, 200 and
// 250.
TEST(CodexReader, PricesCountsWithTheCurrentModel) {
    testkit::TempDir dir;
    const std::string lines = codexCount(50, 1000, 0, 0, now) +             // before any model: unpriced
                              codexContext("gpt-6.2-sol", now) +            // 2 / 0.1 / 10
                              codexCount(50, 1000, 0, 0, now) +             // same total: skipped
                              codexCount(100, 1'000'000, 400'000, 1000, now) +
                              codexCount(100, 1'000'000, 400'000, 1000, now) +  // a repeat
                              codexCount(150, 10, 50, 0, cutoff - 1) +      // too old, total remembered
                              codexContext("gpt-6.1-sol", now) +
                              codexCount(150, 10, 50, 0, now) +             // the remembered total
                              codexCount(200, 10, 50, 0, now) +             // more cached than input
                              R"({"type":"turn_context","payload":{"model":7}})" "\n" +
                              codexCount(250, 0, 0, 1'000'000, now) +       // the model stays gpt-6.1-sol
                              R"({"type":"event_msg","payload":{"type":"token_count","info":null}})" "\n" +
                              R"({"timestamp":"x","type":"event_msg","payload":{"type":"agent_message"}})" "\n";
    const auto file = dir.file("rollout-1.jsonl", lines);
    const auto read = SpendingLog::codex(file, cutoff);
    ASSERT_EQ(read.found.size(), 3u);
    // Cached tokens come out of input: (1,000,000 − 400,000) × 2 + 400,000 × 0.1 + 1000 × 10,
    // divided by 1e6, equals 1.25.
    EXPECT_DOUBLE_EQ(read.found[0].cost, (600'000 * 2 + 400'000 * 0.1 + 1000 * 10) / 1e6);
    EXPECT_EQ(read.models.at(read.found[0].model), "gpt-6.2-sol");
    // Input 10 with 50 cached gives no uncached input, so only the 50 cached tokens are charged,
    // at 0.1 per million.
    EXPECT_DOUBLE_EQ(read.found[1].cost, 50 * 0.1 / 1e6);
    EXPECT_EQ(read.models.at(read.found[1].model), "gpt-6.1-sol");
    // 1,000,000 output tokens at gpt-6.1-sol's output rate of 10 per million.
    EXPECT_DOUBLE_EQ(read.found[2].cost, 10.0);
    EXPECT_EQ(read.offset, static_cast<std::int64_t>(lines.size()));

    // A second full read yields the same keys, so entries merged from repeated reads collapse into
    // one.
    const auto again = SpendingLog::codex(file, cutoff);  // read whole again: the same keys
    ASSERT_EQ(again.found.size(), 3u);
    EXPECT_EQ(again.found[2].key, read.found[2].key);
}

// Resuming, forking and sub-agents copy a session's counts into a log of their own: a count is
// known by its whole record of running totals, whatever file holds it and whatever its fields' order.
TEST(CodexReader, ACountIsKnownByItsRunningTotals) {
    testkit::TempDir dir;
    const Json totals = sessionlogs::codexTotals(5000, 300);
    Json reordered = Json::object();
    // Same fields in reverse insertion order; the key must not depend on that order.
    for (auto it = totals.rbegin(); it != totals.rend(); ++it) reordered[it.key()] = it.value();
    Json otherReasoning = totals;
    // Reasoning output is part of the record, so changing it alone gives another key.
    otherReasoning["reasoning_output_tokens"] = 7;  // the same total, another history
    const auto keyOf = [&](const std::string& name, const Json& record) {
        const auto read = SpendingLog::codex(
            dir.file(name, codexContext("gpt-6.2-sol", now) + sessionlogs::codexRecord(record, 5000, 0, 300, now)), cutoff);
        return read.found.at(0).key;
    };
    const std::uint64_t key = keyOf("rollout-a.jsonl", totals);
    EXPECT_EQ(keyOf("rollout-b.jsonl", totals), key);
    EXPECT_EQ(keyOf("rollout-c.jsonl", reordered), key);
    EXPECT_NE(keyOf("rollout-d.jsonl", otherReasoning), key);
    EXPECT_NE(keyOf("rollout-e.jsonl", sessionlogs::codexTotals(5000, 301)), key);
}

// Codex's default model is a newer version of a family, and a model of no known family still
// counts: neither is ever read as no use.
TEST(CodexReader, NewerAndUnknownModelsCount) {
    testkit::TempDir dir;
    const std::string lines = codexContext("gpt-6.3-astra", now) + codexCount(100, 1'000'000, 0, 0, now) +
                              codexContext("o4-mini", now) + codexCount(200, 1'000'000, 0, 0, now);
    const auto read = SpendingLog::codex(dir.file("rollout-2.jsonl", lines), cutoff);
    ASSERT_EQ(read.found.size(), 2u);
    // 1,000,000 input tokens cost 8.0 under the astra family; the o4-mini count costs 2.0.
    EXPECT_DOUBLE_EQ(read.found[0].cost, 8.0);  // the astra family's input rate
    EXPECT_DOUBLE_EQ(read.found[1].cost, 2.0);  // a GPT model of no known family
    EXPECT_EQ(read.models.at(read.found[1].model), "o4-mini");
}

// Text with no zone is read as UTC. An offset like +02:00 or -0030 is subtracted to reach UTC.
// Impossible dates (29 February 2025, month 13, hour 24), a space instead of T, a dot with no
// digits, trailing text, a bare date and the empty string all yield no value.
TEST(LogDates, Iso8601InUtc) {
    constexpr Date june = 1'748'781'296;  // 2025-06-01T12:34:56Z
    const std::pair<const char*, std::optional<Date>> cases[] = {
        {"2025-06-01T12:34:56.789Z", june + 0.789},
        {"2025-06-01T12:34:56.789", june + 0.789},
        {"2025-06-01T12:34:56Z", june},
        {"2025-06-01T14:34:56.5+02:00", june + 0.5},
        {"2025-06-01T12:04:56-0030", june},
        {"2024-02-29T00:00:00.000Z", 1'709'164'800},
        {"1970-01-01T00:00:00.000Z", 0},
        {"2025-02-29T00:00:00.000Z", std::nullopt},
        {"2025-13-01T00:00:00.000Z", std::nullopt},
        {"2025-06-01T24:00:00.000Z", std::nullopt},
        {"2025-06-01 12:34:56.789Z", std::nullopt},
        {"2025-06-01T12:34:56.Z", std::nullopt},
        {"2025-06-01T12:34:56.789Zx", std::nullopt},
        {"2025-06-01", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, date] : cases) {
        const auto parsed = SpendingLog::date(text);
        ASSERT_EQ(parsed.has_value(), date.has_value()) << text;
        if (date) {
            EXPECT_NEAR(*parsed, *date, 1e-6) << text;
        }
    }
}

// Known FNV-1a 64-bit results pin down the hash the keys depend on.
TEST(LogKeys, Fnv1a64) {
    EXPECT_EQ(SpendingLog::hash(""), 0xcbf29ce484222325ULL);
    EXPECT_EQ(SpendingLog::hash("a"), 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ(SpendingLog::hash("foobar"), 0x85944171f73967e8ULL);
}
