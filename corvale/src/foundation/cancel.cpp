/*
 * Keeps a stop token per thread: a CancelScope installs its token and its destructor puts back the
 * one it replaced, so scopes nest.
 */
#include "corvale/cancel.h"

#include <utility>

namespace corvale {
namespace {
thread_local std::stop_token current;
}

std::stop_token currentStopToken() { return current; }

CancelScope::CancelScope(std::stop_token token) : previous_(std::exchange(current, std::move(token))) {}

CancelScope::~CancelScope() { current = std::move(previous_); }

}  // namespace corvale
