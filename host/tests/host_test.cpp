#include "app_delegate.h"
#include "main_window.h"
#include "register_plugins.h"
#include "single_instance.h"
#include "termination_signals.h"

#include <vengine/engine.h>
#include <vengine/method_channel.h>
#include <vengine/user_folders.h>

#include <QCoroSignal>
#include <QCoroTask>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>
#include <vtest/await.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vhost;

namespace {

const QStringList pluginOrder{
    QStringLiteral("FileDialogsPlugin"), QStringLiteral("NotificationsPlugin"),
    QStringLiteral("KeychainStoragePlugin"), QStringLiteral("SqlitePlugin")};

class HostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MainWindow::setCloseToTray(false);
        window = std::make_unique<MainWindow>();
        window->resize(800, 600);
        ASSERT_TRUE(window->awakeFromNib(QString(), {}));
        channel = std::make_unique<vengine::MethodChannel>(QStringLiteral("vintor/window"),
                                                           window->viewController()->messenger());
    }
    void TearDown() override
    {
        channel.reset();
        window.reset();
        MainWindow::setCloseToTray(false);
    }

    /// Ends a death test's child as the program ends: what the test set up (the window and its
    /// QML engine) goes first, so that the leak check at exit finds nothing of it.
    [[noreturn]] void exitChild(int code)
    {
        TearDown();
        std::exit(code);
    }

    vengine::MethodOutcome call(const QString &method, const QVariant &args = {})
    {
        return QCoro::waitFor(channel->invoke(method, args));
    }

    std::unique_ptr<MainWindow> window;
    std::unique_ptr<vengine::MethodChannel> channel;
};

} // namespace

TEST(HostStart, Plugins_RegisteredInOrder_BeforeAppEntryRuns)
{
    // GIVEN a window that loads the stand-in App library
    MainWindow other;
    QString error;
    ASSERT_TRUE(other.awakeFromNib(QStringLiteral(FAKE_APP_PATH), {QStringLiteral("prog")}, &error))
        << error.toStdString();
    auto *engine = other.viewController()->engine();
    // THEN the plug-ins are registered in their order, and App's entry runs on the event loop,
    // after the registration, with the process arguments
    EXPECT_EQ(other.viewController()->registry()->registeredPlugins(), pluginOrder);
    EXPECT_FALSE(engine->property("fakeAppArgc").isValid());
    ASSERT_TRUE(vtest::waitUntil([&] { return engine->property("fakeAppArgc").isValid(); }, 3000));
    EXPECT_EQ(engine->property("fakeAppArgc").toInt(), 1);
    EXPECT_EQ(engine->property("fakeAppPluginsAtEntry").toStringList(), pluginOrder);
    ASSERT_NE(engine->rootItem(), nullptr);
    EXPECT_EQ(engine->rootItem()->parentItem(), other.contentItem());
}

struct ChannelRow
{
    const char *method;
    QVariant argument;
    bool handled;
    bool closeToTrayAfter;
    bool minimizeToTrayAfter;
};

TEST_F(HostTest, WindowChannel_EveryRow_AnswersAndSetsFlagsAsTheTableSays)
{
    // GIVEN both flags set to true first, so that a refused call visibly keeps them
    const ChannelRow rows[] = {
        {"setCloseToTray", false, true, false, true},
        {"setCloseToTray", true, true, true, true},
        {"setCloseToTray", QStringLiteral("false"), false, true, true},
        {"setCloseToTray", QVariant(), false, true, true},
        {"setCloseToTray", 0, false, true, true},
        {"setMinimizeToTray", false, true, true, false},
        {"setMinimizeToTray", true, true, true, true},
        {"setMinimizeToTray", QStringLiteral("true"), false, true, true},
        {"setMinimizeToTray", QVariant(), false, true, true},
        {"showWindow", QVariant(), true, true, true},
        {"showWindow", QStringLiteral("ignored"), true, true, true},
        {"hideWindow", true, false, true, true},
        {"SetCloseToTray", false, false, true, true},
    };
    for (const auto &row : rows) {
        MainWindow::setCloseToTray(true);
        window->setMinimizeToTray(true);
        // WHEN the library calls the method
        const auto outcome = call(QString::fromLatin1(row.method), row.argument);
        // THEN it is answered with no value, or as not implemented, and the flags follow
        const auto expected = row.handled ? vengine::MethodOutcome::Kind::Success
                                          : vengine::MethodOutcome::Kind::NotImplemented;
        EXPECT_EQ(outcome.kind, expected) << row.method << " " << row.argument.typeName();
        if (row.handled) {
            EXPECT_TRUE(outcome.value.isNull()) << row.method;
        }
        EXPECT_EQ(MainWindow::closeToTray(), row.closeToTrayAfter) << row.method;
        EXPECT_EQ(window->minimizeToTray(), row.minimizeToTrayAfter) << row.method;
    }
}

