/*
 * Starts, watches and ends child processes for tests, and finds out through /proc whether a
 * process holds a port. TestProcess tracks one child in _pid; running(), exited() and
 * waitForExit() go through _reap(), which collects the exit status once and clears _pid, so that
 * later calls answer from _exitCode. The port checks match the socket inodes listed under
 * /proc/net against the descriptors open in a whole process tree.
 */
#include "vtest/test_process.h"

#include "poll_until.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QRandomGenerator>
#include <QUdpSocket>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

namespace vtest {

quint16 freeUdpPort()
{
    // Below the kernel's range of ports for a bind to port 0: a program under test that binds a
    // wildcard address to port 0 with SO_REUSEADDR (the SIP stack's random port) can be given a
    // port a peer holds with SO_REUSEADDR too, and then sends its requests to itself.
    int low = 32768;
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (range.open(QIODevice::ReadOnly))
        low = range.readAll().simplified().split(' ').value(0).toInt();
    constexpr int first = 10000;
    // bounded() excludes its upper end, so a low of 32768 gives ports 10000 to 32767. A low of
    // 10100 or less, or one that does not parse (0), leaves too little room and gives 0, meaning
    // no port.
    if (low <= first + 100)
        return 0;
    for (int attempt = 0; attempt < 200; ++attempt) {
        const auto port = quint16(QRandomGenerator::global()->bounded(first, low));
        if (port == 5060 || port == 5061)
            continue;
        // Free when a socket that shares it with nobody can take it.
        QUdpSocket socket;
        // The probe socket closes on return, so that the caller can bind the port; nothing
        // reserves it in between.
        if (socket.bind(QHostAddress(QStringLiteral("127.0.0.1")), port,
                        QAbstractSocket::DontShareAddress))
            return port;
    }
    return 0;
}

bool TestProcess::start(const QString &program, const QStringList &args, const QString &logFile,
                        const QStringList &environment)
{
    // _pid can follow only one child, so an earlier one is ended first.
    stop();
    std::vector<QByteArray> storage;
    storage.push_back(program.toLocal8Bit());
    for (const auto &arg : args)
        storage.push_back(arg.toLocal8Bit());
    // argv only points into storage, so storage must be complete before the first pointer is taken
    // and must not change afterwards.
    std::vector<char *> argv;
    for (auto &item : storage)
        argv.push_back(item.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> envStorage;
    for (const auto &item : environment)
        envStorage.push_back(item.toLocal8Bit());
    const QByteArray log = logFile.toLocal8Bit();
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    // The child gets a process group of its own, so a Ctrl+C in the terminal reaches the test but
    // not the child directly.
    if (pid == 0) {
        ::setpgid(0, 0);
        // Ends with the test program, also when it crashes.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int fd = ::open(log.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        const int nullFd = ::open("/dev/null", O_RDONLY);
        if (nullFd >= 0)
            ::dup2(nullFd, 0);
        // putenv() keeps the pointer instead of copying, so envStorage has to live until execvp().
        // Each entry adds to the inherited environment or replaces a variable in it.
        for (auto &item : envStorage)
            ::putenv(item.data());
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    // Success only means that fork() worked; a program that cannot be executed shows up later as
    // exit code 127.
    _pid = pid;
    _started = true;
    _exitCode = -1;
    return true;
}

// True when no child is left to wait for, also when none was started. Death by a signal or a
// failed waitpid() is kept as -1. _pid is cleared because the kernel may give the number to
// another process once the child is reaped.
bool TestProcess::_reap(int options)
{
    if (_pid <= 0)
        return true;
    int status = 0;
    const pid_t r = ::waitpid(pid_t(_pid), &status, options);
    if (r == 0)
        return false;
    _exitCode = r == pid_t(_pid) && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    _pid = 0;
    return true;
}

bool TestProcess::running()
{
    return !_reap(WNOHANG);
}

bool TestProcess::exited(int *exitCode)
{
    if (!_reap(WNOHANG))
        return false;
    if (exitCode)
        *exitCode = _exitCode;
    return true;
}

bool TestProcess::waitForExit(int timeoutMs, int *exitCode)
{
    if (exited(exitCode))
        return true;
    // The process's descriptor becomes readable when it ends: no polling.
    const int fd = int(::syscall(SYS_pidfd_open, pid_t(_pid), 0));
    // Where pidfd_open is refused, repeated calls of exited() take its place.
    if (fd < 0)
        return pollUntil([&] { return exited(exitCode); }, timeoutMs);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        pollfd ready{fd, POLLIN, 0};
        // After an interrupting signal the wait resumes with the time left: 3000 ms interrupted at
        // 1200 goes on for 1800. The clamp to 0 matters because a negative timeout makes poll()
        // wait without end.
        const int n = ::poll(&ready, 1, int(std::max<long long>(0, left)));
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    ::close(fd);
    return exited(exitCode);
}

void TestProcess::stop()
{
    if (_pid <= 0)
        return;
    ::kill(pid_t(_pid), SIGTERM);
    // SIGTERM gets 3 s and SIGKILL another 2 s, which bounds stop() to about 5 s.
    if (!waitForExit(3000)) {
        ::kill(pid_t(_pid), SIGKILL);
        waitForExit(2000);
    }
    _pid = 0;
}

// An unreadable file gives an empty string; processTree() relies on this when a process ends
// during its walk.
QString fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

namespace {

/// The sockets of `table` (/proc/net/udp or /proc/net/tcp) bound to `port` on 127.0.0.1 or on
/// any address, in `state` when one is given (hexadecimal, as the table writes it), by inode.
QStringList socketsOn(const QString &table, quint16 port, const QString &state = {})
{
    const QString hexPort = QStringLiteral("%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
    QFile file(table);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList inodes;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QStringList fields = QString::fromLatin1(line).simplified().split(QLatin1Char(' '));
        // Fields 1, 3 and 9 are the local address, the state and the inode; shorter lines, such as
        // the empty one at the end, are skipped.
        if (fields.size() < 10)
            continue;
        const QString &local = fields.at(1);
        if ((local == QStringLiteral("0100007F:") + hexPort ||
             local == QStringLiteral("00000000:") + hexPort) &&
            (state.isEmpty() || fields.at(3) == state))
            inodes << fields.at(9);
    }
    return inodes;
}

} // namespace

QStringList udpSocketsOn(quint16 port)
{
    return socketsOn(QStringLiteral("/proc/net/udp"), port);
}

namespace {

/// `pid` and the processes it started, and theirs.
QList<qint64> processTree(qint64 pid)
{
    QList<qint64> tree{pid};
    // The list grows while it is walked, which is how grandchildren are reached; the index stays
    // valid where an iterator might not. Children are listed per thread, so every task is read.
    for (int i = 0; i < tree.size(); ++i) {
        const QDir tasks(QStringLiteral("/proc/%1/task").arg(tree.at(i)));
        for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QString children =
                fileText(tasks.filePath(task) + QStringLiteral("/children")).simplified();
            for (const QString &child : children.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                tree << child.toLongLong();
        }
    }
    return tree;
}

} // namespace

namespace {

bool socketHeldBy(const QStringList &inodes, qint64 pid)
{
    if (pid <= 0 || inodes.isEmpty())
        return false;
    for (const qint64 member : processTree(pid)) {
        const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(member));
        // Descriptor links to sockets point at no real file, and QDir lists such links only with
        // QDir::System.
        for (const QString &fd : descriptors.entryList(QDir::Files | QDir::System)) {
            const QString target = QFile::symLinkTarget(descriptors.filePath(fd));
            for (const QString &inode : inodes) {
                // symLinkTarget() puts a folder in front of the relative target, so only the end
                // is compared.
                if (target.endsWith(QStringLiteral("socket:[") + inode + QLatin1Char(']')))
                    return true;
            }
        }
    }
    return false;
}

} // namespace

bool udpPortHeldBy(quint16 port, qint64 pid)
{
    return socketHeldBy(udpSocketsOn(port), pid);
}

bool tcpPortHeldBy(quint16 port, qint64 pid)
{
    // 0A: listening.
    return socketHeldBy(socketsOn(QStringLiteral("/proc/net/tcp"), port, QStringLiteral("0A")),
                        pid);
}

int runCommand(const QString &program, const QStringList &args, int timeoutMs)
{
    QProcess process;
    process.start(program, args);
    // -1 stands for a timeout and also for a program that did not start.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        return -1;
    }
    return process.exitCode();
}

} // namespace vtest
