#pragma once

// Starting threads, and what is said when the system refuses one (a process limit, `ulimit -u`, or
// an address-space limit, `prlimit --as`, reached).

#include <exception>
#include <future>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "corvale/cancel.h"

namespace corvale {

inline constexpr std::string_view threadRefused =
    "The system refused to start a thread: too many processes are running, or too little memory is "
    "left.";
// The same for a scan that ended without every category.
inline constexpr std::string_view scanRefused =
    "The scan failed because the system refused to start a thread: too many processes are running, "
    "or too little memory is left.";

// Work that could not go on because the system refused a thread; says so in one sentence.
class ThreadRefused : public std::runtime_error {
public:
    ThreadRefused() : std::runtime_error(std::string(threadRefused)) {}
};

// Whether `error` is a ThreadRefused, or the std::system_error of a thread that could not start.
inline bool isThreadRefusal(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const ThreadRefused&) {
        return true;
    } catch (const std::system_error& refused) {
        return refused.code() == std::errc::resource_unavailable_try_again;
    } catch (...) {
    }
    return false;
}

// Runs `work` on a thread of its own (never a shared pool) under the caller's stop token; when no
// thread can be started, it runs when its result is asked for.
template <class F>
auto inBackground(F work) {
    auto scoped = [work = std::move(work), token = currentStopToken()] {
        CancelScope scope(token);
        return work();
    };
    try {
        return std::async(std::launch::async, scoped);
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, scoped);
    }
}

}  // namespace corvale
