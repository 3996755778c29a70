// Start-up benchmark of the whole program: for 3 and 100 stored lines (a fresh user folder
// each, seeded by bench_shell_seed, passwords in the plain file) against a local Kamailio, it
// starts the program's own window and loads App as the program does, and measures, from the
// start of the process: the first frame of the splash, and the shell on screen with every
// line registered (read from the shell's header); and the longest gap between two turns of
// the event loop from the shell's first frame until every line is registered, and for at
// least a second (the shell's fade-in over the splash). Run as one command:
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" tests/support/run-isolated.sh
//       tests/support/with-keyring.sh build/bin/bench_shell_startup [--lines 3,100] [--runs 3]
//
// Each measurement runs in a process of its own (`--measure`), so that every start is cold.
#include "main_window.h"

#include <vengine/app_loader.h>
#include <vengine/engine.h>
#include <vtest/kamailio_registrar.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

/// Milliseconds from the start of this process (as the kernel recorded it) to now.
double msSinceProcessStart()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QString text = QString::fromLatin1(stat.readAll());
    // The fields after the command name, which is in parentheses and may hold blanks.
    const QStringList fields =
        text.mid(text.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
    const double startTicks = fields.value(19).toDouble();
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double nowMs = double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
    return nowMs - startTicks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

/// One cold start in this process: prints "first_frame_ms shell_registered_ms max_gap_ms".
int measure(int lines, const QString &appLibrary)
{
    const double atMain = msSinceProcessStart();
    QElapsedTimer sinceMain;
    sinceMain.start();
    const auto now = [&] { return atMain + double(sinceMain.nsecsElapsed()) / 1e6; };
    int argc = 1;
    char arg0[] = "vintor-doduror";
    char *argv[] = {arg0, nullptr};
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vintor Doduror"));

    const double appMade = now();
    vhost::MainWindow window;
    window.resize(1440, 900);
    QString error;
    if (!window.awakeFromNib(appLibrary, {}, &error)) {
        std::fprintf(stderr, "cannot load App: %s\n", qPrintable(error));
        return 1;
    }
    vengine::Engine *engine = window.viewController()->engine();
    const double appLoaded = now();
    double rootAt = -1;
    QObject::connect(engine, &vengine::Engine::rootItemChanged, &app, [&] {
        if (rootAt < 0)
            rootAt = now();
    });
    double firstFrame = -1;
    double registered = -1;
    qint64 maxGap = 0;
    QElapsedTimer gapClock;
    QElapsedTimer probeClock;
    // The shell's fade-in (350 ms) and its first frames after it.
    constexpr qint64 probeMs = 1000;
    bool probing = false;
    bool shellStarted = false;
    QObject::connect(
        &window, &QQuickWindow::frameSwapped, &app,
        [&] {
            // The lines register from the shell's first frame on: the probe starts there.
            if (shellStarted && !probing) {
                probing = true;
                gapClock.start();
                probeClock.start();
            }
            if (firstFrame < 0 && engine->rootItem()) {
                firstFrame = now();
                // Where the time to the first frame went, for whoever looks into it.
                std::fprintf(stderr,
                             "main %.1f, toolkit %.1f, App opened %.1f, root view %.1f, "
                             "first frame %.1f\n",
                             atMain, appMade, appLoaded, rootAt, firstFrame);
            }
        },
        Qt::DirectConnection);

    const QString done =
        QStringLiteral("%1 de %1 líneas registradas (todas registradas)").arg(lines);
    QObject *shell = nullptr;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (probing)
            maxGap = std::max(maxGap, gapClock.restart());
        if (!shell) {
            const int type = qmlTypeId("Vintor.Shell", 1, 0, "Shell");
            if (type >= 0 && engine->rootItem())
                shell = engine->qmlEngine()->singletonInstance<QObject *>(type);
        }
        if (!shell)
            return;
        if (shell->property("started").toBool())
            shellStarted = true;
        const QVariantList items = shell->property("headerItems").toList();
        if (registered < 0 && items.size() == 5 &&
            items.at(3).toMap().value(QStringLiteral("tooltip")) == done)
            registered = now();
        // The lines may be registered before the shell shows: the gaps are watched over its
        // fade-in over the splash all the same.
        if (registered >= 0 && probing && probeClock.elapsed() >= probeMs)
            QCoreApplication::quit();
    });
    poll.start();
    QTimer::singleShot(60000, &app, [] { QCoreApplication::exit(3); });
    window.show();
    const int rc = app.exec();
    if (rc != 0) {
        std::fprintf(stderr, "the lines did not register in time\n");
        return rc;
    }
    std::printf("%.1f %.1f %lld\n", firstFrame, registered, static_cast<long long>(maxGap));
    std::fflush(stdout);
    // The engine's shutdown is not what this measures.
    ::_exit(0);
}

