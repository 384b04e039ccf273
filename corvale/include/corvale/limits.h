#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "corvale/date.h"

namespace corvale {

// A watched coding agent, in the order the application lists them.
enum class Tool { claude, codex };
inline constexpr std::array<Tool, 2> allTools{Tool::claude, Tool::codex};

std::string_view rawValue(Tool tool);          // "claude", "codex"
std::optional<Tool> toolFromRaw(std::string_view raw);  // exact, case-sensitive
std::string_view title(Tool tool);             // "Claude", "Codex"
std::string_view command(Tool tool);           // the command looked up on the search path

// One usage limit of one agent, as the agent reports it.
struct Limit {
    enum class Window { fiveHours, week };
    static constexpr std::array<Window, 2> allWindows{Window::fiveHours, Window::week};

    Tool tool = Tool::claude;
    Window window = Window::fiveHours;
    std::optional<std::string> model;  // none: the limit covers all models
    double used = 0;                   // percent; 100 or more means used up
    Date resetsAt = 0;

    std::string id() const;     // tool-window-model, e.g. "claude-fiveHours-"
    std::string title() const;  // "Claude" or "Claude <model>"
    std::string name() const;   // title + " 5h" or " week"
    // The share used at `now`: 0 once the reset has passed, whatever was reported before it.
    double usedAt(Date now) const { return resetsAt > now ? used : 0; }

    bool operator==(const Limit&) const = default;
};

std::string_view rawValue(Limit::Window window);  // "fiveHours", "week"
std::optional<Limit::Window> windowFromRaw(std::string_view raw);
double length(Limit::Window window);  // seconds: 18000, 604800

// Keys "tool", "window", "model" (only when set), "used", "resetsAt" (seconds since 1970).
void to_json(nlohmann::json& json, const Limit& limit);
void from_json(const nlohmann::json& json, Limit& limit);  // throws on a missing or bad key

// When a limit runs out at a usage rate in percentage points per hour.
struct Forecast {
    Limit limit;
    double rate = 0;
    std::optional<Date> runsOut;  // none: never at this rate

    Forecast() = default;
    // Used up: runs out now. Otherwise a positive rate gives the run-out; zero, negative or NaN
    // gives none.
    Forecast(Limit limit, double rate, Date now);

    bool isEmpty() const { return limit.used >= 100; }
    // Lasts until its reset (a run-out exactly at the reset lasts).
    bool lasts() const { return limit.used < 100 && (!runsOut || *runsOut >= limit.resetsAt); }
    // The share by which the pace must drop so that the limit lasts until `until`; negative: the
    // share by which it may rise. None without a positive rate or a target after now.
    std::optional<double> slower(Date until, Date now) const;

    // Among those that do not last, the one that runs out first (the earliest in the list on a tie).
    static std::optional<Forecast> first(const std::vector<Forecast>& forecasts);

    bool operator==(const Forecast&) const = default;
};

}  // namespace corvale
