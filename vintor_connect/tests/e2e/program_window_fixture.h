#pragma once
// The real program under test in its own window: a virtual X display, the program started on
// it, xdotool for the user's clicks and keys, screenshots, and a local Kamailio registrar.
#include "app/app_identity.h"
#include "platform/app_paths.h"
#include "program_log.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <vtest/await.h>
#include <vtest/kamailio_registrar.h>
#include <vtest/sipp_peer.h>
#include <vtest/virtual_display.h>

#include <memory>

namespace vintor_e2e {

using namespace vintor;
using vtest::fileText;
using vtest::KamailioRegistrar;
using vtest::SippPeer;
using vtest::testPassword;

/// The real program in a window of its own on a virtual display, driven with real clicks and
/// keys (xdotool), beside a Kamailio registrar on 127.0.0.1.
class ProgramWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFile::exists(QStringLiteral(HOST_PROGRAM_PATH)));
        installAppIdentity();
        ASSERT_TRUE(_folder.isValid());
        _registrar = std::make_unique<KamailioRegistrar>(_folder.path());
        ASSERT_TRUE(_registrar->start()) << _registrar->log().toStdString();
        ASSERT_TRUE(_display.start(QSize(1440, 900))) << _display.log().toStdString();
    }
    void TearDown() override
    {
        stopProgram();
        _display.stop();
    }

    void startProgram()
    {
        ASSERT_TRUE(_program.start(QStringLiteral(HOST_PROGRAM_PATH), {}, programLog(),
                                   _display.environment()));
        ASSERT_TRUE(vtest::waitUntil(
            [&] {
                _window = _display.windowOf(_program.pid(), QStringLiteral("Vintor Doduror"));
                return !_window.isEmpty();
            },
            20000))
            << fileText(programLog()).toStdString();
        waitForTheShell();
        xdo({QStringLiteral("windowactivate"), QStringLiteral("--sync"), _window});
        xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), _window});
    }
    /// Waits until the splash has handed over to the shell and the screen holds still: the
    /// shell's header ends in its divider line (57 px down the 1440x900 window), which the
    /// splash does not draw.
    void waitForTheShell()
    {
        vtest::waitUntil(
            [&] {
                const QImage screen = _display.grab();
                return !screen.isNull() && screen.pixel(700, 56) != screen.pixel(700, 50);
            },
            20000);
        _display.waitForStill(300, 5000);
    }
    /// Ends the program as the desktop does (a termination signal, the one exit path) and
    /// fails the test on any QML warning it printed in its run, from its start to its exit.
    void stopProgram()
    {
        if (!_program.pid())
            return;
        _program.stop();
        expectNoQmlWarnings(programLog());
    }
    void xdo(const QStringList &args) { _display.xdotool(args); }
    /// A click at a point of the 1440x900 window (its top-left corner is the screen's).
    void click(int x, int y)
    {
        taken([&] {
            xdo({QStringLiteral("mousemove"), QString::number(x), QString::number(y),
                 QStringLiteral("click"), QStringLiteral("1")});
        });
    }
    void typeText(const QString &text)
    {
        taken([&] {
            xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text});
        });
    }
    void key(const QString &keys)
    {
        taken([&] { xdo({QStringLiteral("key"), keys}); });
    }
    /// Does `action` to the window, as a person would, then waits until the window has taken
    /// it in: the screen changed, then held still for a moment.
    template <typename Action> void taken(Action action)
    {
        const QImage before = _display.grab();
        action();
        _display.waitForChange(before, 3000);
        _display.waitForStill(250, 5000);
    }
    /// The words tesseract reads (in Spanish, as a block of text) in `area` of the screen now,
    /// on one line. The area is read three times its size, every pixel darker than
    /// `blackBelow` black and the rest white: tesseract misses the window's 14 to 20 px text
    /// on the cards' tinted backgrounds otherwise.
    QString readScreen(const QRect &area, int blackBelow)
    {
        QImage part = _display.grab()
                          .copy(area)
                          .convertToFormat(QImage::Format_Grayscale8)
                          .scaled(area.size() * 3, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        for (int y = 0; y < part.height(); ++y) {
            uchar *row = part.scanLine(y);
            for (int x = 0; x < part.width(); ++x)
                row[x] = row[x] < blackBelow ? 0 : 255;
        }
        const QString path = _folder.filePath(QStringLiteral("read.png"));
        part.save(path);
        QProcess tesseract;
        // One thread: tesseract's OpenMP threads spin while they wait for each other, which on a
        // busy machine makes one reading take many times as long (seconds instead of a fraction).
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
        tesseract.setProcessEnvironment(environment);
        tesseract.start(QStringLiteral("tesseract"),
                        {path, QStringLiteral("stdout"), QStringLiteral("-l"),
                         QStringLiteral("spa"), QStringLiteral("--psm"), QStringLiteral("6")});
        if (!tesseract.waitForFinished(20000))
            tesseract.kill();
        return QString::fromUtf8(tesseract.readAllStandardOutput()).simplified();
    }
    /// After Return in the import's file dialog: waits until the file's text shows in the
    /// import sheet (dark characters where its first lines are). The text is read and set a
    /// moment after the dialog has closed, later still on a busy machine, and the sheet's
    /// "Importar" does nothing before it.
    void waitForTheImportSheetsText()
    {
        const auto textShown = [&] {
            const QImage screen = _display.grab();
            if (screen.isNull())
                return false;
            for (int y = 440; y < 470; ++y) {
                for (int x = 430; x < 760; ++x) {
                    const QRgb p = screen.pixel(x, y);
                    if (qRed(p) < 90 && qGreen(p) < 90 && qBlue(p) < 90)
                        return true;
                }
            }
            return false;
        };
        EXPECT_TRUE(vtest::waitUntil(textShown, 15000))
            << "the import sheet never showed the file's text";
        _display.waitForStill(250, 5000);
    }
    void screenshot(const QString &name)
    {
        _display.screenshot(QStringLiteral(SCREENSHOT_DIR "/") + name + QStringLiteral(".png"));
    }
    /// From a fresh profile, as a new user: "Líneas", "Línea", and from the line editor's "+"
    /// a central for the local registrar, saved; the line editor is then in front, its toast
    /// gone. A screenshot of the filled central editor is taken first when `shot` is given.
    void makeCentralForTheRegistrar(const QString &shot = {})
    {
        click(80, 83);
        click(1358, 136);
        click(1126, 188);
        click(849, 187);
        typeText(QStringLiteral("Kamailio local"));
        click(849, 299);
        typeText(QStringLiteral("127.0.0.1"));
        click(684, 387);
        key(QStringLiteral("ctrl+a"));
        typeText(QString::number(_registrar->port()));
        if (!shot.isEmpty())
            screenshot(shot);
        // The saved central's toast covers the foot of the line editor, its buttons too, for a
        // few seconds: it is waited out.
        const QRgb foot = _display.grab().pixel(700, 870);
        click(1093, 468);
        vtest::waitUntil([&] { return _display.grab().pixel(700, 870) != foot; }, 3000);
        vtest::waitUntil([&] { return _display.grab().pixel(700, 870) == foot; }, 8000);
        _display.waitForStill(250, 5000);
    }
    /// In the line editor: the extension and its test password.
    void typeLine(const QString &user)
    {
        click(849, 300);
        typeText(user);
        click(829, 387);
        typeText(testPassword(user));
    }
    /// Registers `user` at the registrar with its test password, its contact at `port` (a
    /// sipp peer that answers there), through a one-shot sipp client.
    void registerExtensionAt(const QString &user, quint16 port)
    {
        SippPeer client(_folder.path(), QStringLiteral("register"));
        client.run(vtest::registerScenario(user, _registrar->port(), port));
    }
    [[nodiscard]] QString programLog() const
    {
        return _folder.filePath(QStringLiteral("program.log"));
    }

    QTemporaryDir _folder;
    std::unique_ptr<KamailioRegistrar> _registrar;
    vtest::VirtualDisplay _display{_folder.path()};
    vtest::TestProcess _program;
    QString _window;
};

} // namespace vintor_e2e
