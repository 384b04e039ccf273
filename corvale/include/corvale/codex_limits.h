#pragma once

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "corvale/limits.h"

namespace corvale::CodexLimits {

// What the app server told about the account's limits.
struct Answer {
    Answer(std::vector<Limit> limits = {}, bool apiKey = false) : limits(std::move(limits)), apiKey(apiKey) {}

    std::vector<Limit> limits;
    // Signed in with an API key, which has no plan limits to read: `limits` is then empty.
    bool apiKey = false;

    bool operator==(const Answer&) const = default;
};

// Asks `codex app-server` for the account's rate limits over a short line conversation (up to
// 30 s). None when Codex is missing, silent, ends first or answers with something other than rate
// limits or the refusal of an account signed in with an API key. Blocks; safe from any thread.
std::optional<Answer> read();

// The limits of the answer to the rate-limit request: its primary then its secondary window, each
// when it has both a duration and a reset time. None when the answer is not a rate-limit result.
std::optional<std::vector<Limit>> parse(std::string_view reply);

// Whether the answer refuses to read rate limits because the account is signed in with an API key
// rather than a ChatGPT plan ("chatgpt authentication required to read rate limits"). An account
// that is not signed in at all is refused with other words.
bool refusesApiKey(std::string_view reply);

}  // namespace corvale::CodexLimits
