// The two agents' line parsers: pick the token use of each model reply out of a JSON line, price
// it and key it by its identity, so that a line read twice is counted once.
#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "corvale/prices.h"
#include "corvale/spending_log.h"
#include "usage/log_lines.h"

namespace corvale {
namespace {

namespace ondemand = simdjson::ondemand;
using usage::Needle;

constexpr std::uint64_t fnvBasis = 0xcbf29ce484222325ULL;

std::uint64_t fnv(std::uint64_t hash, std::string_view bytes) {
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

// A JSON number's integer part, saturated to 64 bits; none for any other value.
std::optional<std::int64_t> integer(ondemand::value value) {
    std::int64_t whole = 0;
    if (!value.get_int64().get(whole)) return whole;
    double real = 0;
    if (value.get_double().get(real)) return std::nullopt;
    constexpr double top = 9223372036854775807.0;
    if (real >= top) return std::numeric_limits<std::int64_t>::max();
    if (real <= -top) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(std::trunc(real));
}

// A token count: 0 when missing or not a number, never below 0.
std::int64_t count(ondemand::value value) { return std::max<std::int64_t>(integer(value).value_or(0), 0); }

bool isObject(ondemand::value value) {
    ondemand::json_type type{};
    return !value.type().get(type) && type == ondemand::json_type::object;
}

std::optional<std::string_view> string(ondemand::value value) {
    std::string_view text;
    if (value.get_string().get(text)) return std::nullopt;
    return text;
}

// Runs `each(key, value)` over an object's fields while it returns true; false when it stops or
// the JSON is broken.
template <class Each>
bool eachField(ondemand::object& object, Each&& each) {
    for (auto result : object) {
        ondemand::field field;
        if (std::move(result).get(field)) return false;
        if (!each(field.key(), field.value())) return false;
    }
    return true;
}

// The same over a value that must be an object.
template <class Each>
bool fields(ondemand::value value, Each&& each) {
    ondemand::object object;
    return !value.get_object().get(object) && eachField(object, each);
}

// Parses `line` as one JSON object and runs `each` over its top-level fields; false for anything
// else. The strings it hands out live until the parser's next document.
template <class Each>
bool rootFields(ondemand::parser& parser, std::string_view line, Each&& each) {
    ondemand::document document;
    const simdjson::padded_string_view padded(line.data(), line.size(), line.size() + usage::linePadding);
    if (parser.iterate(padded).get(document)) return false;
    ondemand::object root;
    if (document.get_object().get(root) || !eachField(root, each)) return false;
    return document.current_location().error() == simdjson::OUT_OF_BOUNDS;  // nothing after the object
}

std::uint32_t modelIndex(SpendingLog::Read& read, std::string_view model) {
    for (std::size_t i = 0; i < read.models.size(); ++i) {
        if (read.models[i] == model) return static_cast<std::uint32_t>(i);
    }
    read.models.emplace_back(model);
    return static_cast<std::uint32_t>(read.models.size() - 1);
}

struct ClaudeLine {
    bool assistant = false;
    bool hasMessage = false;
    std::optional<std::string_view> id, model, timestamp, requestId;
    bool hasUsage = false;
    Prices::ClaudeUse use;
    std::optional<std::int64_t> write5m, write1h;  // from the nested "cache_creation" object
    std::int64_t cacheCreationInput = 0;
};

bool readUsage(ondemand::value value, ClaudeLine& line) {
    line.hasUsage = true;
    return fields(value, [&](ondemand::raw_json_string key, ondemand::value v) {
        if (key == "input_tokens") {
            line.use.input = count(v);
        } else if (key == "cache_read_input_tokens") {
            line.use.read = count(v);
        } else if (key == "output_tokens") {
            line.use.output = count(v);
        } else if (key == "cache_creation_input_tokens") {
            line.cacheCreationInput = count(v);
        } else if (key == "cache_creation") {
            if (!isObject(v)) return true;
            line.write5m = line.write1h = 0;
            return fields(v, [&](ondemand::raw_json_string k, ondemand::value n) {
                if (k == "ephemeral_5m_input_tokens") line.write5m = count(n);
                if (k == "ephemeral_1h_input_tokens") line.write1h = count(n);
                return true;
            });
        } else if (key == "server_tool_use") {
            if (!isObject(v)) return true;
            return fields(v, [&](ondemand::raw_json_string k, ondemand::value n) {
                if (k == "web_search_requests") line.use.webSearches = count(n);
                return true;
            });
        } else if (key == "speed") {
            line.use.fast = string(v) == "fast";
        } else if (key == "inference_geo") {
            line.use.usGeo = string(v) == "us";
        }
        return true;
    });
}

bool readMessage(ondemand::value value, ClaudeLine& line) {
    line.hasMessage = true;
    return fields(value, [&](ondemand::raw_json_string key, ondemand::value v) {
        if (key == "id") {
            line.id = string(v);
        } else if (key == "model") {
            line.model = string(v);
        } else if (key == "usage") {
            return readUsage(v, line);
        }
        return true;
    });
}

// Adds the line's entry to `read` when it is a priced model reply at or after the cutoff.
void parseClaude(ondemand::parser& parser, std::string_view text, Date cutoff, SpendingLog::Read& read) {
    ClaudeLine line;
    const bool parsed = rootFields(parser, text, [&](ondemand::raw_json_string key, ondemand::value v) {
        if (key == "type") {
            line.assistant = string(v) == "assistant";
            return line.assistant;  // another kind of line: skip it now
        }
        if (key == "message") return readMessage(v, line);
        if (key == "timestamp") line.timestamp = string(v);
        if (key == "requestId") line.requestId = string(v);
        return true;
    });
    if (!parsed || !line.assistant || !line.hasMessage || !line.hasUsage || !line.model || !line.timestamp) return;
    const auto time = SpendingLog::date(*line.timestamp);
    if (!time || *time < cutoff) return;
    line.use.write5m = line.write5m ? *line.write5m : line.cacheCreationInput;
    line.use.write1h = line.write1h.value_or(0);
    const auto cost = Prices::claude(*line.model, line.use);
    if (!cost) return;
    // A line without a message id is keyed by its own bytes, so reading it again finds the same key.
    const std::uint64_t key = line.id ? fnv(fnv(fnv(fnvBasis, *line.id), "|"), line.requestId.value_or(""))
                                      : fnv(fnvBasis, text);
    read.found.push_back({key, *time, modelIndex(read, *line.model), *cost});
}

struct CodexLine {
    explicit CodexLine(std::vector<std::pair<std::string_view, std::int64_t>>& room) : figures(room) {}
    bool turnContext = false;
    bool hasPayload = false;
    std::optional<std::string_view> model, timestamp;
    bool hasLast = false;
    std::optional<std::int64_t> total;
    std::int64_t input = 0, cached = 0, output = 0;
    // The running totals' figures by name, in the order given (room kept from line to line).
    std::vector<std::pair<std::string_view, std::int64_t>>& figures;
};

// A key's name as it stands between its quotes, escapes as written (the parser has checked that
// the string ends).
std::string_view keyText(ondemand::raw_json_string key) {
    const char* start = key.raw();
    const char* end = start;
    while (*end != '"') end += *end == '\\' ? 2 : 1;
    return {start, static_cast<std::size_t>(end - start)};
}

// A running total is the session's whole history so far: resuming, forking and sub-agents copy a
// session's counts into a new log, so a count is known by its figures (in name order), not by the
// file it stands in.
std::uint64_t countKey(std::vector<std::pair<std::string_view, std::int64_t>>& figures) {
    std::sort(figures.begin(), figures.end());
    std::uint64_t key = fnv(fnvBasis, "codex");
    for (const auto& [name, value] : figures) {
        char digits[24];
        const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
        key = fnv(fnv(fnv(fnv(key, "|"), name), "="), {digits, static_cast<std::size_t>(end - digits)});
    }
    return key;
}

bool readInfo(ondemand::value value, CodexLine& line) {
    return fields(value, [&](ondemand::raw_json_string key, ondemand::value v) {
        if (key == "last_token_usage") {
            line.hasLast = isObject(v);
            if (!line.hasLast) return true;
            return fields(v, [&](ondemand::raw_json_string k, ondemand::value n) {
                if (k == "input_tokens") line.input = count(n);
                if (k == "cached_input_tokens") line.cached = count(n);
                if (k == "output_tokens") line.output = count(n);
                return true;
            });
        }
        if (key == "total_token_usage") {
            line.total.reset();
            line.figures.clear();
            if (!isObject(v)) return true;
            return fields(v, [&](ondemand::raw_json_string k, ondemand::value n) {
                const auto figure = integer(n);
                if (k == "total_tokens") line.total = figure;
                if (figure) line.figures.emplace_back(keyText(k), *figure);
                return true;
            });
        }
        return true;
    });
}

bool readPayload(ondemand::value value, CodexLine& line) {
    line.hasPayload = true;
    return fields(value, [&](ondemand::raw_json_string key, ondemand::value v) {
        if (key == "model") {
            line.model = string(v);
        } else if (key == "info") {
            if (!isObject(v)) return true;
            return readInfo(v, line);
        }
        return true;
    });
}

// The reading state of one Codex file: the model named by the last turn context, and the last
// cumulative token total seen.
struct CodexState {
    std::string model;
    std::int64_t previousTotal = -1;
    std::vector<std::pair<std::string_view, std::int64_t>> figures;  // the line's, while it is read
};

const Needle turnContext("\"type\":\"turn_context\"");
const Needle tokenCount("\"type\":\"token_count\"");

void parseCodex(ondemand::parser& parser, std::string_view text, Date cutoff, CodexState& state,
                SpendingLog::Read& read) {
    if (!turnContext.in(text) && !tokenCount.in(text)) return;
    state.figures.clear();
    CodexLine line(state.figures);
    const bool parsed = rootFields(parser, text, [&](ondemand::raw_json_string key, ondemand::value v) {
        if (key == "type") line.turnContext = string(v) == "turn_context";
        if (key == "timestamp") line.timestamp = string(v);
        if (key == "payload") return readPayload(v, line);
        return true;
    });
    if (!parsed || !line.hasPayload) return;
    if (line.turnContext) {
        if (line.model) state.model = *line.model;
        return;
    }
    if (!line.hasLast || !line.total) return;
    const std::int64_t total = *line.total;
    if (total == state.previousTotal) return;
    state.previousTotal = total;  // a count skipped below is not taken up by a later repeat either
    const auto time = line.timestamp ? SpendingLog::date(*line.timestamp) : std::nullopt;
    if (!time || *time < cutoff) return;
    if (state.model.empty()) return;  // no turn context has named the model yet
    const auto rates = Prices::codex(state.model, line.input);
    const double cost = (static_cast<double>(std::max<std::int64_t>(0, line.input - line.cached)) * rates.input +
                         static_cast<double>(line.cached) * rates.cached +
                         static_cast<double>(line.output) * rates.output) /
                        1'000'000;
    read.found.push_back({countKey(line.figures), *time, modelIndex(read, state.model), cost});
}

const usage::LineFilter claudeLines{{Needle("\"usage\":{"), Needle("\"type\":\"assistant\"")}, std::nullopt};
// Both kinds of line the Codex parser takes name their type with a "t" word, so the search skips
// the long lines of other kinds at once.
const usage::LineFilter codexLines{{Needle("\"payload\":{")}, Needle("\"type\":\"t")};

}  // namespace

std::uint64_t SpendingLog::hash(std::string_view text) { return fnv(fnvBasis, text); }

std::int64_t SpendingLog::lines(const std::filesystem::path& url, std::int64_t from,
                                const std::vector<std::string>& containing,
                                const std::function<void(std::string_view)>& body) {
    usage::LineFilter filter;
    for (const auto& text : containing) filter.needles.emplace_back(text);
    return usage::scanLines(url, from, filter, body);
}

SpendingLog::Read SpendingLog::claude(const std::filesystem::path& url, std::int64_t from, Date cutoff) {
    ondemand::parser parser;
    Read read;
    read.offset = usage::scanLines(url, from, claudeLines,
                                   [&](std::string_view line) { parseClaude(parser, line, cutoff, read); });
    return read;
}

SpendingLog::Read SpendingLog::codex(const std::filesystem::path& url, Date cutoff) {
    ondemand::parser parser;
    CodexState state;
    Read read;
    read.offset = usage::scanLines(url, 0, codexLines,
                                   [&](std::string_view line) { parseCodex(parser, line, cutoff, state, read); });
    return read;
}

}  // namespace corvale
