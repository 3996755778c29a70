#pragma once

namespace vintor {

/// How the sound library's PulseAudio streams have been let go of in this process.
struct PulseStreamReleases
{
    /// Under the lock of the PulseAudio loop they belong to.
    int locked = 0;
    /// Without it: no loop known, or let go of from the loop's own thread (which holds it).
    int unlocked = 0;
};

/// Has the sound library under liblinphone (mediastreamer2) let go of its PulseAudio streams
/// holding the lock of the PulseAudio loop that serves them. Debian's mediastreamer2 5.1 releases
/// a stream it has disconnected (pa_stream_unref) after giving the lock back, while the loop's
/// thread goes on sending; releasing a recording stream hands its last blocks of sound back to
/// the server through the queue that thread empties, and the two at once corrupt it. libpulse
/// then aborts the whole program ("Assertion 'q->front' failed"), or its loop turns for good
/// holding the lock and every call's sound stops: about once in several thousand ended calls.
/// The library's calls of pa_stream_unref go to one that takes the lock first, and its calls of
/// pa_threaded_mainloop_new and pa_threaded_mainloop_free say which loop that is. Done once per
/// process, after liblinphone is loaded; returns how many of the library's calls were redirected.
int releasePulseStreamsUnderLock();

/// What the releases so far came to.
[[nodiscard]] PulseStreamReleases pulseStreamReleases();

} // namespace vintor
