#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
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
// written at once, compactly and atomically, by a writer thread of the store's own (the caller
// never waits on the disk, unless the system refused that thread); storing a value equal to the
// stored one, or removing an absent key, writes nothing. A write goes into the file as it is
// then: the keys this store set or removed take their values, every other key stays as the file
// has it (one set by hand while the program runs too). A file that does not parse, or nests deeper
// than `nestingLimit`, is renamed aside (at the start, and the store starts empty; or before a
// write); a file that cannot be read is never overwritten. A file that is a symbolic link stays
// one: the file at the end of its chain is read and replaced, in its own folder and with its
// permissions. GUI thread only (the writer is internal), except where said.
class Defaults {
public:
    // Arrays and objects nested deeper than this make a file unreadable.
    static constexpr int nestingLimit = 64;

    // Why changes do not reach the file: the file, and the system's error number (0 when unknown).
    struct SaveProblem {
        std::filesystem::path file;
        int error = 0;
        bool operator==(const SaveProblem&) const = default;
    };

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
    // Whether changes are meant for the file (false in memory, or when the file could not be
    // read).
    bool isWritable() const { return writable_; }
    // Why changes do not reach the file now: the file could not be read, its folder cannot be
    // written, or the last write failed; none once a write succeeds, and in memory. Any thread.
    std::optional<SaveProblem> saveProblem() const;
    // Called on the writer thread whenever `saveProblem()` changes; the listener hops to its own
    // thread itself. Replacing or clearing it waits for a call under way.
    void setSaveListener(std::function<void()> listener);

private:
    // The stored value, else the registered one, if it passes `test`.
    template <class Test>
    const nlohmann::json* find(const std::string& key, Test test) const;
    // What the writer is to write: the values, and the keys set or removed since the start.
    struct Pending {
        nlohmann::json values;
        std::set<std::string> owned;
    };
    void changed(const std::string& key);
    std::optional<std::string> merged(const Pending& pending, int& why) const;
    void writeLoop(std::stop_token stop);
    void writeWaiting(std::unique_lock<std::mutex>& guard);

    std::optional<std::filesystem::path> file_;
    nlohmann::json values_ = nlohmann::json::object();
    nlohmann::json registered_ = nlohmann::json::object();
    std::optional<std::filesystem::path> setAside_;
    bool writable_ = false;
    std::string text_;  // the values' text as last handed to the writer (or as read)
    std::set<std::string> owned_;  // the keys set or removed since the start

    // Shared with the writer thread.
    mutable std::mutex lock_;
    std::condition_variable_any wake_;
    std::optional<Pending> toWrite_;  // the latest values not yet written
    std::uint64_t asked_ = 0, written_ = 0;
    std::optional<SaveProblem> saveProblem_;
    std::function<void()> saveListener_;
    std::jthread writer_;  // last: stopped and joined first; none when no thread could be made
};

}  // namespace brindlecap
