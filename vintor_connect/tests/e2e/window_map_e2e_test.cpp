// The real program started at the very moment a window manager starts, as a desktop session
// does: on a fresh display each time, openbox and the program are launched together, and the
// program's window must come up on the screen framed by the window manager every time. A
// window manager still setting itself up can take the window's map request in and leave it
// unhandled; the window must not stay withdrawn (unmapped, no window on the screen) then.
#include <vtest/await.h>
#include <vtest/test_process.h>
#include <vtest/virtual_display.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString windowName = QStringLiteral("Vintor Doduror");

/// The state the window manager gave the window (WM_STATE), as xprop tells it.
QString wmStateOf(const vtest::VirtualDisplay &display, const QString &window)
{
    return display
        .run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("WM_STATE")})
        .simplified();
}

/// Each window of process `pid` named like the program's: its map state and WM_STATE.
QString windowsOf(const vtest::VirtualDisplay &display, qint64 pid)
{
    QString text;
    const QStringList windows =
        display
            .xdotool({QStringLiteral("search"), QStringLiteral("--pid"), QString::number(pid),
                      QStringLiteral("--name"), windowName})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &window : windows) {
        const QString info =
            display.run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
        const qsizetype at = info.indexOf(QStringLiteral("Map State:"));
        text +=
            QStringLiteral("  window %1: %2, %3\n")
                .arg(window,
                     at < 0 ? QStringLiteral("?") : info.mid(at).section(QLatin1Char('\n'), 0, 0),
                     wmStateOf(display, window));
    }
    return text.isEmpty() ? QStringLiteral("  no window\n") : text;
}

} // namespace

TEST(WindowWithWindowManager, StartedTogether_TheWindowIsShownEveryTime)
{
    // (openbox starts in some 300 ms; a request that reaches it in the middle of that was left
    // unhandled on one start in three or more)
    constexpr int starts = 8;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QString withdrawn;
    for (int start = 1; start <= starts; ++start) {
        // GIVEN a fresh display with nothing on it
        vtest::VirtualDisplay display(folder.path());
        ASSERT_TRUE(display.start(QSize(1440, 900))) << display.log().toStdString();
        vtest::TestProcess openbox;
        vtest::TestProcess program;
        const QString round = QString::number(start);

        // WHEN the window manager and the program are started at once
        ASSERT_TRUE(openbox.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")},
                                  folder.filePath(QStringLiteral("openbox-%1.log").arg(round)),
                                  display.environment()));
        ASSERT_TRUE(program.start(QStringLiteral(HOST_PROGRAM_PATH), {},
                                  folder.filePath(QStringLiteral("program-%1.log").arg(round)),
                                  display.environment()));

        // THEN the program's window is viewable. (Framed as a rule; on a loaded machine openbox
        // can miss a window mapped while it starts and leave it shown without its frame.)
        QString window;
        const bool shown = vtest::waitUntil(
            [&] {
                window = display.windowOf(program.pid(), windowName);
                return !window.isEmpty() &&
                       display.run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window})
                           .contains(QStringLiteral("IsViewable"));
            },
            12000, 50);
        if (!shown)
            withdrawn += QStringLiteral("start %1 of %2:\n").arg(round).arg(starts) +
                         windowsOf(display, program.pid());
        else if (start == starts) {
            display.waitForStill(300, 8000);
            display.screenshot(QStringLiteral(SCREENSHOT_DIR "/window_map_with_openbox.png"));
        }
        ASSERT_TRUE(program.running())
            << vtest::fileText(folder.filePath(QStringLiteral("program-%1.log").arg(round)))
                   .toStdString();
        program.stop();
        openbox.stop();
        display.stop();
    }
    EXPECT_TRUE(withdrawn.isEmpty()) << "the window was not shown on\n" << withdrawn.toStdString();
}
