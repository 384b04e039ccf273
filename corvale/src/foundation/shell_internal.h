#pragma once

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace corvale::detail {

// An eventfd that becomes readable when the token is stopped, so a poll loop wakes up for it.
class StopWaker {
public:
    explicit StopWaker(std::stop_token token);
    ~StopWaker();
    StopWaker(const StopWaker&) = delete;
    StopWaker& operator=(const StopWaker&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
    std::optional<std::stop_callback<std::function<void()>>> callback_;
};

// Shell::environment() as "NAME=value" entries.
std::vector<std::string> environmentBlock();

// Our own environment without the variables whose names begin with "CLAUDE", but for
// CLAUDE_CONFIG_DIR.
std::vector<std::string> inheritedEnvironmentForTools();

}  // namespace corvale::detail
