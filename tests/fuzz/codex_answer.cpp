// The Codex rate-limit answer. Answers built from random choices (each member present, null,
// absent or of a wrong type) decode to exactly what those choices call for; any other bytes either
// decode to limits that read back alike or are refused.
#include <cmath>

#include <nlohmann/json.hpp>

#include "corvale/codex_limits.h"
#include "fuzz_kit.h"

using fuzzkit::require;
using namespace corvale;
using nlohmann::json;

namespace {

enum class Shape { absent, null, value, wrong };

Shape shapeOf(FuzzedDataProvider& in) { return static_cast<Shape>(in.ConsumeIntegralInRange(0, 3)); }

// Sets `key` as the shape says: none when the answer must be refused for it.
void put(json& object, const char* key, Shape shape, const json& value) {
    if (shape == Shape::null) object[key] = nullptr;
    if (shape == Shape::value) object[key] = value;
    if (shape == Shape::wrong) object[key] = "text";
}

double anyNumber(FuzzedDataProvider& in) {
    const double value = in.ConsumeFloatingPoint<double>();
    return std::isfinite(value) ? value : 0;
}

// One window's member and the limit it calls for; false when it makes the answer malformed.
bool window(FuzzedDataProvider& in, json& limits, const char* key, std::vector<Limit>& expected) {
    const Shape shape = shapeOf(in);
    if (shape == Shape::absent || shape == Shape::null) {
        put(limits, key, shape, nullptr);
        return true;
    }
    if (shape == Shape::wrong) {
        limits[key] = json::array();
        return false;
    }
    json window = json::object();
    const Shape used = shapeOf(in), minutes = shapeOf(in), resets = shapeOf(in);
    const double percent = anyNumber(in), reset = anyNumber(in);
    const bool fractional = in.ConsumeBool();
    const std::int64_t whole = in.ConsumeIntegralInRange<std::int64_t>(-100000, 100000);
    put(window, "usedPercent", used, percent);
    put(window, "windowDurationMins", minutes, fractional ? json(whole + 0.5) : json(whole));
    put(window, "resetsAt", resets, reset);
    limits[key] = window;
    if (used != Shape::value || minutes == Shape::wrong || resets == Shape::wrong) return false;
    if (minutes == Shape::value && fractional) return false;
    if (minutes == Shape::value && resets == Shape::value) {
        const auto length = whole > 360 ? Limit::Window::week : Limit::Window::fiveHours;
        expected.push_back(Limit{Tool::codex, length, std::nullopt, percent, reset});
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    if (in.ConsumeBool()) {
        json limits = json::object();
        std::vector<Limit> expected;
        bool wellFormed = window(in, limits, "primary", expected);
        wellFormed = window(in, limits, "secondary", expected) && wellFormed;
        json answer = {{"id", 2}, {"result", {{"rateLimits", limits}}}};
        if (in.ConsumeBool()) {
            answer["result"] = {{"error", "no"}};
            wellFormed = false;
        }
        const auto decoded = CodexLimits::parse(answer.dump());
        require(decoded.has_value() == wellFormed, "an answer is refused exactly when a member is malformed");
        if (decoded) require(*decoded == expected, "the limits are the windows with a duration and a reset");
        return 0;
    }

    const auto decoded = CodexLimits::parse(in.ConsumeRemainingBytesAsString());
    if (!decoded) return 0;
    require(decoded->size() <= 2, "at most two windows");
    json limits = json::object();
    const char* keys[] = {"primary", "secondary"};
    for (std::size_t i = 0; i < decoded->size(); ++i) {
        const Limit& limit = (*decoded)[i];
        require(limit.tool == Tool::codex && !limit.model, "a Codex limit covers all models");
        if (!std::isfinite(limit.used) || !std::isfinite(limit.resetsAt)) return 0;  // JSON writes no infinity
        limits[keys[i]] = {{"usedPercent", limit.used},
                           {"windowDurationMins", limit.window == Limit::Window::week ? 10080 : 300},
                           {"resetsAt", limit.resetsAt}};
    }
    const json again = {{"result", {{"rateLimits", limits}}}};
    require(CodexLimits::parse(again.dump()) == decoded, "decoded limits read back alike");
    return 0;
}
