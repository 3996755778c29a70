#pragma once

#include "vtest/test_process.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace vtest {

/// One of the shared sipp scenarios (the files of tests/support/sipp) with what it is played
/// with.
struct SippScenario
{
    /// Its file name in tests/support/sipp.
    QString file;
    /// The values of the file's own fields ("@name@" in it), filled in before sipp reads it
    /// (sipp checks some of them, a reply's code, as it reads the file).
    QMap<QString, QString> fields;
    /// Further sipp arguments: the remote address, -s.
    QStringList arguments;
};

/// Answers with 200 and PCMU at sipp's media port (then waits for the BYE), or refuses with
/// `code` ("<code> Refused").
[[nodiscard]] SippScenario uasScenario(int code);
/// Answers with PCMU and telephone events (payload 101), its media going to `mediaPort` (a
/// socket of the test), then waits for the BYE.
[[nodiscard]] SippScenario answerWithTonesScenario(quint16 mediaPort);
/// Rings, answers with PCMU after `answerDelayMs` (repeating the 200 until the ACK comes) and
/// confirms the caller's BYE.
[[nodiscard]] SippScenario ringThenAnswerScenario(int answerDelayMs = 0);
/// Rings until the caller cancels.
[[nodiscard]] SippScenario ringingScenario();
/// Calls `user` through the registrar at `registrarPort` as "callerName"
/// <sip:callerUser@...>, offering PCMU at `mediaPort` (a socket of the test); ACKs along the
/// recorded route and waits until the other side hangs up.
[[nodiscard]] SippScenario callerScenario(const QString &user, quint16 registrarPort,
                                          quint16 mediaPort,
                                          const QString &callerUser = QStringLiteral("caller"),
                                          const QString &callerName = QStringLiteral("Llamante"));
/// The same caller, who stays on the line for `talkMs` after the ACK and then hangs up itself
/// (and has its BYE confirmed).
[[nodiscard]] SippScenario
callerLeavingMessageScenario(const QString &user, quint16 registrarPort, quint16 mediaPort,
                             int talkMs, const QString &callerUser = QStringLiteral("caller"),
                             const QString &callerName = QStringLiteral("Llamante"));
/// Registers `user` with its test password at the registrar at `registrarPort`, its contact
/// at 127.0.0.1:`contactPort` (another peer that answers for it).
[[nodiscard]] SippScenario registerScenario(const QString &user, quint16 registrarPort,
                                            quint16 contactPort);
/// Answers with PCMU and telephone events (payload 96) at `mediaPort`, confirms a hold and a
/// resume (two re-INVITEs), accepts a REFER and confirms the BYE.
[[nodiscard]] SippScenario holdResumeTransferScenario(quint16 mediaPort);

/// sipp playing one scenario on 127.0.0.1, signalling and media on free ports, bounded in time
/// and stopped by its PID. The scenario as played, its output and the SIP messages it sent and
/// received are `<name>.xml`, `<name>.log` and `<name>.msg` in the folder.
class SippPeer
{
public:
    SippPeer(const QString &folder, const QString &name) : _folder(folder), _name(name) {}
    /// Starts sipp for `calls` calls, ended after `timeoutSeconds` at the latest, once it listens
    /// for signalling and media (started again on other ports when one was taken); false when
    /// the scenario lacks a field's value, or sipp cannot start or does not listen within 5 s.
    bool start(const SippScenario &scenario, int calls = 1, int timeoutSeconds = 30);
    /// Plays the scenario once to its end; true when sipp ended well within `timeoutSeconds`.
    bool run(const SippScenario &scenario, int timeoutSeconds = 20);
    void stop() { _process.stop(); }
    /// Blocks until sipp has played its calls and exits; false on time-out.
    bool waitForExit(int timeoutMs, int *exitCode = nullptr)
    {
        return _process.waitForExit(timeoutMs, exitCode);
    }
    /// True once sipp has exited (without waiting), with its exit code.
    bool exited(int *exitCode = nullptr) { return _process.exited(exitCode); }
    [[nodiscard]] quint16 port() const { return _port; }
    /// "sip:<user>@127.0.0.1:<port>", a request URI that reaches this peer.
    [[nodiscard]] QString uri(const QString &user) const;
    [[nodiscard]] QString logPath() const { return _path(QStringLiteral(".log")); }
    [[nodiscard]] QString log() const { return fileText(logPath()); }
    /// The SIP messages sipp sent and received so far.
    [[nodiscard]] QString messages() const { return fileText(_path(QStringLiteral(".msg"))); }

private:
    bool _launch(const SippScenario &scenario, int calls, int timeoutSeconds);
    [[nodiscard]] QString _path(const QString &suffix) const
    {
        return _folder + QLatin1Char('/') + _name + suffix;
    }

    QString _folder;
    QString _name;
    quint16 _port = 0;
    quint16 _mediaPort = 0;
    TestProcess _process;
};

} // namespace vtest