TEST_F(HostTest, WindowChannel_WindowGone_StillAnswersSuccess)
{
    // GIVEN the window is destroyed while its channel stays on the messenger
    auto *controller = window->viewController();
    controller->setParent(nullptr);
    std::unique_ptr<vengine::ViewController> keep(controller);
    window.reset();
    EXPECT_EQ(MainWindow::main(), nullptr);
    // THEN window calls succeed without effect, and the close flag still works
    EXPECT_EQ(call(QStringLiteral("showWindow")).kind, vengine::MethodOutcome::Kind::Success);
    EXPECT_EQ(call(QStringLiteral("setMinimizeToTray"), true).kind,
              vengine::MethodOutcome::Kind::Success);
    EXPECT_EQ(call(QStringLiteral("setCloseToTray"), true).kind,
              vengine::MethodOutcome::Kind::Success);
    EXPECT_TRUE(MainWindow::closeToTray());
    channel.reset();
}

TEST(HostStart, AwakeFromNib_KeepsTheFrameAndRemembersTheWindow)
{
    MainWindow other;
    other.setGeometry(40, 50, 700, 500);
    ASSERT_TRUE(other.awakeFromNib(QString(), {}));
    EXPECT_EQ(other.geometry(), QRect(40, 50, 700, 500));
    EXPECT_EQ(MainWindow::main(), &other);
    QString error;
    EXPECT_FALSE(other.awakeFromNib(QStringLiteral("/nonexistent/libApp.so"), {}, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(HostTest, LastWindowClosed_QuitsOnlyWithoutCloseToTray)
{
    // Quitting ends every event loop of the process for good, so each case runs in a child
    // process of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto runChild = [this](bool closeToTray) {
        AppDelegate delegate;
        // GIVEN the flag as the library sent it, and a shown window
        if (call(QStringLiteral("setCloseToTray"), closeToTray).kind !=
            vengine::MethodOutcome::Kind::Success)
            return 3;
        if (AppDelegate::applicationShouldTerminateAfterLastWindowClosed() == closeToTray)
            return 4;
        window->show();
        // WHEN the last window closes inside the running application
        QTimer::singleShot(50, window.get(), [this] { window->close(); });
        QTimer::singleShot(1500, qApp, [] { QCoreApplication::exit(42); });
        // THEN it quits by itself (0) only without close-to-tray
        return QCoreApplication::exec();
    };
    for (const bool closeToTray : {false, true}) {
        EXPECT_EXIT({ exitChild(runChild(closeToTray)); },
                    ::testing::ExitedWithCode(closeToTray ? 42 : 0), "")
            << "closeToTray=" << closeToTray;
    }
}

namespace {

/// An App stand-in that answers every exit request after a delay, counting the requests it saw.
struct SlowExitHandler
{
    int runs = 0;
    vengine::ExitResponse answer = vengine::ExitResponse::exit;

    void install(vengine::Engine *engine)
    {
        engine->setExitRequestHandler([this]() -> QCoro::Task<vengine::ExitResponse> {
            ++runs;
            QTimer delay;
            delay.setSingleShot(true);
            delay.start(300);
            co_await qCoro(&delay, &QTimer::timeout);
            co_return answer;
        });
    }
};

} // namespace

TEST_F(HostTest, EveryWayToQuit_GoesThroughAppsHandler_OnlyOnce)
{
    // Each way out ends the process's loop for good: one child process per case.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    enum class Way { closeWindow, platformQuit, terminationSignal, interruptSignal };
    for (const Way way :
         {Way::closeWindow, Way::platformQuit, Way::terminationSignal, Way::interruptSignal}) {
        EXPECT_EXIT(
            {
                AppDelegate delegate;
                TerminationSignals signals_;
                QObject::connect(&signals_, &TerminationSignals::received, &delegate,
                                 [] { AppDelegate::terminate(); });
                if (!signals_.isActive())
                    exitChild(3);
                SlowExitHandler app;
                app.install(window->viewController()->engine());
                window->show();
                // GIVEN an App that takes 300 ms to shut down
                // WHEN the program is asked to end, twice in a row
                QTimer::singleShot(50, window.get(), [this, way] {
                    for (int i = 0; i < 2; ++i) {
                        switch (way) {
                        case Way::closeWindow:
                            window->close();
                            break;
                        case Way::platformQuit:
                            QCoreApplication::quit();
                            break;
                        case Way::terminationSignal:
                            ::raise(SIGTERM);
                            break;
                        case Way::interruptSignal:
                            ::raise(SIGINT);
                            break;
                        }
                    }
                });
                QTimer::singleShot(3000, qApp, [] { QCoreApplication::exit(42); });
                QElapsedTimer clock;
                clock.start();
                const int code = QCoreApplication::exec();
                // THEN the loop ends only once App's handler has answered, having run once
                if (code != 0)
                    exitChild(4);
                if (app.runs != 1)
                    exitChild(10 + app.runs);
                exitChild(clock.elapsed() >= 300 ? 0 : 5);
            },
            ::testing::ExitedWithCode(0), "")
            << "way " << int(way);
    }
}

TEST_F(HostTest, AppCancelsTheExit_WindowComesBackAndTheProgramGoesOn)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            AppDelegate delegate;
            SlowExitHandler app;
            app.answer = vengine::ExitResponse::cancel;
            app.install(window->viewController()->engine());
            window->show();
            // WHEN the window is closed and App declines to exit
            QTimer::singleShot(50, window.get(), [this] { window->close(); });
            QTimer::singleShot(1500, qApp, [this, &app] {
                // THEN the program still runs, with its window shown again
                QCoreApplication::exit(window->isVisible() && app.runs == 1 ? 42 : 43);
            });
            exitChild(QCoreApplication::exec());
        },
        ::testing::ExitedWithCode(42), "");
}

