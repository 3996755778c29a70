#pragma once

// The desk the program benchmarks run the real program at: a local Kamailio for its lines, an
// X display and a window manager (so that the window can be minimised as a user does).
#include <vtest/kamailio_registrar.h>
#include <vtest/test_process.h>
#include <vtest/virtual_display.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QStringList>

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

/// A user's folders under `home` (made here), as the environment of a program of theirs:
/// HOME and the XDG data, state, configuration and cache folders, "NAME=value" each.
inline QStringList userFolders(const QString &home)
{
    QDir().mkpath(home);
    return {QStringLiteral("HOME=") + home,
            QStringLiteral("XDG_DATA_HOME=") + home + QStringLiteral("/.local/share"),
            QStringLiteral("XDG_STATE_HOME=") + home + QStringLiteral("/.local/state"),
            QStringLiteral("XDG_CONFIG_HOME=") + home + QStringLiteral("/.config"),
            QStringLiteral("XDG_CACHE_HOME=") + home + QStringLiteral("/.cache")};
}

/// The program's stores in `folders` seeded with `lines` lines of the registrar at
/// `registrarPort` by bench_shell_seed (beside this benchmark), given `more` arguments after
/// those; false, with the seeder's errors on stderr, when it fails.
inline bool seedLines(const QStringList &folders, int lines, quint16 registrarPort,
                      const QStringList &more = {})
{
    QProcess seed;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &entry : folders)
        env.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    seed.setProcessEnvironment(env);
    seed.start(QCoreApplication::applicationDirPath() + QStringLiteral("/bench_shell_seed"),
               QStringList{QString::number(lines), QString::number(registrarPort)} + more);
    if (seed.waitForFinished(120000) && seed.exitCode() == 0)
        return true;
    std::fprintf(stderr, "seeding failed: %s\n", seed.readAllStandardError().constData());
    return false;
}

} // namespace bench
