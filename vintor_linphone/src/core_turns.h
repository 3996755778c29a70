#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace vintor {

/// Turns on liblinphone between the cores of one process. The sound library under liblinphone
/// keeps one PulseAudio context for the whole process, which two cores must not use at the same
/// moment: two cores opening their sound cards at once can make libpulse abort, and two cores
/// stopping their streams at once can wait on each other for good. A core thread holds its turn
/// whenever it is inside liblinphone, also while it waits inside the stack's own loop (which
/// reads SIP messages and so can stop streams), and gives it back after every step. A thread that
/// wants the turn wakes the holder, so that a core waiting for its sockets hands over at once.
/// Turns are served in the order they were asked for. The program makes one core: it always gets
/// its turn at once.
class CoreTurns
{
public:
    /// Ends the holder's wait in the stack; it must not ask for a turn itself.
    using Wake = std::function<void()>;

    /// The process's turns.
    static CoreTurns &shared();

    /// Blocks until it is this caller's turn; `wake` is how others end its wait meanwhile.
    void take(const Wake *wake);
    /// Gives the turn to the next caller waiting, if any.
    void give();

    /// Holds a turn for the lifetime of the object.
    class Held
    {
    public:
        Held(CoreTurns &turns, const Wake *wake) : _turns(turns) { _turns.take(wake); }
        ~Held() { _turns.give(); }
        Held(const Held &) = delete;
        Held &operator=(const Held &) = delete;

    private:
        CoreTurns &_turns;
    };

private:
    std::mutex _mutex;
    std::condition_variable _served;
    std::uint64_t _next = 0;
    std::uint64_t _serving = 0;
    const Wake *_holder = nullptr;
};

} // namespace vintor
