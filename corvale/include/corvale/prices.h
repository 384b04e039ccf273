#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// List prices of the agents' models, in dollars per million tokens. Estimates, not a bill: the
// usage rate built on them depends only on ratios of costs.
namespace corvale::Prices {

// Prices that replace a row's own when the prompt is longer than `above` tokens.
struct Long {
    std::int64_t above = 0;
    double input = 0;
    double cached = 0;
    double output = 0;
};

// The prices of one model family.
struct Price {
    double input = 0;   // uncached prompt tokens
    double cached = 0;  // prompt tokens read from the cache
    double output = 0;  // generated tokens
    std::optional<Long> longPrompt;
};

struct Rates {
    double input = 0;
    double cached = 0;
    double output = 0;
    bool operator==(const Rates&) const = default;
};

// The token use of one Claude Code log entry. Counts are non-negative.
struct ClaudeUse {
    std::int64_t input = 0;    // uncached input tokens
    std::int64_t write5m = 0;  // written to the five-minute prompt cache
    std::int64_t write1h = 0;  // written to the one-hour prompt cache
    std::int64_t read = 0;     // read from the prompt cache
    std::int64_t output = 0;
    std::int64_t webSearches = 0;
    bool fast = false;   // ran at the fast speed
    bool usGeo = false;  // inference pinned to the United States
};

// The rates of the first table row that matches `model` (case-sensitive): its prefix starts the
// name, and a family row's family is one of the name's "-" parts after it, so that a newer version
// of a family takes the family's prices ("gpt-6.3-astra"). Long-prompt rates when the prompt
// exceeds the row's threshold; none for a model without a row.
std::optional<Rates> rates(std::string_view model, std::int64_t prompt);

// The rates of a Codex model: its row's, or for a model of no known family those of a GPT model
// of no known family, so that Codex use is never left uncounted.
Rates codex(std::string_view model, std::int64_t prompt);

// The dollar cost of one Claude Code entry; none for a model without a row, or for token counts
// whose prompt sum leaves the 64-bit range.
std::optional<double> claude(std::string_view model, const ClaudeUse& use);

// A model's display name: "claude-opus-4-5" gives "Opus 4.5", "gpt-5.1-codex-max" gives
// "GPT-5.1 Codex Max".
std::string title(std::string_view model);

}  // namespace corvale::Prices
