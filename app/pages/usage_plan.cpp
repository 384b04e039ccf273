/*
 * Decides from the watched forecasts which limit windows the Usage tab shows, which one is large,
 * how each window's rows are ordered and how many rows of height to reserve. Every function
 * recomputes from the list it is given, and windows, suggested, big and reserve all rebuild rows
 * and missing per window, so their answers agree with one another.
 */
#include "pages/usage_plan.h"

#include <algorithm>
#include <string>

namespace brindlecap::UsagePlan {

namespace {

// All-models means a limit with no model set.
bool hasAllModels(const std::vector<Forecast>& watched, Tool tool, Window window) {
    return std::any_of(watched.begin(), watched.end(), [&](const Forecast& forecast) {
        const auto& limit = forecast.limit;
        return limit.tool == tool && limit.window == window && !limit.model;
    });
}

// A used-up limit counts as in use even at rate 0, so it ranks with the active ones.
bool inUse(const Forecast& forecast) {
    return forecast.rate > 0 || forecast.limit.used >= 100;
}

}  // namespace

std::vector<Forecast> rows(const std::vector<Forecast>& watched, Window window) {
    const auto first = Forecast::first(watched);
    const std::string firstId = first ? first->limit.id() : std::string();
    // rank checks `first` before comparing ids, so the id placeholder is never matched when
    // nothing runs out first.
    const auto rank = [&](const Forecast& forecast) {
        if (first && forecast.limit.id() == firstId) return 0;
        return inUse(forecast) ? 1 : 2;
    };
    std::vector<Forecast> out;
    std::copy_if(watched.begin(), watched.end(), std::back_inserter(out),
                 [&](const Forecast& forecast) { return forecast.limit.window == window; });
    // Ranks are 0 for the first to run out, 1 in use, 2 idle; ties break by id, and stable_sort
    // keeps equal ids in the model's order.
    std::stable_sort(out.begin(), out.end(), [&](const Forecast& a, const Forecast& b) {
        const int ra = rank(a), rb = rank(b);
        return ra != rb ? ra < rb : a.limit.id() < b.limit.id();
    });
    return out;
}

std::vector<Tool> missing(const std::vector<Forecast>& watched, Window window) {
    std::vector<Tool> out;
    if (window != Window::fiveHours) return out;
    for (Tool tool : corvale::allTools)
        if (hasAllModels(watched, tool, Window::week) &&
            !hasAllModels(watched, tool, Window::fiveHours))
            out.push_back(tool);
    return out;
}

std::vector<Window> windows(const std::vector<Forecast>& watched) {
    std::vector<Window> out;
    for (Window window : corvale::Limit::allWindows)
        if (!rows(watched, window).empty() || !missing(watched, window).empty())
            out.push_back(window);
    return out;
}

std::optional<Window> suggested(const std::vector<Forecast>& watched) {
    if (const auto first = Forecast::first(watched)) return first->limit.window;
    const auto shown = windows(watched);
    for (Window window : shown) {
        const auto listed = rows(watched, window);
        if (std::any_of(listed.begin(), listed.end(), inUse)) return window;
    }
    if (!shown.empty()) return shown.front();
    return std::nullopt;
}

std::optional<Window> big(const std::vector<Forecast>& watched, std::optional<Window> chosen) {
    // No wanted window means suggested found no window at all, so nothing is shown large.
    const std::optional<Window> wanted = chosen ? chosen : suggested(watched);
    if (!wanted) return std::nullopt;
    const auto shown = windows(watched);
    // A chosen window with nothing left to show gives way to the first that has.
    if (std::find(shown.begin(), shown.end(), *wanted) != shown.end()) return wanted;
    if (!shown.empty()) return shown.front();
    return std::nullopt;
}

int reserve(const std::vector<Forecast>& watched) {
    std::size_t most = 0;
    for (Window window : windows(watched))
        most = std::max(most, rows(watched, window).size() + missing(watched, window).size());
    return static_cast<int>(most);
}

}  // namespace brindlecap::UsagePlan
