#pragma once

#include "engine_test_support.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <sys/prctl.h>
#include <unistd.h>

using namespace vintor;

/// Ends the run with a failure when a test has not finished within its bound. An engine whose
/// core thread never comes back (stuck inside liblinphone or the sound library under it) can be
/// neither disposed nor destroyed, so the test would otherwise hang until ctest's time-out and
/// tell nothing.
class StuckTestGuard
{
public:
    explicit StuckTestGuard(std::chrono::seconds bound)
    {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string name =
            info ? std::string(info->test_suite_name()) + "." + info->name() : "the test";
        _watch = std::thread([this, bound, name] {
            std::unique_lock lock(_mutex);
            if (_wake.wait_for(lock, bound, [this] { return _finished; }))
                return;
            std::fprintf(stderr,
                         "%s did not finish within %lld s: an engine's core thread is stuck "
                         "(run with VINTOR_KEEP_TEST_FILES set and look at its log); ending the "
                         "run\n",
                         name.c_str(), static_cast<long long>(bound.count()));
            printEveryThreadsStack();
            std::fflush(stdout);
            std::fflush(stderr);
            std::_Exit(EXIT_FAILURE);
        });
    }
    ~StuckTestGuard()
    {
        {
            std::lock_guard lock(_mutex);
            _finished = true;
        }
        _wake.notify_one();
        _watch.join();
    }
    StuckTestGuard(const StuckTestGuard &) = delete;
    StuckTestGuard &operator=(const StuckTestGuard &) = delete;

private:
    /// Where each thread is, written by gdb when the machine has it, so that a stuck run says
    /// where it stuck (a thread that holds a lock while it turns, the others waiting for it).
    static void printEveryThreadsStack()
    {
        if (std::system("command -v gdb >/dev/null 2>&1") != 0)
            return;
        prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
        const std::string pid = std::to_string(getpid());
        const std::string command =
            "gdb -nx -batch -p " + pid +
            " -ex 'set pagination off' -ex 'thread apply all bt 40' </dev/null 1>&2";
        std::fflush(stderr);
        [[maybe_unused]] const int status = std::system(command.c_str());
        // And the system call each thread is in, or "running" for one that turns without end
        // (readable also where gdb cannot attach).
        const std::string calls = "for t in /proc/" + pid +
                                  "/task/*; do printf '%s %s %s\\n' \"${t##*/}\" "
                                  "\"$(cat $t/comm)\" \"$(cat $t/syscall)\"; done 1>&2";
        [[maybe_unused]] const int shown = std::system(calls.c_str());
    }

    std::mutex _mutex;
    std::condition_variable _wake;
    bool _finished = false;
    std::thread _watch;
};

