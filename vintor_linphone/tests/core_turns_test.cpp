// Turns on liblinphone between the cores of one process: one core at a time, in the order
// asked, and a core that waits for its sockets hands over as soon as another asks.
#include "core_turns.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using namespace vintor;
using namespace std::chrono_literals;

namespace {

/// What a core thread's wait in the stack is: it ends when its wake-up is called.
class Sleeper
{
public:
    CoreTurns::Wake wake = [this] {
        std::lock_guard lock(_mutex);
        _woken = true;
        _cv.notify_all();
    };
    /// Waits until woken; false when `bound` passed first.
    bool sleep(std::chrono::milliseconds bound)
    {
        std::unique_lock lock(_mutex);
        const bool woken = _cv.wait_for(lock, bound, [this] { return _woken; });
        _woken = false;
        return woken;
    }

private:
    std::mutex _mutex;
    std::condition_variable _cv;
    bool _woken = false;
};

} // namespace

TEST(CoreTurns, HolderWaitingInItsStack_WokenAndHandsOverWhenAnotherAsks)
{
    // GIVEN a core holding its turn while it waits for its sockets (for up to 30 s)
    CoreTurns turns;
    Sleeper first;
    std::atomic<bool> holding{false};
    std::atomic<bool> sleptTheWholeBound{false};
    std::thread holder([&] {
        const CoreTurns::Held turn(turns, &first.wake);
        holding = true;
        sleptTheWholeBound = !first.sleep(30s);
    });
    while (!holding)
        std::this_thread::yield();
    // WHEN another core asks for a turn
    const auto asked = std::chrono::steady_clock::now();
    Sleeper second;
    turns.take(&second.wake);
    const auto waited = std::chrono::steady_clock::now() - asked;
    turns.give();
    holder.join();
    // THEN the holder's wait was ended and the turn came at once, not after the wait's bound
    EXPECT_FALSE(sleptTheWholeBound);
    EXPECT_LT(waited, 10s);
}

TEST(CoreTurns, ManyCores_OneAtATime_EveryOneServed)
{
    // GIVEN four cores that each take a turn a thousand times, waiting in their stack now and
    // then while they hold it
    CoreTurns turns;
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    std::atomic<int> served{0};
    std::vector<std::thread> cores;
    for (int c = 0; c < 4; ++c) {
        cores.emplace_back([&, c] {
            Sleeper sleeper;
            for (int i = 0; i < 1000; ++i) {
                const CoreTurns::Held turn(turns, &sleeper.wake);
                const int now = ++inside;
                int seen = most.load();
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                if ((i + c) % 50 == 0)
                    sleeper.sleep(5s);
                --inside;
                ++served;
            }
        });
    }
    for (std::thread &core : cores)
        core.join();
    // THEN never two at once, and every turn was served (no core waited for good)
    EXPECT_EQ(most.load(), 1);
    EXPECT_EQ(served.load(), 4000);
}
