#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

/// A free UDP port on 127.0.0.1 (never 5060).
[[nodiscard]] quint16 freeUdpPort();

/// A process started for a test and stopped by its PID (SIGTERM, then SIGKILL).
class TestProcess
{
public:
    TestProcess() = default;
    TestProcess(const TestProcess &) = delete;
    TestProcess &operator=(const TestProcess &) = delete;
    ~TestProcess() { stop(); }

    /// Starts `program` with `args`, its output in `logFile`; false when it cannot start.
    bool start(const QString &program, const QStringList &args, const QString &logFile,
               const QStringList &environment = {});
    void stop();
    [[nodiscard]] bool running() const;
    [[nodiscard]] qint64 pid() const { return _pid; }
    /// Waits until the process exits on its own; false on time-out.
    bool waitForExit(int timeoutMs, int *exitCode = nullptr);

private:
    qint64 _pid = 0;
};

/// The whole text of a file; empty when it cannot be read.
[[nodiscard]] QString fileText(const QString &path);

/// True once something listens on 127.0.0.1:port (UDP), within the time-out.
bool waitForUdpListener(quint16 port, int timeoutMs);

/// Kamailio as a registrar with digest authentication on 127.0.0.1: every user's password is
/// "pw-" + the user name; INVITEs are record-routed and relayed to the registered contact, or
/// straight on when their request URI names another host or port.
class KamailioRegistrar
{
public:
    explicit KamailioRegistrar(const QString &folder) : _folder(folder) {}
    bool start();
    void stop() { _process.stop(); }
    [[nodiscard]] quint16 port() const { return _port; }
    [[nodiscard]] QString log() const;

    /// The users with a contact in the location table (read through the control socket).
    [[nodiscard]] QSet<QString> registeredUsers() const;
    /// How many authenticated REGISTERs of `user` asked to remove its contact.
    [[nodiscard]] int unregistersOf(const QString &user) const;

private:
    [[nodiscard]] QString controlSocket() const { return _folder + QStringLiteral("/ctl"); }

    QString _folder;
    quint16 _port = 0;
    TestProcess _process;
};

/// sipp playing one scenario on 127.0.0.1, signalling and media on free ports, bounded in time
/// and stopped by its PID. The scenario and sipp's output are `<name>.xml` and `<name>.log` in
/// the folder.
class SippPeer
{
public:
    SippPeer(const QString &folder, const QString &name) : _folder(folder), _name(name) {}
    /// Starts sipp for `calls` calls, ended after `timeoutSeconds` at the latest; false when it
    /// cannot start or does not listen within 5 s.
    bool start(const QString &scenario, int calls = 1, int timeoutSeconds = 30);
    void stop() { _process.stop(); }
    /// Waits until sipp has played its calls and exits; false on time-out.
    bool waitForExit(int timeoutMs, int *exitCode = nullptr)
    {
        return _process.waitForExit(timeoutMs, exitCode);
    }
    [[nodiscard]] quint16 port() const { return _port; }
    /// "sip:<user>@127.0.0.1:<port>", a request URI that reaches this peer.
    [[nodiscard]] QString uri(const QString &user) const;
    [[nodiscard]] QString logPath() const
    {
        return _folder + QLatin1Char('/') + _name + QStringLiteral(".log");
    }
    [[nodiscard]] QString log() const { return fileText(logPath()); }

private:
    QString _folder;
    QString _name;
    quint16 _port = 0;
    TestProcess _process;
};

/// A headless PulseAudio daemon with its own runtime folder and null devices: sinks
/// "Parlante Uno" and "Parlante Dos", source "mic1". Clients need `serverAddress()` as
/// PULSE_SERVER.
class PulseAudioServer
{
public:
    explicit PulseAudioServer(const QString &folder) : _folder(folder) {}
    bool start();
    void stop() { _process.stop(); }
    [[nodiscard]] QString serverAddress() const
    {
        return QStringLiteral("unix:") + _folder + QStringLiteral("/native");
    }
    /// Runs pactl against this server; returns its output.
    QString pactl(const QStringList &args) const;
    /// The index of the first sink whose line in `pactl list short sinks` names `sinkName`.
    [[nodiscard]] QString sinkIndex(const QString &sinkName) const;
    /// True while a playback stream is on the sink with index `sinkIndex`.
    [[nodiscard]] bool hasStreamOn(const QString &sinkIndex) const;

private:
    QString _folder;
    TestProcess _process;
};

/// Runs a short command to its end (bounded); returns its exit code.
int runCommand(const QString &program, const QStringList &args, int timeoutMs = 10000);

/// A sipp scenario answering with `code` (and, for 200, SDP; then it waits for BYE).
QString uasScenario(int code);
/// A sipp scenario that rings, answers with PCMU after `answerDelayMs` (repeating the 200 until
/// the ACK comes) and confirms the caller's BYE.
QString ringThenAnswerScenario(int answerDelayMs = 0);
/// A sipp scenario that rings until the caller cancels.
QString ringingScenario();

/// Writes a scenario file for sipp and returns its path.
QString writeScenario(const QString &folder, const QString &name, const QString &xml);

/// The samples of a 16-bit PCM WAV file as values in [-1, 1] (channels interleaved); empty
/// when the file is not one.
[[nodiscard]] QList<float> wavSamples(const QString &path, int *sampleRate = nullptr);
/// The root mean square of the samples (0 for none).
[[nodiscard]] double rmsOf(const QList<float> &samples);
/// How long the samples are loud: their 20 ms windows above 5 % of full scale, in seconds.
[[nodiscard]] double loudSeconds(const QList<float> &samples, int sampleRate);
/// The frequency of the tone in the loud windows of the samples, from its zero crossings; 0
/// when nothing is loud.
[[nodiscard]] double toneFrequency(const QList<float> &samples, int sampleRate);

/// The password of a test user on `KamailioRegistrar`.
inline QString testPassword(const QString &user)
{
    return QStringLiteral("pw-") + user;
}
