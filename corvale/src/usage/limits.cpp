/*
 * Maps tools and limit windows to and from their stored names, builds a limit's id, title and
 * name, and converts limits to and from JSON. Forecast projects when a limit runs out at an hourly
 * rate of percent used, and how much slower use must be to last until a given moment. first picks
 * the soonest to run out among the forecasts whose lasts() is false.
 */
#include "corvale/limits.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace corvale {

std::string_view rawValue(Tool tool) { return tool == Tool::claude ? "claude" : "codex"; }

std::optional<Tool> toolFromRaw(std::string_view raw) {
    if (raw == "claude") return Tool::claude;
    if (raw == "codex") return Tool::codex;
    return std::nullopt;
}

std::string_view title(Tool tool) { return tool == Tool::claude ? "Claude" : "Codex"; }

std::string_view command(Tool tool) { return rawValue(tool); }

std::string_view rawValue(Limit::Window window) {
    return window == Limit::Window::fiveHours ? "fiveHours" : "week";
}

std::optional<Limit::Window> windowFromRaw(std::string_view raw) {
    if (raw == "fiveHours") return Limit::Window::fiveHours;
    if (raw == "week") return Limit::Window::week;
    return std::nullopt;
}

// The lengths are in seconds: five hours is 18000 and a week is 604800.
double length(Limit::Window window) { return window == Limit::Window::fiveHours ? 18000.0 : 604800.0; }

std::string Limit::id() const {
    // A limit of all models has an empty model part, so its id ends in "-", as in "claude-week-".
    return std::string(rawValue(tool)) + "-" + std::string(rawValue(window)) + "-" + model.value_or("");
}

std::string Limit::title() const {
    std::string t(corvale::title(tool));
    if (model) t += " " + *model;
    return t;
}

// For example, "Claude Sonnet week" or "Codex 5h".
std::string Limit::name() const { return title() + (window == Window::fiveHours ? " 5h" : " week"); }

void to_json(nlohmann::json& json, const Limit& limit) {
    json = nlohmann::json{{"tool", rawValue(limit.tool)},
                          {"window", rawValue(limit.window)},
                          {"used", limit.used},
                          {"resetsAt", limit.resetsAt}};
    if (limit.model) json["model"] = *limit.model;
}

void from_json(const nlohmann::json& json, Limit& limit) {
    const auto tool = toolFromRaw(json.at("tool").get<std::string>());
    const auto window = windowFromRaw(json.at("window").get<std::string>());
    // Unknown names throw here, and at() throws for a missing member, so one bad entry fails the
    // conversion.
    if (!tool || !window) throw std::invalid_argument("unknown tool or window");
    limit.tool = *tool;
    limit.window = *window;
    limit.used = json.at("used").get<double>();
    limit.resetsAt = json.at("resetsAt").get<double>();
    // The model is cleared so that one left from a reused Limit does not survive when the JSON has
    // none.
    limit.model.reset();
    if (const auto model = json.find("model"); model != json.end()) limit.model = model->get<std::string>();
}

Forecast::Forecast(Limit l, double r, Date now) : limit(std::move(l)), rate(r) {
    // A full limit runs out now. A rate that is zero, negative or NaN leaves runsOut unset.
    if (limit.used >= 100) {
        runsOut = now;
    } else if (rate > 0) {  // false for NaN
        // The hours left to reach 100 are converted to seconds: with used 40 and rate 10, runsOut
        // is now + 21600.
        runsOut = now + (100 - limit.used) / rate * 3600;
    }
}

std::optional<double> Forecast::slower(Date until, Date now) const {
    const double hours = (until - now) / 3600;
    if (!(rate > 0) || !(hours > 0)) return std::nullopt;
    // This is the share by which the rate must drop: with used 40, rate 10 and 12 hours left, 1 -
    // 60/12/10 gives 0.5. A negative result means the current rate already lasts.
    return 1 - (100 - limit.used) / hours / rate;
}

std::optional<Forecast> Forecast::first(const std::vector<Forecast>& forecasts) {
    std::optional<Forecast> choice;
    // An unset runsOut counts as infinitely far. Because the comparison is strict, a tie keeps the
    // one earlier in the list.
    const auto when = [](const Forecast& f) { return f.runsOut.value_or(std::numeric_limits<double>::infinity()); };
    for (const auto& f : forecasts) {
        if (f.lasts()) continue;
        if (!choice || when(f) < when(*choice)) choice = f;
    }
    return choice;
}

}  // namespace corvale
