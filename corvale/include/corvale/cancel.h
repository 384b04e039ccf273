#pragma once

#include <stop_token>

namespace corvale {

// The stop token of the work running on this thread. Long walks and every tool the runner starts
// consult it, so stopping a scan reaches them without threading a token through every signature.
std::stop_token currentStopToken();

// Installs `token` as this thread's stop token for the scope's lifetime (scopes nest).
class CancelScope {
public:
    explicit CancelScope(std::stop_token token);
    ~CancelScope();
    CancelScope(const CancelScope&) = delete;
    CancelScope& operator=(const CancelScope&) = delete;

private:
    std::stop_token previous_;
};

inline bool stopRequested() { return currentStopToken().stop_requested(); }

}  // namespace corvale
