#include "core_turns.h"

namespace vintor {

CoreTurns &CoreTurns::shared()
{
    static CoreTurns turns;
    return turns;
}

void CoreTurns::take(const Wake *wake)
{
    std::unique_lock lock(_mutex);
    const std::uint64_t mine = _next++;
    const Wake *woken = nullptr;
    while (_serving != mine) {
        // The holder may be waiting for its sockets for a while: asked once, it ends its wait
        // and gives the turn back after its step. Its wake-up never asks for a turn itself, and
        // it stays valid while it holds one (a turn is given back before its thread ends).
        if (_holder && _holder != woken) {
            woken = _holder;
            if (*_holder)
                (*_holder)();
        }
        _served.wait(lock);
    }
    _holder = wake;
    // Those still waiting wake the new holder in their turn.
    _served.notify_all();
}

void CoreTurns::give()
{
    {
        std::lock_guard lock(_mutex);
        _holder = nullptr;
        ++_serving;
    }
    _served.notify_all();
}

} // namespace vintor
