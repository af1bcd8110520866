#pragma once
// Polling for something another thread or process brings about, with a bound.

#include <chrono>
#include <thread>

namespace orvel::test {

/// Polls check every 20 ms until it holds or limit has passed; whether it held.
template <class Check>
bool Eventually(Check check, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!check()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

} // namespace orvel::test