QList<int> intList(const QString &text)
{
    QList<int> values;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        values << part.toInt();
    return values;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : values.at(values.size() / 2);
}

} // namespace

int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const QString self = QFileInfo(QString::fromLocal8Bit(argv[0])).absoluteFilePath();
    const QString binDir = QFileInfo(self).absolutePath();
    const QString appLibrary = binDir + QStringLiteral("/libApp.so");
    if (args.value(0) == QLatin1String("--measure"))
        return measure(args.value(1).toInt(), appLibrary);

    QCoreApplication app(argc, argv);
    QList<int> counts{3, 100};
    int runs = 3;
    for (int i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--lines"))
            counts = intList(args[i + 1]);
        else if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[i + 1].toInt());
    }
    QTemporaryDir folder;
    vtest::KamailioRegistrar registrar(folder.path());
    if (!registrar.start()) {
        std::fprintf(stderr, "Kamailio did not start:\n%s\n", qPrintable(registrar.log()));
        return 1;
    }
    std::printf("%-6s %-5s %16s %22s %12s\n", "lines", "run", "first_frame_ms",
                "shell_registered_ms", "max_gap_ms");
    for (int lines : counts) {
        QList<double> frames, shells, gaps;
        for (int run = 1; run <= runs; ++run) {
            // A user folder of its own for every start.
            const QString home = folder.filePath(QStringLiteral("home-%1-%2").arg(lines).arg(run));
            QDir().mkpath(home);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("HOME"), home);
            env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
            env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
            QProcess seed;
            seed.setProcessEnvironment(env);
            seed.start(binDir + QStringLiteral("/bench_shell_seed"),
                       {QString::number(lines), QString::number(registrar.port())});
            if (!seed.waitForFinished(120000) || seed.exitCode() != 0) {
                std::fprintf(stderr, "seeding failed: %s\n",
                             seed.readAllStandardError().constData());
                return 1;
            }
            QProcess run_;
            run_.setProcessEnvironment(env);
            run_.start(self, {QStringLiteral("--measure"), QString::number(lines)});
            if (!run_.waitForFinished(90000) || run_.exitCode() != 0) {
                run_.kill();
                std::fprintf(stderr, "the start with %d lines failed:\n%s\n", lines,
                             run_.readAllStandardError().right(4000).constData());
                return 1;
            }
            const QString breakdown = QString::fromLocal8Bit(run_.readAllStandardError());
            for (const QString &line : breakdown.split(QLatin1Char('\n')))
                if (line.startsWith(QLatin1String("main ")))
                    std::printf("       %s\n", qPrintable(line));
            const QStringList figures = QString::fromLocal8Bit(run_.readAllStandardOutput())
                                            .trimmed()
                                            .split(QLatin1Char('\n'))
                                            .last()
                                            .split(QLatin1Char(' '));
            frames << figures.value(0).toDouble();
            shells << figures.value(1).toDouble();
            gaps << figures.value(2).toDouble();
            std::printf("%-6d %-5d %16.1f %22.1f %12.0f\n", lines, run, frames.last(),
                        shells.last(), gaps.last());
            std::fflush(stdout);
        }
        std::printf("%-6d %-5s %16.1f %22.1f %12.0f\n", lines, "median", median(frames),
                    median(shells), median(gaps));
    }
    return 0;
}
