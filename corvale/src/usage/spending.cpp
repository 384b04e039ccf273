/*
 * Answers cost questions over a flat list of priced items, each naming its model by an index into
 * models. total sums one tool's items within an inclusive time range, optionally only models whose
 * names contain a case-insensitive substring. byModel groups costs since a date under each model's
 * price title. rate scales recent spending to a share of the limit used per hour. The JSON hooks
 * write items and read them back with a type-checked, range-checked model index.
 */
#include "corvale/spending.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "corvale/prices.h"

namespace corvale {
namespace {

// Any name that does not start with "claude", an empty one included, counts as Codex.
Tool toolOf(std::string_view model) { return model.starts_with("claude") ? Tool::claude : Tool::codex; }

char folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Model names are ASCII; other letters compare as they stand.
bool containsIgnoringCase(std::string_view text, std::string_view part) {
    // An empty filter matches nothing, so total with an empty model string returns 0 rather than
    // every model's cost.
    if (part.empty()) return false;
    return std::search(text.begin(), text.end(), part.begin(), part.end(),
                       [](char a, char b) { return folded(a) == folded(b); }) != text.end();
}

}  // namespace

Spending::Spending(std::vector<std::string> m, std::vector<Item> i) : models(std::move(m)), items(std::move(i)) {}

Spending::Spending(const std::vector<std::pair<std::string, double>>& sample, Date at) {
    for (const auto& [model, cost] : sample) {
        items.push_back({at, static_cast<int>(models.size()), cost});
        models.push_back(model);
    }
}

double Spending::total(Tool tool, Date from, Date to, const std::optional<std::string>& model) const {
    // Each model index is tested once, so the item loop is only a lookup. item.model is used as an
    // index as it stands and must lie in [0, models.size()).
    std::vector<char> counts(models.size());
    for (std::size_t i = 0; i < models.size(); ++i) {
        counts[i] = toolOf(models[i]) == tool && (!model || containsIgnoringCase(models[i], *model));
    }
    double sum = 0;
    for (const auto& item : items) {
        if (item.time >= from && item.time <= to && counts[static_cast<std::size_t>(item.model)]) sum += item.cost;
    }
    return sum;
}

std::vector<std::pair<std::string, double>> Spending::byModel(Date since) const {
    std::vector<double> perModel(models.size());
    for (const auto& item : items) {
        if (item.time >= since) perModel[static_cast<std::size_t>(item.model)] += item.cost;
    }
    std::map<std::string, double> perTitle;
    for (std::size_t i = 0; i < models.size(); ++i) perTitle[Prices::title(models[i])] += perModel[i];
    std::vector<std::pair<std::string, double>> result;
    for (const auto& [name, cost] : perTitle) {
        // Titles worth half a cent or less are dropped. stable_sort keeps titles of equal cost in
        // the map's alphabetical order.
        if (cost > 0.005) result.emplace_back(name, cost);
    }
    std::stable_sort(result.begin(), result.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return result;
}

double Spending::rate(const Limit& limit, double pace, Date now) const {
    // Written as a negation so that a NaN pace also returns 0.
    if (!(pace > 0)) return 0;
    const Date windowStart = limit.resetsAt - length(limit.window);
    const double spent = total(limit.tool, windowStart, now, limit.model);
    const double recent = total(limit.tool, std::max(now - pace, windowStart), now, limit.model);
    // recent / spent is the share of the window's spending that fell in the last pace seconds;
    // times used, it is the share of the limit. Dividing by pace in hours gives a rate, e.g. spent
    // 10, recent 2, used 0.5, pace 1800: 2 * 0.5 / 10 = 0.1 over 0.5 h = 0.2 per hour.
    if (spent > 0 && recent > 0 && limit.used > 0) return (recent * limit.used / spent) / (pace / 3600);
    return 0;
}

void to_json(nlohmann::json& json, const Spending::Item& item) {
    json = nlohmann::json{{"time", item.time}, {"model", item.model}, {"cost", item.cost}};
}

void from_json(const nlohmann::json& json, Spending::Item& item) {
    const auto& time = json.at("time");
    const auto& model = json.at("model");
    const auto& cost = json.at("cost");
    if (!time.is_number() || !model.is_number_integer() || !cost.is_number()) {
        throw std::invalid_argument("mistyped spending item");
    }
    const auto index = model.get<std::int64_t>();
    // The index is read as a 64-bit value first, so a value beyond int's range throws instead of
    // being narrowed.
    if (index < std::numeric_limits<int>::min() || index > std::numeric_limits<int>::max()) {
        throw std::out_of_range("spending item model out of range");
    }
    item.time = time.get<double>();
    item.model = static_cast<int>(index);
    item.cost = cost.get<double>();
}

}  // namespace corvale
