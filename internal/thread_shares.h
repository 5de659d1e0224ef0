// Shares of one computation on threads, with no way for an exception to
// reach std::terminate: a thread that cannot start (std::system_error, or
// std::bad_alloc for its state) has its share run in the caller, and the
// first exception of a share reaches the caller once every thread joined.
#pragma once

#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace vek {

// body(i) for every i in [0, shares): shares 1 and up on threads, share 0
// in the caller's thread.
template <class F>
void run_shares(size_t shares, F &&body) {
    std::exception_ptr failure;
    std::mutex failure_lock;
    auto run = [&](size_t i) {
        try {
            body(i);
        } catch (...) {
            std::lock_guard<std::mutex> g(failure_lock);
            if (!failure) failure = std::current_exception();
        }
    };
    std::vector<std::thread> pool;
    try {
        pool.reserve(shares ? shares - 1 : 0);
    } catch (...) {
    }
    for (size_t i = 1; i < shares; i++) {
        try {
            pool.emplace_back(run, i);
        } catch (...) {
            run(i);
        }
    }
    if (shares) run(0);
    for (std::thread &th : pool) th.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace vek
