// The real program's window under a window manager (openbox on a display of its own, Xvfb):
// it opens at its default size, or the screen's area when that is smaller, centred, with its
// title bar on the screen.
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <vtest/await.h>

#include <cstdlib>
#include <optional>

namespace {

/// Runs a short X client to its end on `display` and gives its standard output.
QString runX(const QString &display, const QString &program, const QStringList &args)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    process.setProcessEnvironment(env);
    process.start(program, args);
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(2000);
        return {};
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(8000)) {
        process.kill();
        process.waitForFinished(2000);
    }
}

/// A window's content rectangle on the screen and the frame the window manager put around it.
struct Placement
{
    QRect content;
    QMargins frame;
    [[nodiscard]] QRect frameRect() const { return content.marginsAdded(frame); }
};

std::optional<Placement> placementOf(const QString &display, const QString &window)
{
    const QString info = runX(display, QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
    const auto number = [&info](const char *label) -> std::optional<int> {
        const QRegularExpression re(QString::fromLatin1(label) + QStringLiteral(":\\s+(-?\\d+)"));
        const auto m = re.match(info);
        return m.hasMatch() ? std::optional(m.captured(1).toInt()) : std::nullopt;
    };
    const auto x = number("Absolute upper-left X"), y = number("Absolute upper-left Y");
    const auto w = number("Width"), h = number("Height");
    const QString extents =
        runX(display, QStringLiteral("xprop"),
             {QStringLiteral("-id"), window, QStringLiteral("_NET_FRAME_EXTENTS")});
    static const QRegularExpression four(
        QStringLiteral("=\\s*(\\d+),\\s*(\\d+),\\s*(\\d+),\\s*(\\d+)"));
    const auto m = four.match(extents);
    if (!x || !y || !w || !h || !m.hasMatch())
        return std::nullopt;
    // _NET_FRAME_EXTENTS: left, right, top, bottom.
    return Placement{QRect(*x, *y, *w, *h), QMargins(m.captured(1).toInt(), m.captured(3).toInt(),
                                                     m.captured(2).toInt(), m.captured(4).toInt())};
}

struct ScreenCase
{
    QSize screen;
    const char *shot;
};

class WindowPlacement : public ::testing::TestWithParam<ScreenCase>
{
protected:
    void TearDown() override
    {
        stop(_program);
        stop(_openbox);
        stop(_xvfb);
    }

    /// Starts Xvfb with a screen of `size` and openbox on it; the display is `_display`.
    void startDesktop(QSize size)
    {
        _xvfb.start(QStringLiteral("Xvfb"),
                    {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                     QStringLiteral("0"),
                     QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()),
                     QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        ASSERT_TRUE(_xvfb.waitForStarted(5000));
        // Xvfb picks a free display itself and writes its number.
        ASSERT_TRUE(vtest::waitUntil(
            [&] {
                _xvfb.waitForReadyRead(100);
                _xvfbOutput += QString::fromLatin1(_xvfb.readAllStandardOutput());
                return _xvfbOutput.contains(QLatin1Char('\n'));
            },
            10000, 100));
        _display = QStringLiteral(":") + _xvfbOutput.trimmed();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), _display);
        _openbox.setProcessEnvironment(env);
        _openbox.setProcessChannelMode(QProcess::MergedChannels);
        _openbox.setStandardOutputFile(_folder.filePath(QStringLiteral("openbox.log")));
        _openbox.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        ASSERT_TRUE(_openbox.waitForStarted(5000));
        // The window manager is up once it names its check window on the root.
        ASSERT_TRUE(vtest::waitUntil(
            [&] {
                return runX(_display, QStringLiteral("xprop"),
                            {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                    .contains(QStringLiteral("window id"));
            },
            10000, 100));
    }

    void startProgram()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), _display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        _program.setProcessEnvironment(env);
        _program.setProcessChannelMode(QProcess::MergedChannels);
        _program.setStandardOutputFile(_folder.filePath(QStringLiteral("program.log")));
        _program.start(QStringLiteral(HOST_PROGRAM_PATH), {});
        ASSERT_TRUE(_program.waitForStarted(5000));
        ASSERT_TRUE(vtest::waitUntil(
            [&] {
                _window =
                    runX(_display, QStringLiteral("xdotool"),
                         {QStringLiteral("search"), QStringLiteral("--pid"),
                          QString::number(_program.processId()), QStringLiteral("--onlyvisible"),
                          QStringLiteral("--name"), QStringLiteral("Vintor Doduror")})
                        .section(QLatin1Char('\n'), 0, 0)
                        .trimmed();
                return !_window.isEmpty();
            },
            20000, 100));
    }

    /// The whole screen as a PNG in the screenshots folder; its path.
    QString screenshot(const QString &name)
    {
        QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
        const QString xwd = _folder.filePath(name + QStringLiteral(".xwd"));
        const QString png = QStringLiteral(SCREENSHOT_DIR "/") + name + QStringLiteral(".png");
        runX(_display, QStringLiteral("xwd"),
             {QStringLiteral("-root"), QStringLiteral("-silent"), QStringLiteral("-out"), xwd});
        QProcess::execute(QStringLiteral("convert"), {QStringLiteral("xwd:") + xwd, png});
        return png;
    }

    /// How much the colours of the area of the screenshot vary (0 for one flat colour).
    static QString spread(const QString &png, const QRect &area)
    {
        QProcess convert;
        convert.start(QStringLiteral("convert"),
                      {png, QStringLiteral("-crop"),
                       QStringLiteral("%1x%2+%3+%4")
                           .arg(area.width())
                           .arg(area.height())
                           .arg(area.x())
                           .arg(area.y()),
                       QStringLiteral("-format"), QStringLiteral("%[fx:standard_deviation]"),
                       QStringLiteral("info:")});
        if (!convert.waitForFinished(10000))
            return {};
        return QString::fromLatin1(convert.readAllStandardOutput()).trimmed();
    }

    QTemporaryDir _folder;
    QProcess _xvfb;
    QProcess _openbox;
    QProcess _program;
    QString _xvfbOutput;
    QString _display;
    QString _window;
};

} // namespace

