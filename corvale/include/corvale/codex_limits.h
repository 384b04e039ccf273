#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "corvale/limits.h"

namespace corvale::CodexLimits {

// Asks `codex app-server` for the account's rate limits over a short line conversation (up to
// 30 s). None when Codex is missing, silent, ends first or answers with something other than rate
// limits. Blocks; safe from any thread.
std::optional<std::vector<Limit>> read();

// The limits of the answer to the rate-limit request: its primary then its secondary window, each
// when it has both a duration and a reset time. None when the answer is not a rate-limit result.
std::optional<std::vector<Limit>> parse(std::string_view reply);

}  // namespace corvale::CodexLimits
