/*
 * Makes mediastreamer's releases of PulseAudio streams take the loop's lock, through replacements
 * for three libpulse calls. `newLoop` records the loop, `releaseStream` locks it around the
 * release, and `freeLoop` forgets it. A loop made before the redirection is not known, and
 * releases then go ahead without the lock.
 */
#include "stack_pulse_streams.h"

#include "stack_jump_slots.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>

namespace vintor {

namespace {

// libpulse's handles are opaque here: the program never links it, the stack brings it.
using LoopNew = void *(*)();
using LoopCall = void (*)(void *);
using LoopInThread = int (*)(void *);

struct Pulse
{
    LoopNew loopNew = nullptr;
    LoopCall loopFree = nullptr;
    LoopCall lock = nullptr;
    LoopCall unlock = nullptr;
    LoopInThread inThread = nullptr;
    LoopCall streamUnref = nullptr;

    [[nodiscard]] bool complete() const
    {
        return loopNew && loopFree && lock && unlock && inThread && streamUnref;
    }
};

/// libpulse as the stack loaded it, or nothing when it did not.
const Pulse &pulse()
{
    static const Pulse functions = [] {
        Pulse p;
        // RTLD_NOLOAD gives a handle only if libpulse is already loaded. The handle is never
        // closed, which keeps the functions valid.
        void *library = ::dlopen("libpulse.so.0", RTLD_NOW | RTLD_NOLOAD);
        if (!library)
            return p;
        auto find = [library](const char *name) { return ::dlsym(library, name); };
        p.loopNew = reinterpret_cast<LoopNew>(find("pa_threaded_mainloop_new"));
        p.loopFree = reinterpret_cast<LoopCall>(find("pa_threaded_mainloop_free"));
        p.lock = reinterpret_cast<LoopCall>(find("pa_threaded_mainloop_lock"));
        p.unlock = reinterpret_cast<LoopCall>(find("pa_threaded_mainloop_unlock"));
        p.inThread = reinterpret_cast<LoopInThread>(find("pa_threaded_mainloop_in_thread"));
        p.streamUnref = reinterpret_cast<LoopCall>(find("pa_stream_unref"));
        return p;
    }();
    return functions;
}

/// The loop the sound library made for its streams (it keeps one for the whole process).
std::atomic<void *> streamsLoop{nullptr};
std::atomic<int> lockedReleases{0};
std::atomic<int> unlockedReleases{0};

void *newLoop()
{
    void *loop = pulse().loopNew();
    // Only the latest loop is kept; a null from a failed creation leaves none known.
    streamsLoop.store(loop);
    return loop;
}

void freeLoop(void *loop)
{
    void *expected = loop;
    // Clears the record only if it holds this loop, so freeing another one changes nothing. It
    // comes before the free, so that a release starting afterwards does not lock a loop that is
    // gone.
    streamsLoop.compare_exchange_strong(expected, nullptr);
    pulse().loopFree(loop);
}

void releaseStream(void *stream)
{
    const Pulse &p = pulse();
    void *loop = streamsLoop.load();
    // libpulse does not allow its lock to be taken from the loop's own thread, so that case has to
    // be told apart first.
    if (!loop || p.inThread(loop) != 0) {
        p.streamUnref(stream);
        unlockedReleases.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // `loop` was read once, so the unlock goes to the loop that was locked even if the record
    // changes meanwhile.
    p.lock(loop);
    p.streamUnref(stream);
    p.unlock(loop);
    lockedReleases.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

int releasePulseStreamsUnderLock()
{
    static std::once_flag once;
    static int redirected = 0;
    std::call_once(once, [] {
        // The replacements call these functions untested, so one missing name leaves
        // mediastreamer's calls as they are and the result 0.
        if (!pulse().complete())
            return;
        redirected =
            redirectStackCalls({"libmediastreamer.so"},
                               {{"pa_threaded_mainloop_new", reinterpret_cast<void *>(&newLoop)},
                                {"pa_threaded_mainloop_free", reinterpret_cast<void *>(&freeLoop)},
                                {"pa_stream_unref", reinterpret_cast<void *>(&releaseStream)}});
    });
    return redirected;
}

PulseStreamReleases pulseStreamReleases()
{
    return {lockedReleases.load(), unlockedReleases.load()};
}

} // namespace vintor