TEST_P(WindowPlacement, FirstStart_DefaultSizeOrScreenArea_CentredWithTheTitleBarOnScreen)
{
    const ScreenCase c = GetParam();
    // GIVEN a desktop with a window manager and no panel: the available area is the screen
    startDesktop(c.screen);
    if (HasFatalFailure())
        return;
    const QRect screen(QPoint(0, 0), c.screen);

    // WHEN the program starts
    startProgram();
    if (HasFatalFailure())
        return;

    // THEN, framed by the window manager, its content has the default size or what fits of
    // it, the whole frame is on the screen, and it is centred
    std::optional<Placement> seen;
    QSize expected;
    const bool placed = vtest::waitUntil(
        [&] {
            seen = placementOf(_display, _window);
            if (!seen || seen->frame.top() == 0)
                return false;
            const QSize frameExtra(seen->frame.left() + seen->frame.right(),
                                   seen->frame.top() + seen->frame.bottom());
            expected = QSize(1440, 900).boundedTo(c.screen - frameExtra);
            const QRect frame = seen->frameRect();
            return seen->content.size() == expected && screen.contains(frame) &&
                   std::abs(frame.center().x() - screen.center().x()) <= 1 &&
                   std::abs(frame.center().y() - screen.center().y()) <= 1;
        },
        15000, 100);
    // (the screenshot once the shell has replaced the splash: its navigation column is drawn
    // and stays the same from one capture to the next)
    if (seen) {
        const QRect navigation(seen->content.topLeft() + QPoint(10, 60), QSize(230, 240));
        QString last;
        vtest::waitUntil(
            [&] {
                const QString now = spread(screenshot(QString::fromLatin1(c.shot)), navigation);
                const bool settled = now.toDouble() > 0.02 && now == last;
                last = now;
                return settled;
            },
            20000, 100);
    }
    ASSERT_TRUE(seen.has_value()) << "no geometry for window " << _window.toStdString();
    const QRect frame = seen->frameRect();
    EXPECT_TRUE(placed) << "content " << seen->content.x() << "," << seen->content.y() << " "
                        << seen->content.width() << "x" << seen->content.height()
                        << ", expected size " << expected.width() << "x" << expected.height()
                        << "; frame " << frame.x() << "," << frame.y() << " " << frame.width()
                        << "x" << frame.height() << " (title bar " << seen->frame.top() << " px)";
    // AND the title bar, above the content, starts on the screen
    EXPECT_GE(frame.top(), 0);
    EXPECT_GT(seen->content.top(), frame.top());
}

INSTANTIATE_TEST_SUITE_P(
    Screens, WindowPlacement,
    ::testing::Values(ScreenCase{QSize(1920, 1080), "window_placement_1920x1080"},
                      ScreenCase{QSize(1440, 900), "window_placement_1440x900"}),
    [](const ::testing::TestParamInfo<ScreenCase> &info) {
        return std::to_string(info.param.screen.width()) + "x" +
               std::to_string(info.param.screen.height());
    });
