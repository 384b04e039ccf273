#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "corvale/date.h"

namespace brindlecap {

// The user defaults: a typed key-value store kept as one JSON object in a file. Every read tests
// the stored value's type, so an integer, a boolean, a string, a list of strings, a date and data
// are told apart, and a value of another type counts as absent. Dates are stored as
// {"date": seconds since 1970}; data is any JSON value, stored as it is.
//
// A registration domain of fallbacks answers for absent keys and is never written. Every change is
// written at once, atomically, by a writer thread of the store's own (the caller never waits on
// the disk). A file that does not parse is renamed aside and the store starts empty; a file that
// cannot be read is never overwritten. GUI thread only (the writer is internal).
class Defaults {
public:
    // Keeps the values in `file`; without one, in memory only.
    explicit Defaults(std::optional<std::filesystem::path> file = std::nullopt);
    // Waits until the file holds every change.
    ~Defaults();
    Defaults(const Defaults&) = delete;
    Defaults& operator=(const Defaults&) = delete;

    // $XDG_CONFIG_HOME/Brindlecap/settings.json (XDG_CONFIG_HOME defaults to ~/.config).
    static std::filesystem::path standardFile();

    // Adds fallbacks for absent keys (a JSON object, typed like stored values). Never written.
    void registerDefaults(const nlohmann::json& values);

    std::optional<std::int64_t> integer(const std::string& key) const;  // a JSON integer
    std::optional<bool> boolean(const std::string& key) const;
    std::optional<std::string> string(const std::string& key) const;
    std::optional<std::vector<std::string>> strings(const std::string& key) const;  // only strings
    std::optional<corvale::Date> date(const std::string& key) const;
    std::optional<nlohmann::json> data(const std::string& key) const;
    // Stored in the file (the registration domain aside), of any type.
    bool contains(const std::string& key) const;

    void setInteger(const std::string& key, std::int64_t value);
    void setBoolean(const std::string& key, bool value);
    void setString(const std::string& key, const std::string& value);
    void setStrings(const std::string& key, const std::vector<std::string>& value);
    void setDate(const std::string& key, corvale::Date value);  // non-finite dates are not stored
    void setData(const std::string& key, const nlohmann::json& value);
    void remove(const std::string& key);

    // Waits until the file holds every change made so far.
    void flush();
    // Where an unreadable file was set aside when the store was made; none when it was not.
    const std::optional<std::filesystem::path>& setAside() const { return setAside_; }
    // Whether changes reach the file (false in memory, or when the file could not be read).
    bool isWritable() const { return writable_; }

private:
    // The stored value, else the registered one, if it passes `test`.
    template <class Test>
    const nlohmann::json* find(const std::string& key, Test test) const;
    void changed();
    void writeLoop(std::stop_token stop);

    std::optional<std::filesystem::path> file_;
    nlohmann::json values_ = nlohmann::json::object();
    nlohmann::json registered_ = nlohmann::json::object();
    std::optional<std::filesystem::path> setAside_;
    bool writable_ = false;

    // Shared with the writer thread.
    std::mutex lock_;
    std::condition_variable_any wake_;
    std::optional<std::string> toWrite_;  // the latest text not yet written
    std::uint64_t asked_ = 0, written_ = 0;
    std::jthread writer_;  // last: stopped and joined first
};

}  // namespace brindlecap
