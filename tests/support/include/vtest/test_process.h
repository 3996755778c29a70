#pragma once

// Processes a test starts (servers, peers, the program itself) and the small waits around them.

#include <QString>
#include <QStringList>

namespace vtest {

/// A free UDP port on 127.0.0.1 (never 5060), below the ports the kernel hands out for a bind to
/// port 0; 0 when none is found.
[[nodiscard]] quint16 freeUdpPort();

/// A process started for a test and stopped by its PID (SIGTERM, then SIGKILL). It ends with
/// the test program, also when that crashes.
class TestProcess
{
public:
    TestProcess() = default;
    TestProcess(const TestProcess &) = delete;
    TestProcess &operator=(const TestProcess &) = delete;
    ~TestProcess() { stop(); }

    /// Starts `program` with `args`, its output in `logFile`, `environment` ("NAME=value")
    /// added to the test's own; false when it cannot start.
    bool start(const QString &program, const QStringList &args, const QString &logFile,
               const QStringList &environment = {});
    void stop();
    [[nodiscard]] bool running();
    /// The PID while it runs; 0 once it has ended.
    [[nodiscard]] qint64 pid() const { return _pid; }
    /// Blocks until the process exits on its own; false on time-out.
    bool waitForExit(int timeoutMs, int *exitCode = nullptr);
    /// True once the process has exited (without waiting), with its exit code (-1 for a
    /// signal).
    bool exited(int *exitCode = nullptr);

private:
    bool _reap(int options);

    qint64 _pid = 0;
    bool _started = false;
    int _exitCode = -1;
};

/// The whole text of a file; empty when it cannot be read.
[[nodiscard]] QString fileText(const QString &path);

/// The UDP sockets of this machine (every program's) bound to `port` on 127.0.0.1 or on any
/// address, by inode.
[[nodiscard]] QStringList udpSocketsOn(quint16 port);
/// Whether the UDP socket listening on 127.0.0.1:`port` (or on any address) belongs to process
/// `pid` or to one it started: another program's socket on the port does not count.
bool udpPortHeldBy(quint16 port, qint64 pid);
/// Whether the TCP socket listening on 127.0.0.1:`port` (or on any address) belongs to process
/// `pid` or to one it started.
bool tcpPortHeldBy(quint16 port, qint64 pid);

/// Runs a short command to its end (bounded); returns its exit code (-1 on time-out).
int runCommand(const QString &program, const QStringList &args, int timeoutMs = 10000);

} // namespace vtest
