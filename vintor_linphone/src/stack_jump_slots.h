#pragma once

#include <initializer_list>

namespace vintor {

/// A function of a library the SIP stack uses, and the one its calls go to instead.
struct StackCallReplacement
{
    const char *name;
    void *function;
};

/// Has the loaded libraries whose file names begin with one of `libraries` ("libbellesip.so")
/// call each replacement instead of the function it names: their jump slots, bound by the loader
/// when they were loaded, are pointed at it. Only these libraries' own calls change; the
/// function itself and everybody else's calls of it stay as they are. Linux (x86_64 and aarch64)
/// only; elsewhere nothing changes. Returns how many calls were redirected.
int redirectStackCalls(std::initializer_list<const char *> libraries,
                       std::initializer_list<StackCallReplacement> replacements);

} // namespace vintor