/// Two engines with one line each ("a" for user a<N>, "b" for user b<N>) registered at a
/// Kamailio started for the suite, with sound devices from a PulseAudio started for the suite.
class TwoEngines : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        folder = new QTemporaryDir();
        registrar = new KamailioRegistrar(folder->path());
        ASSERT_TRUE(registrar->start()) << registrar->log().toStdString();
        pulse = new PulseAudioServer(folder->path() + QStringLiteral("/pulse"));
        ASSERT_TRUE(pulse->start()) << pulse->log().toStdString();
        qputenv("PULSE_SERVER", pulse->serverAddress().toLocal8Bit());
    }
    static void TearDownTestSuite()
    {
        qunsetenv("PULSE_SERVER");
        delete pulse;
        delete registrar;
        delete folder;
    }
    void SetUp() override
    {
        guard.emplace(testBound);
        ++serial;
        // Set VINTOR_KEEP_TEST_FILES to look at the engines' logs after a failure.
        dir.setAutoRemove(qEnvironmentVariableIsEmpty("VINTOR_KEEP_TEST_FILES"));
        folder->setAutoRemove(dir.autoRemove());
        userA = QStringLiteral("a%1").arg(serial);
        userB = QStringLiteral("b%1").arg(serial);
        a = std::make_unique<LinphoneSipEngine>(dir.path() + QStringLiteral("/a/linphone"),
                                                dir.path() + QStringLiteral("/a/logs"));
        b = std::make_unique<LinphoneSipEngine>(dir.path() + QStringLiteral("/b/linphone"),
                                                dir.path() + QStringLiteral("/b/logs"));
        // The tests read the SIP messages sent from the engine's log.
        a->setSipMessageLog(true);
        b->setSipMessageLog(true);
        seenA = std::make_unique<EngineRecorder>(*a);
        seenB = std::make_unique<EngineRecorder>(*b);
        registerLine(*a, QStringLiteral("a"), userA);
        registerLine(*b, QStringLiteral("b"), userB);
    }
    void TearDown() override
    {
        awaitTask(a->dispose());
        awaitTask(b->dispose());
        guard.reset();
    }

    void registerLine(LinphoneSipEngine &engine, const QString &id, const QString &user)
    {
        const auto error = failureOf(
            engine.registerAccount(testAccount(id, user, registrar->port()), testPassword(user)));
        ASSERT_FALSE(error) << error->toString().toStdString();
    }

    /// Waits for the first call seen by `recorder` in `direction`.
    static std::optional<SipCall> waitForCall(EngineRecorder &recorder, CallDirection direction,
                                              int timeoutMs = 5000)
    {
        std::optional<SipCall> found;
        vtest::waitUntil(
            [&] {
                for (const auto &c : recorder.calls) {
                    if (c.direction() == direction) {
                        found = c;
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
        return found;
    }

    /// Waits until the call's latest snapshot has `state`.
    static bool waitForState(EngineRecorder &recorder, const QString &callId, CallState state,
                             int timeoutMs = 5000)
    {
        return vtest::waitUntil(
            [&] {
                const auto last = recorder.lastOf(callId);
                return last && last->state() == state;
            },
            timeoutMs);
    }

    /// The number of snapshots of a call in a final state.
    static int finalEvents(const EngineRecorder &recorder, const QString &callId)
    {
        int count = 0;
        for (const auto &c : recorder.snapshotsOf(callId))
            count += isFinal(c.state()) ? 1 : 0;
        return count;
    }

    /// A connects to B: returns the ids of A's outgoing and B's incoming call.
    std::pair<QString, QString> connectAtoB()
    {
        const SipCall out = awaitTask(a->call(userB, QStringLiteral("a")));
        const auto in = waitForCall(*seenB, CallDirection::incoming);
        EXPECT_TRUE(in);
        if (!in)
            return {};
        awaitTask(b->answer(in->id()));
        EXPECT_TRUE(waitForState(*seenA, out.id(), CallState::connected));
        EXPECT_TRUE(waitForState(*seenB, in->id(), CallState::connected));
        return {out.id(), in->id()};
    }

    /// A WAV file of `seconds` of tone.
    QString toneFile(const QString &name, double seconds)
    {
        const QString path = dir.path() + QStringLiteral("/") + name;
        runCommand(QStringLiteral("sox"),
                   {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("8000"),
                    QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"),
                    QStringLiteral("16"), path, QStringLiteral("synth"), QString::number(seconds),
                    QStringLiteral("sine"), QStringLiteral("440")});
        return path;
    }

    /// Well above what the slowest test takes on a loaded machine, well below ctest's time-out.
    static constexpr std::chrono::seconds testBound{60};

    static inline QTemporaryDir *folder = nullptr;
    static inline KamailioRegistrar *registrar = nullptr;
    static inline PulseAudioServer *pulse = nullptr;
    static inline int serial = 0;
    QTemporaryDir dir;
    QString userA;
    QString userB;
    std::unique_ptr<LinphoneSipEngine> a;
    std::unique_ptr<LinphoneSipEngine> b;
    std::unique_ptr<EngineRecorder> seenA;
    std::unique_ptr<EngineRecorder> seenB;
    std::optional<StuckTestGuard> guard;
};
