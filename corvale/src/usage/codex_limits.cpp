/*
 * Reads the `codex` command's rate limits through its app server. read sends an initialize
 * request, then the initialized notice and a rate limit request, and passes the reply to parse.
 * parse needs result.rateLimits to be an object and turns its "primary" and "secondary" windows
 * into limits; a member of the wrong type throws Malformed, which fails the whole answer. When
 * parsing fails, refusesApiKey looks for an error message beginning "chatgpt authentication
 * required", and read then returns an Answer of no limits with true.
 */
#include "corvale/codex_limits.h"

#include <cmath>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "corvale/shell.h"

namespace corvale::CodexLimits {
namespace {

using nlohmann::json;

constexpr double timeout = 30;
// A window longer than 360 minutes counts as a week, so 300 minutes stays fiveHours and 10080
// becomes week.
constexpr double weekAfterMinutes = 360;

// A member that is absent or null is none; one of the wrong type fails the whole answer.
struct Malformed {};

const json* optionalMember(const json& object, const char* key) {
    const auto found = object.find(key);
    // A null member is treated like an absent one.
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

const json& requiredObject(const json& object, const char* key) {
    const auto* member = optionalMember(object, key);
    if (!member || !member->is_object()) throw Malformed{};
    return *member;
}

double numberOf(const json& value) {
    if (!value.is_number()) throw Malformed{};
    return value.get<double>();
}

// Whole minutes; a fractional or out-of-range duration fails the answer.
std::int64_t minutesOf(const json& value) {
    // An unsigned value beyond the int64_t range is refused before it is read as int64_t.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > INT64_MAX) throw Malformed{};
    if (value.is_number_integer()) return value.get<std::int64_t>();
    const double minutes = numberOf(value);
    // A floating value must be whole: 30.0 gives 30, and 30.5 fails the answer.
    if (minutes != std::trunc(minutes) || std::abs(minutes) > 9e15) throw Malformed{};
    return static_cast<std::int64_t>(minutes);
}

std::optional<Limit> windowLimit(const json& limits, const char* key) {
    const auto* window = optionalMember(limits, key);
    if (!window) return std::nullopt;
    if (!window->is_object()) throw Malformed{};
    const auto* used = optionalMember(*window, "usedPercent");
    // A window present without "usedPercent" fails the whole answer.
    if (!used) throw Malformed{};
    const double percent = numberOf(*used);
    const auto* duration = optionalMember(*window, "windowDurationMins");
    const auto* resets = optionalMember(*window, "resetsAt");
    const auto minutes = duration ? std::optional(minutesOf(*duration)) : std::nullopt;
    const auto resetsAt = resets ? std::optional(numberOf(*resets)) : std::nullopt;
    // A window lacking a duration or a reset time is skipped, not failed. Either one present with
    // the wrong type has already thrown.
    if (!minutes || !resetsAt) return std::nullopt;
    const auto length = *minutes > weekAfterMinutes ? Limit::Window::week : Limit::Window::fiveHours;
    return Limit{Tool::codex, length, std::nullopt, percent, *resetsAt};
}

}  // namespace

std::optional<Answer> read() {
    const auto reply = Shell::converse(
        "codex", {"app-server"},
        R"({"id":1,"method":"initialize","params":{"clientInfo":{"name":"brindlecap","version":"1.0"}}})",
        {R"({"method":"initialized"})", R"({"id":2,"method":"account/rateLimits/read"})"}, 2, timeout);
    if (!reply) return std::nullopt;
    // A parsed reply wins; only a reply that does not parse is checked for the sign-in error.
    if (auto limits = parse(*reply)) return Answer(std::move(*limits));
    if (refusesApiKey(*reply)) return Answer({}, true);
    return std::nullopt;
}

bool refusesApiKey(std::string_view reply) {
    const auto answer = json::parse(reply, nullptr, false);
    // A discarded parse is not an object, so bad JSON gives false.
    if (!answer.is_object()) return false;
    const auto* error = optionalMember(answer, "error");
    if (!error || !error->is_object()) return false;
    const auto* message = optionalMember(*error, "message");
    return message && message->is_string() &&
           message->get_ref<const std::string&>().starts_with("chatgpt authentication required");
}

std::optional<std::vector<Limit>> parse(std::string_view reply) {
    const auto answer = json::parse(reply, nullptr, false);
    if (answer.is_discarded() || !answer.is_object()) return std::nullopt;
    try {
        const auto& limits = requiredObject(requiredObject(answer, "result"), "rateLimits");
        std::vector<Limit> found;
        // This gives at most two limits, with "primary" first.
        for (const char* key : {"primary", "secondary"})
            if (auto limit = windowLimit(limits, key)) found.push_back(std::move(*limit));
        return found;
    } catch (const Malformed&) {
        return std::nullopt;
    }
}

}  // namespace corvale::CodexLimits
