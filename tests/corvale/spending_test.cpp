/*
 * Tests how Spending totals costs by tool, time range and model, groups them by display name, and
 * estimates how fast a usage limit is being spent. Each item holds a time, an index into the
 * models list and a cost, as the sample constructor and the JSON coding show. Models whose names
 * start with a lowercase "claude" count for Claude and all others for Codex.
 */
#include "corvale/spending.h"

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>

using namespace corvale;

namespace {

// A fixed instant, so that no result depends on the clock.
constexpr Date now = 1'765'886'400;
constexpr double inf = std::numeric_limits<double>::infinity();

Spending spending(std::vector<std::string> models, std::vector<Spending::Item> items) {
    return Spending(std::move(models), std::move(items));
}

// Builds a Claude five-hour window that is `used` percent spent and resets at `resetsAt`. The
// optional model narrows the limit to the models whose names contain it.
Limit fiveHours(double used, Date resetsAt, std::optional<std::string> model = std::nullopt) {
    return {Tool::claude, Limit::Window::fiveHours, std::move(model), used, resetsAt};
}

}  // namespace

TEST(Spending, EmptyEstimate) {
    const Spending empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.total(Tool::claude, -inf, inf), 0);
    EXPECT_TRUE(empty.byModel(-inf).empty());
    EXPECT_EQ(empty.rate(fiveHours(40, now + 7200), 3600, now), 0);
    EXPECT_TRUE(spending({"claude-opus-4-5"}, {}).isEmpty());  // model names alone do not count
}

TEST(Spending, TotalsByToolRangeAndModel) {
    // The item at now - 10.001 falls just outside the lower bound. "Claude-opus" counts as Codex
    // because of its capital. Model filters ignore case, so "opus" matches both lowercase and
    // uppercase names.
    const auto s = spending({"claude-opus-4-5", "gpt-5.1", "Claude-opus", "claude-OPUS-4"},
                            {{now - 10, 0, 1}, {now, 1, 2}, {now, 2, 4}, {now + 10, 3, 8}, {now - 10.001, 0, 16}});
    EXPECT_DOUBLE_EQ(s.total(Tool::claude, now - 10, now + 10), 1 + 8);  // both bounds included
    EXPECT_DOUBLE_EQ(s.total(Tool::codex, now - 10, now + 10), 2 + 4);   // a capital C is not Claude
    EXPECT_DOUBLE_EQ(s.total(Tool::claude, now - 10, now + 10, "opus"), 1 + 8);
    EXPECT_DOUBLE_EQ(s.total(Tool::claude, now - 10, now + 10, "OPUS-4-5"), 1);
    EXPECT_DOUBLE_EQ(s.total(Tool::claude, -inf, inf, std::string()), 0);  // an empty filter matches nothing
    EXPECT_DOUBLE_EQ(s.total(Tool::codex, -inf, inf, "gpt"), 2);
}

TEST(Spending, ByModelMergesDisplayNamesAndDropsCrumbs) {
    // byModel(now) drops the item at now - 1. The dated opus name merges with the plain one into
    // "Opus 4.5" (1 + 2). The 0.005 haiku cost is dropped. The result runs by cost, and the two
    // equal costs run by name.
    const auto s = spending({"claude-opus-4-5", "claude-opus-4-5-20251101", "claude-haiku-4-5", "gpt-6.2-sol",
                             "gpt-6.1-sol"},
                            {{now, 0, 1}, {now, 1, 2}, {now, 2, 0.005}, {now, 3, 0.5}, {now, 4, 0.5}, {now - 1, 3, 9}});
    const std::vector<std::pair<std::string, double>> expected{
        {"Opus 4.5", 3}, {"GPT-6.1 Sol", 0.5}, {"GPT-6.2 Sol", 0.5}};
    EXPECT_EQ(s.byModel(now), expected);
}

TEST(Spending, RateAtThePace) {
    // 40 % used, resets in two hours (the window began three hours ago); 10 dollars spent in the
    // window, 5 of them in the last hour.
    const auto s = spending({"claude-opus-4-5", "gpt-6.2-sol"},
                            {{now - 2.5 * 3600, 0, 5}, {now - 1800, 0, 5}, {now - 4 * 3600, 0, 100}, {now - 60, 1, 50}});
    const Limit limit = fiveHours(40, now + 7200);
    // 40 % over 10 dollars is 4 % per dollar, and 5 dollars in the last hour gives 20. Items
    // before the window and Codex items are left out.
    EXPECT_DOUBLE_EQ(s.rate(limit, 3600, now), 20);
    // 10 dollars in the last five hours is 40 %, which over five hours is 8.
    EXPECT_DOUBLE_EQ(s.rate(limit, 18000, now), 8);  // a pace longer than the window so far
    EXPECT_DOUBLE_EQ(s.rate(fiveHours(40, now + 7200, "opus"), 3600, now), 20);
    EXPECT_EQ(s.rate(fiveHours(40, now + 7200, "sonnet"), 3600, now), 0);
    EXPECT_EQ(s.rate(fiveHours(0, now + 7200), 3600, now), 0);
    EXPECT_EQ(s.rate(limit, 600, now), 0);  // nothing spent within the pace
    EXPECT_EQ(s.rate(limit, 0, now), 0);
    EXPECT_EQ(s.rate(limit, -3600, now), 0);
    // When nothing is spent in the window, the rate is 0.
    EXPECT_EQ(spending({"claude-opus-4-5"}, {{now - 6 * 3600, 0, 5}}).rate(limit, 3600, now), 0);
}

TEST(Spending, SampleAndItemCoding) {
    // Each pair gets its own models entry even when names repeat, so the second item points at
    // index 1.
    const Spending sample({{"claude-opus-4-5", 1.5}, {"claude-opus-4-5", 2.5}}, now);
    EXPECT_EQ(sample.models.size(), 2u);
    EXPECT_EQ(sample.items[1], (Spending::Item{now, 1, 2.5}));

    const Spending::Item item{now + 0.25, 3, 0.125};
    EXPECT_EQ(nlohmann::json(item).get<Spending::Item>(), item);
    // The cases lack a cost, give a string time, give a fractional model index, or give an index
    // one past the 32-bit unsigned range.
    for (const char* text : {R"({"time":1,"model":0})", R"({"time":"1","model":0,"cost":1})",
                             R"({"time":1,"model":0.5,"cost":1})", R"({"time":1,"model":4294967296,"cost":1})"}) {
        EXPECT_ANY_THROW(nlohmann::json::parse(text).get<Spending::Item>()) << text;
    }
}
