#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

// Field readers for records decoded all-or-nothing from a tool's JSON: a missing required key or a
// value of the wrong type throws `Mismatch`, which the record's decoder turns into "no record".
// Optional keys may be absent or null.
namespace corvale::strict {

struct Mismatch {};

inline const nlohmann::json& object(const nlohmann::json& value) {
    if (!value.is_object()) throw Mismatch{};
    return value;
}

inline const nlohmann::json* present(const nlohmann::json& record, const char* key) {
    const auto it = object(record).find(key);
    return it == record.end() || it->is_null() ? nullptr : &*it;
}

inline std::optional<std::string> optionalString(const nlohmann::json& record, const char* key) {
    const auto* value = present(record, key);
    if (!value) return std::nullopt;
    if (!value->is_string()) throw Mismatch{};
    return value->get<std::string>();
}

inline std::string requiredString(const nlohmann::json& record, const char* key) {
    auto value = optionalString(record, key);
    if (!value) throw Mismatch{};
    return std::move(*value);
}

inline std::optional<bool> optionalBool(const nlohmann::json& record, const char* key) {
    const auto* value = present(record, key);
    if (!value) return std::nullopt;
    if (!value->is_boolean()) throw Mismatch{};
    return value->get<bool>();
}

// Integers only: a fraction, a float or a value beyond 64 signed bits does not fit.
inline std::optional<std::int64_t> optionalInt64(const nlohmann::json& record, const char* key) {
    const auto* value = present(record, key);
    if (!value) return std::nullopt;
    if (value->is_number_unsigned()) {
        const auto number = value->get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(INT64_MAX)) throw Mismatch{};
        return static_cast<std::int64_t>(number);
    }
    if (!value->is_number_integer()) throw Mismatch{};
    return value->get<std::int64_t>();
}

}  // namespace corvale::strict
