/*
 * Builds single JSON log lines for tests. Claude::line gives one assistant reply record, and the
 * codex functions give turn-context and token-count records. Every timestamp comes from iso, which
 * prints a Date, taken as seconds since the epoch, in UTC with milliseconds. Each line ends in a
 * line feed so that lines can be joined into a log file. ordered_json keeps keys in insertion
 * order, so dump() writes them in the order they are built here.
 */
#pragma once

// Lines of the agents' session logs for tests, in the compact form the agents write.

#include <ctime>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "corvale/date.h"

namespace sessionlogs {

using Json = nlohmann::ordered_json;

// "2025-06-01T12:34:56.789Z"
inline std::string iso(corvale::Date time) {
    // Whole seconds go to gmtime_r, and the fraction left over becomes milliseconds rounded to
    // nearest, so 12.7896 gives 12 s and 790 ms.
    const auto whole = static_cast<std::time_t>(time);
    std::tm tm{};
    gmtime_r(&whole, &tm);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>((time - static_cast<corvale::Date>(whole)) * 1000 + 0.5));
    return text;
}

// One Claude Code model reply.
struct Claude {
    // Setting id or request to nullopt leaves that field out of the record.
    std::optional<std::string> id = "msg_01";
    std::optional<std::string> request = "req_01";
    std::string model = "claude-opus-4-5";
    corvale::Date time = 0;
    Json usage = {{"input_tokens", 1'000'000}};  // 5 dollars on this model

    Json json() const {
        Json message = {{"type", "message"}, {"role", "assistant"}, {"model", model},
                        {"content", Json::array({{{"type", "text"}, {"text", "ok"}}})}};
        if (id) message["id"] = *id;
        message["usage"] = usage;
        // The record's keys come in this order: parentUuid, message, requestId when set, type,
        // timestamp.
        Json root = {{"parentUuid", "p"}, {"message", message}};
        if (request) root["requestId"] = *request;
        root["type"] = "assistant";
        root["timestamp"] = iso(time);
        return root;
    }
    std::string line() const { return json().dump() + "\n"; }
};

// A turn_context record naming the model, with the working folder fixed at "/w".
inline std::string codexContext(const std::string& model, corvale::Date time) {
    return Json{{"timestamp", iso(time)},
                {"type", "turn_context"},
                {"payload", {{"cwd", "/w"}, {"model", model}}}}
               .dump() +
           "\n";
}

// A token count whose running totals are the record `totals`.
inline std::string codexRecord(const Json& totals, std::int64_t input, std::int64_t cached, std::int64_t output,
                               corvale::Date time) {
    // The per-turn counts sit beside the running totals, which are written exactly as passed.
    const Json last = {{"input_tokens", input}, {"cached_input_tokens", cached}, {"output_tokens", output}};
    return Json{{"timestamp", iso(time)},
                {"type", "event_msg"},
                {"payload",
                 {{"type", "token_count"}, {"info", {{"total_token_usage", totals}, {"last_token_usage", last}}}}}}
               .dump() +
           "\n";
}

inline std::string codexCount(std::int64_t total, std::int64_t input, std::int64_t cached, std::int64_t output,
                              corvale::Date time) {
    // Running totals that hold only total_tokens.
    return codexRecord({{"total_tokens", total}}, input, cached, output, time);
}

// The running totals Codex writes after turns of these input and output tokens.
inline Json codexTotals(std::int64_t input, std::int64_t output) {
    // total_tokens is input plus output, with cached and reasoning tokens at zero.
    return {{"input_tokens", input},
            {"cached_input_tokens", 0},
            {"output_tokens", output},
            {"reasoning_output_tokens", 0},
            {"total_tokens", input + output}};
}

}  // namespace sessionlogs