TEST_F(HostTest, Minimise_HidesOnlyWithMinimizeToTray_ShowFromTrayRestores)
{
    window->show();
    ASSERT_TRUE(vtest::waitUntil([&] { return window->isVisible(); }, 3000));
    // GIVEN minimise-to-tray off: a minimised window stays visible
    window->setWindowState(Qt::WindowMinimized);
    vtest::runFor(100); // it is not hidden meanwhile
    EXPECT_TRUE(window->isVisible());
    window->setWindowState(Qt::WindowNoState);
    vtest::deliverQueued();
    // GIVEN it on: minimising hides the window
    ASSERT_EQ(call(QStringLiteral("setMinimizeToTray"), true).kind,
              vengine::MethodOutcome::Kind::Success);
    window->setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(vtest::waitUntil([&] { return !window->isVisible(); }, 3000));
    vtest::deliverQueued(); // the platform's own state events
    // WHEN the library asks to show the window
    ASSERT_EQ(call(QStringLiteral("showWindow")).kind, vengine::MethodOutcome::Kind::Success);
    // THEN it is shown again, no longer minimised
    EXPECT_TRUE(vtest::waitUntil([&] { return window->isVisible(); }, 3000));
    EXPECT_FALSE(window->windowStates() & Qt::WindowMinimized);
}

TEST_F(HostTest, Reopen_BringsTheMainWindowForward)
{
    AppDelegate delegate;
    window->show();
    window->setWindowState(Qt::WindowMinimized);
    window->hide();
    EXPECT_TRUE(delegate.applicationShouldHandleReopen(false));
    EXPECT_TRUE(vtest::waitUntil([&] { return window->isVisible(); }, 3000));
    EXPECT_FALSE(window->windowStates() & Qt::WindowMinimized);
}

TEST(SingleInstance, SecondLaunch_HandsOverToTheFirst)
{
    const QString key = QStringLiteral("vintor-test-") + QUuid::createUuid().toString(QUuid::Id128);
    SingleInstance first(key);
    ASSERT_EQ(first.start(), SingleInstance::Role::Primary);
    QSignalSpy activations(&first, &SingleInstance::activationRequested);
    // WHEN a second instance starts
    SingleInstance second(key);
    EXPECT_EQ(second.start(), SingleInstance::Role::Secondary);
    // THEN the first is asked to come forward
    EXPECT_TRUE(vtest::waitUntil([&] { return activations.count() == 1; }, 3000));
}

