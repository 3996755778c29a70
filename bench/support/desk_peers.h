#pragma once

// The desk the program benchmarks run the real program at: a local Kamailio for its lines, an
// X display and a window manager (so that the window can be minimised as a user does).
#include <vtest/kamailio_registrar.h>
#include <vtest/test_process.h>
#include <vtest/virtual_display.h>

#include <QSize>
#include <QString>

#include <cstdio>

namespace bench {

struct DeskPeers
{
    explicit DeskPeers(const QString &folder) : folder(folder), registrar(folder), display(folder)
    {
    }

    /// Starts the three for `lifetimeSeconds`; false, with what failed on stderr, otherwise.
    bool start(int lifetimeSeconds)
    {
        if (!registrar.start(lifetimeSeconds)) {
            std::fprintf(stderr, "Kamailio did not start:\n%s\n", qPrintable(registrar.log()));
            return false;
        }
        if (!display.start(QSize(1600, 1000), lifetimeSeconds)) {
            std::fprintf(stderr, "Xvfb did not start:\n%s\n", qPrintable(display.log()));
            return false;
        }
        windowManager.start(QStringLiteral("openbox"), {}, folder + QStringLiteral("/openbox.log"),
                            {QStringLiteral("DISPLAY=") + display.display()});
        return true;
    }

    QString folder;
    vtest::KamailioRegistrar registrar;
    vtest::VirtualDisplay display;
    vtest::TestProcess windowManager;
};

} // namespace bench
