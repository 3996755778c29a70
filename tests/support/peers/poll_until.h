#pragma once

#include <chrono>
#include <thread>

namespace vtest {

/// Blocks (without turning the event loop) until `condition` holds, looking every 10 ms;
/// gives the condition. For the helpers' waits on other processes, which need no event loop.
template <typename Condition> bool pollUntil(Condition condition, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace vtest