TEST(SingleInstance, SecondLaunchWithAnActivationToken_HandsTheTokenToTheFirst)
{
    const QString key = QStringLiteral("vintor-test-") + QUuid::createUuid().toString(QUuid::Id128);
    SingleInstance first(key);
    ASSERT_EQ(first.start(), SingleInstance::Role::Primary);
    QSignalSpy activations(&first, &SingleInstance::activationRequested);
    // WHEN a second instance starts with the token its launcher gave it (Wayland's
    // xdg-activation), and a third with none
    qputenv("XDG_ACTIVATION_TOKEN", "token-de-prueba_123");
    SingleInstance second(key);
    EXPECT_EQ(second.start(), SingleInstance::Role::Secondary);
    qunsetenv("XDG_ACTIVATION_TOKEN");
    ASSERT_TRUE(vtest::waitUntil([&] { return activations.count() == 1; }, 3000));
    SingleInstance third(key);
    EXPECT_EQ(third.start(), SingleInstance::Role::Secondary);
    ASSERT_TRUE(vtest::waitUntil([&] { return activations.count() == 2; }, 3000));
    // THEN the first gets the token with the request to come forward, and nothing without one
    EXPECT_EQ(activations.at(0).at(0).toString().toStdString(), "token-de-prueba_123");
    EXPECT_EQ(activations.at(1).at(0).toString().toStdString(), "");
}

TEST(SingleInstance, StaleSocketOfACrashedInstance_IsTakenOver)
{
    const QString key = QStringLiteral("vintor-test-") + QUuid::createUuid().toString(QUuid::Id128);
    SingleInstance probe(key);
    QFile stale(probe.serverPath());
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    EXPECT_EQ(probe.start(), SingleInstance::Role::Primary);
}

TEST(HostProgram, SecondLaunch_ExitsAndTheFirstKeepsRunning)
{
    // GIVEN the real program running (offscreen)
    QProcess first;
    first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    first.start(QStringLiteral(HOST_PROGRAM_PATH), {});
    ASSERT_TRUE(first.waitForStarted(5000));
    const QString socket = QDir(runtimeFolder()).filePath(QStringLiteral("vintor-doduror.socket"));
    ASSERT_TRUE(vtest::waitUntil([&] { return QFileInfo::exists(socket); }, 10000));
    // WHEN launched again
    QProcess second;
    second.start(QStringLiteral(HOST_PROGRAM_PATH), {});
    ASSERT_TRUE(second.waitForFinished(10000));
    // THEN the second exits at once with success and the first goes on
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
    first.terminate();
    if (!first.waitForFinished(5000))
        first.kill();
}

#ifdef VINTOR_PROGRAM_MIMALLOC
TEST(HostProgram, Started_AllocatesWithMimalloc)
{
    // GIVEN the real program started with mimalloc's start-up report asked for
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MIMALLOC_VERBOSE"), QStringLiteral("1"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(HOST_PROGRAM_PATH), {});
    ASSERT_TRUE(program.waitForStarted(5000));
    // THEN mimalloc starts in its process (linked ahead of the C library, it serves every
    // allocation, liblinphone's included; a link that dropped it would leave glibc's)
    QByteArray errors;
    EXPECT_TRUE(vtest::waitUntil(
        [&] {
            errors += program.readAllStandardError();
            return errors.contains("mimalloc: process init");
        },
        10000))
        << errors.left(2000).constData();
    program.terminate();
    if (!program.waitForFinished(5000))
        program.kill();
}
#endif

namespace {

/// The program, started with `environment` changed as given (an empty value unsets).
struct Launch
{
    QProcess process;

    explicit Launch(const QList<QPair<QString, QString>> &environment = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const auto &[name, value] : environment) {
            if (value.isEmpty())
                env.remove(name);
            else
                env.insert(name, value);
        }
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QStringLiteral(HOST_PROGRAM_PATH), {});
    }

    ~Launch()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(5000);
    }
};

/// The lock file that keys the single instance to the data folder.
QString programLockPath()
{
    return vengine::xdgDataHome() + QStringLiteral("/vintor_connect/vintor-doduror.lock");
}

} // namespace

TEST(HostProgram, SecondLaunchWithAnotherRuntimeFolder_ExitsWhileTheFirstRuns)
{
    // GIVEN the program running on this data folder (its socket appears once it holds the
    // lock; one left by an earlier run is removed first)
    const QString socket = QDir(runtimeFolder()).filePath(QStringLiteral("vintor-doduror.socket"));
    QFile::remove(socket);
    Launch first;
    ASSERT_TRUE(first.process.waitForStarted(5000));
    ASSERT_TRUE(vtest::waitUntil([&] { return QFileInfo::exists(socket); }, 10000));
    QTemporaryDir openRuntime;
    ASSERT_TRUE(QFile::setPermissions(openRuntime.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                              QFile::ExeOwner | QFile::ReadGroup |
                                                              QFile::ExeGroup | QFile::ReadOther |
                                                              QFile::ExeOther));
    for (const QString &runtime : {QString(), openRuntime.path()}) {
        SCOPED_TRACE(runtime.isEmpty() ? "runtime folder unset" : "runtime folder 0755");
        // WHEN it is launched again with another runtime folder
        Launch second({{QStringLiteral("XDG_RUNTIME_DIR"), runtime}});
        // THEN the second exits at once with success and the first goes on
        ASSERT_TRUE(second.process.waitForFinished(10000)) << "second instance still running";
        EXPECT_EQ(second.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.process.exitCode(), 0);
        EXPECT_EQ(first.process.state(), QProcess::Running);
    }
}

