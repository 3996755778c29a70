// Builds every public header of the framework, the SIP interface and the softphone after Qt's
// headers and Xlib's, as a translation unit of a Linux desktop integration would: Xlib defines
// plain macros (Success, None, Status, Bool, True, False, KeyPress, FocusIn, Expose...) that no
// namespace keeps out. The check itself is trivial; the build is the test.
#include <QtCore>
#include <QtGui>
#include <QtQml>
#include <QtQuick>

#include <X11/Xlib.h>

// Every header under morvane/src, vintor_sip/src and vintor_connect/src, listed by the build.
#include "vintor_public_headers.inc"

#include <cstdio>

// A plain program: GoogleTest's own headers do not survive Xlib's `None`.
int main()
{
    // Xlib's macros are still what Xlib says, and our names beside them still mean ours.
    int failures = 0;
    const auto check = [&failures](bool ok, const char *what) {
        if (!ok) {
            std::fprintf(stderr, "FAILED: %s\n", what);
            ++failures;
        }
    };
    check(Success == 0 && True == 1 && False == 0 && None == 0L && KeyPress == 2 && FocusIn == 9 &&
              Expose == 12,
          "Xlib's values");
    check(!vintor::CallMuteDefaults(true, false, false, false).isEmpty(), "a softphone value");
    check(vintor::memberName(vintor::RegistrationStatus::registered) ==
              QStringLiteral("registered"),
          "a SIP interface function");
    check(morvane::Result<int>::ok(7).isSuccess() && morvane::Result<void>::ok().isSuccess(),
          "a framework result");
    return failures == 0 ? 0 : 1;
}
