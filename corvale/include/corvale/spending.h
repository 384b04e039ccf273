#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "corvale/date.h"
#include "corvale/limits.h"

namespace corvale {

// The estimated spend of both agents over the last 31 days, as read from their session logs.
// A model name belongs to Claude Code when it starts with "claude", to Codex otherwise.
struct Spending {
    // One priced log entry.
    struct Item {
        Date time = 0;
        int model = 0;  // index into `models`
        double cost = 0;
        bool operator==(const Item&) const = default;
    };

    std::vector<std::string> models;
    std::vector<Item> items;  // in no particular order

    Spending() = default;
    Spending(std::vector<std::string> models, std::vector<Item> items);
    // Item i costs sample[i] at `at`, with model i (repeated names kept).
    Spending(const std::vector<std::pair<std::string, double>>& sample, Date at);

    bool isEmpty() const { return items.empty(); }

    // The cost of the tool's items with from <= time <= to; with a filter, only models whose name
    // contains it, ignoring case (an empty filter matches no model).
    double total(Tool tool, Date from, Date to, const std::optional<std::string>& model = std::nullopt) const;

    // The spend per display name since `since`, above half a cent, largest first (ties by name).
    std::vector<std::pair<std::string, double>> byModel(Date since) const;

    // The recent usage rate of a limit in percentage points per hour: the share of the window's
    // spend that fell within the last `pace` seconds, applied to the percentage used. 0 when it
    // cannot be told (no spend, nothing used, or a pace that is not positive).
    double rate(const Limit& limit, double pace, Date now) const;
};

// Keys "time", "model", "cost"; all three required when decoding.
void to_json(nlohmann::json& json, const Spending::Item& item);
void from_json(const nlohmann::json& json, Spending::Item& item);  // throws on a missing or mistyped key

}  // namespace corvale
