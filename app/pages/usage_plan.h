#pragma once

// Which limit window the Usage tab shows large and which as the strip under it, in which order
// its limits are listed, which tools get a placeholder for a missing five-hour limit, and how
// many rows of height to reserve so that the page keeps its height when the windows swap. Pure
// functions of the watched forecasts (in the model's order) and the chosen window.

#include <optional>
#include <vector>

#include "corvale/limits.h"

namespace brindlecap::UsagePlan {

using corvale::Forecast;
using corvale::Tool;
using Window = corvale::Limit::Window;

// The window's forecasts: the one that runs out first, then those in use or used up, then the
// idle ones; by limit id within each group.
std::vector<Forecast> rows(const std::vector<Forecast>& watched, Window window);
// For the five-hour window, the tools (Claude, then Codex) that have an all-models weekly limit
// but no all-models five-hour limit; for the week, none.
std::vector<Tool> missing(const std::vector<Forecast>& watched, Window window);
// The windows with rows or missing tools, five hours first.
std::vector<Window> windows(const std::vector<Forecast>& watched);
// The window to show large by default: the one of the limit that runs out first, else the first
// with a limit in use or used up, else the first with anything.
std::optional<Window> suggested(const std::vector<Forecast>& watched);
// The window shown large: the chosen one (or the suggestion) while it has anything to show, else
// the first that has.
std::optional<Window> big(const std::vector<Forecast>& watched, std::optional<Window> chosen);
// The largest number of rows and placeholders of any window.
int reserve(const std::vector<Forecast>& watched);

}  // namespace brindlecap::UsagePlan