TEST(HostProgram, InstanceRunning_HandsOverOnlyToASocketOfThisUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to listen as another user";
    // GIVEN an instance holds the data folder's lock (this test stands in for it)
    ASSERT_TRUE(QDir().mkpath(QFileInfo(programLockPath()).absolutePath()));
    const int lock = ::open(QFile::encodeName(programLockPath()).constData(),
                            O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    const auto recordSocket = [lock](const QString &path) {
        const QByteArray bytes = QFile::encodeName(path);
        ASSERT_EQ(::ftruncate(lock, 0), 0);
        ASSERT_EQ(::pwrite(lock, bytes.constData(), size_t(bytes.size()), 0), bytes.size());
    };

    // AND its hand-over socket is served by another user
    QTemporaryDir shared;
    ASSERT_TRUE(QFile::setPermissions(shared.path(), QFile::Permissions(0x7777)));
    const QString foreignPath = shared.filePath(QStringLiteral("foreign.socket"));
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The listener never outlives the test, whichever way it ends.
    struct Reaper
    {
        pid_t pid;
        ~Reaper()
        {
            if (pid <= 0)
                return;
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    } reaper{child};
    if (child == 0) {
        // The other user's listener: reports what reached it, or "-" when nothing did.
        ::close(report[0]);
        int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(foreignPath);
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        if (::setgid(65534) != 0 || ::setuid(65534) != 0 ||
            ::bind(server, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::chmod(native.constData(), 0777) != 0 || ::listen(server, 4) != 0)
            ::_exit(2);
        (void)::write(report[1], "+", 1); // listening
        char got[16] = {'-'};
        const int peer = ::accept(server, nullptr, nullptr);
        if (peer >= 0) {
            timeval wait{3, 0};
            ::setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            if (::read(peer, got, sizeof got) <= 0)
                got[0] = '-';
        }
        (void)::write(report[1], got, 1);
        ::_exit(0);
    }
    ::close(report[1]);
    char ready = 0;
    ASSERT_EQ(::read(report[0], &ready, 1), 1);
    ASSERT_EQ(ready, '+');
    recordSocket(foreignPath);

    // WHEN the program is launched
    {
        Launch launch;
        // THEN it exits at once with success, without a word to the other user's socket
        ASSERT_TRUE(launch.process.waitForFinished(10000)) << "ran beside the instance";
        EXPECT_EQ(launch.process.exitCode(), 0);
    }
    // (the listener is woken with a connection of ours if the program never came)
    QLocalSocket wake;
    wake.connectToServer(foreignPath);
    wake.waitForConnected(1000);
    char got = 0;
    EXPECT_EQ(::read(report[0], &got, 1), 1);
    EXPECT_EQ(got, '-') << "the other user's socket was handed the launch";
    ::close(report[0]);
    ::waitpid(child, nullptr, 0);
    reaper.pid = 0;

    // GIVEN the same lock with a socket of this user WHEN launched THEN it is handed over
    QLocalServer own;
    ASSERT_TRUE(own.listen(shared.filePath(QStringLiteral("own.socket"))));
    recordSocket(own.fullServerName());
    QByteArray received;
    QObject::connect(&own, &QLocalServer::newConnection, &own, [&] {
        QLocalSocket *peer = own.nextPendingConnection();
        QObject::connect(peer, &QLocalSocket::readyRead, peer,
                         [&received, peer] { received += peer->readAll(); });
    });
    {
        Launch launch;
        ASSERT_TRUE(vtest::waitUntil([&] { return launch.process.state() == QProcess::NotRunning; },
                                     10000));
        EXPECT_EQ(launch.process.exitCode(), 0);
    }
    EXPECT_TRUE(vtest::waitUntil([&] { return received.contains("show\n"); }, 3000));
    ::close(lock);
}
