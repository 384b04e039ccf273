#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

#include "corvale/cancel.h"

namespace corvale {

// Runs `transform` over `items` with at most `limit` calls in flight and returns the results in
// input order. Items start in input order. The calling thread takes items too, beside threads of
// this map's own (never a shared pool, so nested maps cannot starve each other); each call inherits
// the caller's stop token. When no thread can be made, the calling thread does all of them. An
// exception from a transform is rethrown once every call has ended.
template <class T, class F>
auto concurrentMap(const std::vector<T>& items, int limit, F transform)
    -> std::vector<std::invoke_result_t<F&, const T&>> {
    using R = std::invoke_result_t<F&, const T&>;
    const std::size_t count = items.size();
    std::vector<std::optional<R>> slots(count);
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::mutex failureLock;
    const auto token = currentStopToken();

    auto worker = [&] {
        CancelScope scope(token);
        for (std::size_t i = next++; i < count; i = next++) {
            try {
                slots[i].emplace(transform(items[i]));
            } catch (...) {
                std::lock_guard lock(failureLock);
                if (!failure) failure = std::current_exception();
            }
        }
    };

    const std::size_t workers = std::min<std::size_t>(count, static_cast<std::size_t>(std::max(limit, 1)));
    if (workers > 0) {
        std::vector<std::jthread> threads;  // joined before the slots are read
        threads.reserve(workers - 1);
        try {
            for (std::size_t w = 1; w < workers; ++w) threads.emplace_back(worker);
        } catch (const std::system_error&) {  // no more threads: those made and this one go on
        }
        worker();
    }
    if (failure) std::rethrow_exception(failure);

    std::vector<R> results;
    results.reserve(count);
    for (auto& slot : slots) results.push_back(std::move(*slot));
    return results;
}

}  // namespace corvale
