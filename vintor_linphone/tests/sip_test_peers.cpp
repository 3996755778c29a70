/*
 * Runs the outside parties of a SIP call test as real child processes: a Kamailio registrar, SIPp
 * callees and a PulseAudio server with virtual devices. Each server goes through TestProcess,
 * which forks, sends output to a log and stops the child; the start methods then poll until the
 * server can be reached, so a test may use a peer as soon as start returns true. The scenario
 * functions build the SIPp XML that is passed to SippPeer::start. The registrar is inspected
 * through its log and control socket. The WAV functions turn a recording into samples, then into
 * loudness and pitch figures.
 */
#include "sip_test_peers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QUdpSocket>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <thread>

// Binding to port 0 lets the kernel pick an unused port. The socket closes on return, so the port
// is merely unoccupied at that moment, not reserved, and should be bound soon. Gives 0 when 20
// attempts find nothing usable.
quint16 freeUdpPort()
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        QUdpSocket socket;
        if (!socket.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0))
            continue;
        const quint16 port = socket.localPort();
        // 5060 is the default SIP port, so a SIP program outside the test could expect it.
        if (port != 5060 && port > 1024)
            return port;
    }
    return 0;
}

// Returns true once the fork succeeds, even if the program cannot be executed; that shows up later
// as exit code 127. Output is appended to logFile, so repeated starts with one file accumulate.
// Each environment entry has the form NAME=value and adds to or replaces what the child inherits.
bool TestProcess::start(const QString &program, const QStringList &args, const QString &logFile,
                        const QStringList &environment)
{
    // An object tracks a single child, so an earlier one is ended before _pid is overwritten.
    stop();
    std::vector<QByteArray> storage;
    storage.push_back(program.toLocal8Bit());
    for (const auto &arg : args)
        storage.push_back(arg.toLocal8Bit());
    // execvp needs a null-terminated array of raw pointers. They point into storage, which is
    // filled completely before the pointers are taken and has to outlive argv.
    std::vector<char *> argv;
    for (auto &item : storage)
        argv.push_back(item.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> envStorage;
    for (const auto &item : environment)
        envStorage.push_back(item.toLocal8Bit());
    // Converted before the fork, so the child has the path ready and does not need to allocate for
    // it.
    const QByteArray log = logFile.toLocal8Bit();
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    // Child branch: it must end in execvp or _exit and never return into the test code. Its own
    // process group keeps terminal signals such as Ctrl+C from reaching it directly.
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
        // putenv keeps the given pointer instead of copying the text, so envStorage has to stay
        // alive until execvp.
        for (auto &item : envStorage)
            ::putenv(item.data());
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    _pid = pid;
    return true;
}

bool TestProcess::running() const
{
    return _pid > 0 && ::waitpid(pid_t(_pid), nullptr, WNOHANG) == 0;
}

// Polls every 20 ms and reaps the child when it has ended, which also resets _pid. With no child
// it returns true at once and leaves exitCode untouched. On timeout it returns false and keeps
// _pid, so the caller can still signal the process.
bool TestProcess::waitForExit(int timeoutMs, int *exitCode)
{
    if (_pid <= 0)
        return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        const pid_t r = ::waitpid(pid_t(_pid), &status, WNOHANG);
        if (r == pid_t(_pid)) {
            // A child ended by a signal has no exit status; -1 stands for that case.
            if (exitCode)
                *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            _pid = 0;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Asks with SIGTERM first so that the program can clean up, and uses SIGKILL only after 3 seconds.
// Where the child is the timeout command, it passes SIGTERM on to the program it runs. Without a
// child nothing happens.
void TestProcess::stop()
{
    if (_pid <= 0)
        return;
    ::kill(pid_t(_pid), SIGTERM);
    if (!waitForExit(3000)) {
        ::kill(pid_t(_pid), SIGKILL);
        waitForExit(2000);
    }
    _pid = 0;
}

// Looks for the bound socket in the kernel's UDP table, so no packet is sent to the peer and its
// scenario is not disturbed.
bool waitForUdpListener(quint16 port, int timeoutMs)
{
    // The table shows the loopback address as little-endian hex and the port as four upper-case
    // hex digits: port 5070 gives 0100007F:13CE.
    const QString needle =
        QStringLiteral("0100007F:%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        QFile table(QStringLiteral("/proc/net/udp"));
        if (table.open(QIODevice::ReadOnly) &&
            QString::fromLatin1(table.readAll()).contains(needle))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Succeeds only when both the SIP port and the control socket exist, since registeredUsers needs
// the latter.
bool KamailioRegistrar::start()
{
    _port = freeUdpPort();
    // Marker 1 is the port, used for listening, as alias and to recognise the registrar's own
    // URIs; marker 2 is the control socket. A user's password is "pw-" plus the authentication
    // name, so alice registers with pw-alice. Registrations live in memory only. The
    // accepted-register log line is parsed by unregistersOf, so its wording and the pattern there
    // must change together.
    const QString config = QString::fromUtf8(R"cfg(#!KAMAILIO
debug=2
log_stderror=yes
fork=no
children=1
auto_aliases=no
listen=udp:127.0.0.1:%1
alias="127.0.0.1:%1"
mpath="/usr/lib/x86_64-linux-gnu/kamailio/modules/"
loadmodule "kex.so"
loadmodule "corex.so"
loadmodule "tm.so"
loadmodule "tmx.so"
loadmodule "sl.so"
loadmodule "rr.so"
loadmodule "pv.so"
loadmodule "maxfwd.so"
loadmodule "usrloc.so"
loadmodule "registrar.so"
loadmodule "textops.so"
loadmodule "siputils.so"
loadmodule "xlog.so"
loadmodule "auth.so"
loadmodule "ctl.so"
modparam("usrloc", "db_mode", 0)
modparam("registrar", "gruu_enabled", 0)
modparam("rr", "enable_full_lr", 1)
modparam("ctl", "binrpc", "unix:%2")

request_route {
    # Every request as received, for tests that check what reached the registrar.
    xlog("L_NOTICE", "received request: $mb\n");
    if (!mf_process_maxfwd_header("10")) {
        sl_send_reply("483", "Too Many Hops");
        exit;
    }
    if (has_totag()) {
        if (loose_route()) {
            t_relay();
            exit;
        }
        if (is_method("ACK")) {
            if (t_check_trans()) t_relay();
            exit;
        }
        sl_send_reply("404", "Not here");
        exit;
    }
    if (is_method("CANCEL")) {
        if (t_check_trans()) t_relay();
        exit;
    }
    if (is_method("REGISTER")) {
        $var(pw) = "pw-" + $au;
        if (!pv_www_authenticate("$td", "$var(pw)", "0")) {
            www_challenge("$td", "0");
            exit;
        }
        xlog("L_NOTICE", "accepted-register $au expires=$hdr(Expires) contact=$ct\n");
        if (!save("location")) sl_reply_error();
        exit;
    }
    if (is_method("INVITE")) record_route();
    # Requests for another host or port go straight on; the rest are for registered users.
    if ($rd != "127.0.0.1" || ($(ru{uri.port}) != "" && $(ru{uri.port}) != "%1")) {
        t_relay();
        exit;
    }
    if (!lookup("location")) {
        sl_send_reply("404", "Not Found");
        exit;
    }
    t_relay();
}
)cfg")
                               .arg(_port)
                               .arg(controlSocket());
    QFile file(_folder + QStringLiteral("/kamailio.cfg"));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(config.toUtf8());
    // Closing flushes the text to disk before Kamailio reads it.
    file.close();
    // Bounded in time even when the test dies before it can stop the registrar.
    if (!_process.start(QStringLiteral("timeout"),
                        {QStringLiteral("900"), QStringLiteral("kamailio"), QStringLiteral("-f"),
                         file.fileName(), QStringLiteral("-DD"), QStringLiteral("-E"),
                         QStringLiteral("-Y"), _folder, QStringLiteral("-m"), QStringLiteral("32"),
                         QStringLiteral("-M"), QStringLiteral("8")},
                        _folder + QStringLiteral("/kamailio.log")))
        return false;
    if (!waitForUdpListener(_port, 5000) || !_process.running())
        return false;
    // The control socket may appear after the UDP port, so it gets up to 100 waits of 20 ms, about
    // 2 seconds more.
    for (int i = 0; i < 100 && !QFile::exists(controlSocket()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return QFile::exists(controlSocket());
}

QString KamailioRegistrar::log() const
{
    return fileText(_folder + QStringLiteral("/kamailio.log"));
}

// Asks the running registrar for its location table through kamcmd and collects the address of
// record from each AoR line. If the command fails, no line matches and the set is empty.
QSet<QString> KamailioRegistrar::registeredUsers() const
{
    const QString dumpFile = _folder + QStringLiteral("/ul_dump.txt");
    // TestProcess appends to its log file, so an older dump would otherwise be counted as current.
    QFile::remove(dumpFile);
    TestProcess kamcmd;
    kamcmd.start(QStringLiteral("kamcmd"),
                 {QStringLiteral("-s"), QStringLiteral("unix:") + controlSocket(),
                  QStringLiteral("ul.dump")},
                 dumpFile);
    kamcmd.waitForExit(5000);
    QSet<QString> aors;
    static const QRegularExpression aor(QStringLiteral("^\\s*AoR: (\\S+)\\s*$"),
                                        QRegularExpression::MultilineOption);
    auto it = aor.globalMatch(fileText(dumpFile));
    while (it.hasNext())
        aors.insert(it.next().captured(1));
    return aors;
}

// Counts accepted REGISTER requests with an expiry of 0, given either in the Expires header or as
// a parameter of the Contact. Challenged attempts are not counted, because the log line is written
// after authentication.
int KamailioRegistrar::unregistersOf(const QString &user) const
{
    const QRegularExpression removal(
        QStringLiteral("accepted-register %1 (expires=0 |.*expires=0)").arg(user));
    int count = 0;
    for (const QString &line : log().split(QLatin1Char('\n')))
        count += removal.match(line).hasMatch() ? 1 : 0;
    return count;
}

// Runs the scenario for the given number of calls, after which SIPp exits by itself; the timeout
// command ends it if the calls do not come. Returns true when the SIP port is bound, so the peer
// can be called right away.
bool SippPeer::start(const QString &scenario, int calls, int timeoutSeconds)
{
    _port = freeUdpPort();
    const QString path = writeScenario(_folder, _name + QStringLiteral(".xml"), scenario);
    // Media on a free port too: sipp's default one may be taken.
    if (!_process.start(QStringLiteral("timeout"),
                        {QString::number(timeoutSeconds), QStringLiteral("sipp"),
                         QStringLiteral("-sf"), path, QStringLiteral("-i"),
                         QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(_port),
                         QStringLiteral("-mp"), QString::number(freeUdpPort()),
                         QStringLiteral("-m"), QString::number(calls), QStringLiteral("-nostdin")},
                        logPath()))
        return false;
    return waitForUdpListener(_port, 5000);
}

QString SippPeer::uri(const QString &user) const
{
    return QStringLiteral("sip:%1@127.0.0.1:%2").arg(user).arg(_port);
}

QString fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Overwrites a file of the same name. The path is returned whether or not the file could be
// opened.
QString writeScenario(const QString &folder, const QString &name, const QString &xml)
{
    const QString path = folder + QLatin1Char('/') + name;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(xml.toUtf8());
    return path;
}

bool PulseAudioServer::start()
{
    // Private HOME and runtime directories keep the server's files apart from those of the user's
    // own PulseAudio. The XDG rules require a runtime directory to be accessible to its owner
    // only, hence the permissions.
    QDir(_folder).mkpath(QStringLiteral("home"));
    QDir(_folder).mkpath(QStringLiteral("run"));
    QFile::setPermissions(_folder + QStringLiteral("/run"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString socket = _folder + QStringLiteral("/native");
    if (!_process.start(
            QStringLiteral("timeout"),
            {QStringLiteral("900"), QStringLiteral("pulseaudio"), QStringLiteral("-n"),
             QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
             QStringLiteral("--disallow-exit"), QStringLiteral("--use-pid-file=no"),
             QStringLiteral("--log-target=stderr"), QStringLiteral("-L"),
             QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socket),
             QStringLiteral("-L"),
             QStringLiteral("module-null-sink sink_name=spk1 "
                            "sink_properties=device.description=Parlante_Uno"),
             QStringLiteral("-L"),
             QStringLiteral("module-null-sink sink_name=spk2 "
                            "sink_properties=device.description=Parlante_Dos"),
             QStringLiteral("-L"), QStringLiteral("module-null-source source_name=mic1")},
            _folder + QStringLiteral("/pulseaudio.log"),
            {QStringLiteral("HOME=") + _folder + QStringLiteral("/home"),
             QStringLiteral("XDG_RUNTIME_DIR=") + _folder + QStringLiteral("/run")}))
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        // The socket file is checked first, so pactl is not launched before there is something to
        // connect to. spk2 is loaded after spk1, so seeing it means both sinks exist.
        if (QFile::exists(socket) &&
            pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")})
                .contains(QStringLiteral("spk2")))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Points pactl at this server through PULSE_SERVER, so the desktop's own audio is not touched.
// Gives an empty string when the command cannot start or takes longer than 5 seconds.
QString PulseAudioServer::pactl(const QStringList &args) const
{
    QProcess process;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), serverAddress());
    process.setProcessEnvironment(env);
    process.start(QStringLiteral("pactl"), args);
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(1000);
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The short listing has one sink per line with tab-separated fields, index first: a line beginning
// "0, tab, spk1" gives "0". Without a matching line the result is empty.
QString PulseAudioServer::sinkIndex(const QString &sinkName) const
{
    return pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")})
        .split(QLatin1Char('\n'))
        .filter(sinkName)
        .value(0)
        .section(QLatin1Char('\t'), 0, 0);
}

bool PulseAudioServer::hasStreamOn(const QString &sinkIndex) const
{
    const QString inputs =
        pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
    for (const auto &line : inputs.split(QLatin1Char('\n'))) {
        // Field 1 of a short sink-input line is the index of the sink it plays to; field 0 is the
        // stream's own index.
        if (line.section(QLatin1Char('\t'), 1, 1) == sinkIndex)
            return true;
    }
    return false;
}

// Returns -1 when the program cannot start or exceeds the time limit; otherwise its exit code.
int runCommand(const QString &program, const QStringList &args, int timeoutMs)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        return -1;
    }
    return process.exitCode();
}

namespace {

// The pieces the scenarios share.

/// A reply to the INVITE, repeated until the ACK comes when `retransmit`. Record-Route is echoed
/// so that in-dialog requests find their way back through the registrar.
QString inviteReply(const QString &status, const QString &body, bool retransmit = false)
{
    // The To tag is built from the process id and call number, so the 180 and the final reply of
    // one call share it and belong to the same dialog. The body begins with the remaining headers,
    // and the newline added after it completes the blank line that ends them.
    return (retransmit ? QStringLiteral("  <send retrans=\"500\">") : QStringLiteral("  <send>")) +
           QStringLiteral(R"xml(<![CDATA[
SIP/2.0 %1
[last_Via:]
[last_Record-Route:]
[last_From:]
[last_To:];tag=[pid]SIPpTag01[call_number]
[last_Call-ID:]
[last_CSeq:]
Contact: <sip:[local_ip]:[local_port];transport=[transport]>
)xml")
               .arg(status) +
           body + QStringLiteral("\n]]></send>\n");
}

const QString ringingReply =
    inviteReply(QStringLiteral("180 Ringing"), QStringLiteral("Content-Length: 0\n"));

/// A final reply to the INVITE, then the ACK.
QString finalReply(const QString &status, const QString &body, bool retransmit)
{
    return inviteReply(status, body, retransmit) + QStringLiteral("  <recv request=\"ACK\"/>\n");
}

// Starts with headers because it is appended directly to those of inviteReply. SIPp fills in the
// length and the media address and port. Payload type 0 is the static RTP number for PCMU at 8000
// Hz.
const QString pcmuOffer = QStringLiteral(R"xml(Content-Type: application/sdp
Content-Length: [len]

v=0
o=user1 53655765 2353687637 IN IP[local_ip_type] [local_ip]
s=-
c=IN IP[media_ip_type] [media_ip]
t=0 0
m=audio [media_port] RTP/AVP 0
a=rtpmap:0 PCMU/8000
)xml");

// No tag is added to To here: the BYE is sent inside the dialog and already carries it.
const QString byeAnswered = QStringLiteral(R"xml(  <recv request="BYE"/>
  <send><![CDATA[
SIP/2.0 200 OK
[last_Via:]
[last_Record-Route:]
[last_From:]
[last_To:]
[last_Call-ID:]
[last_CSeq:]
Content-Length: 0

]]></send>
)xml");

// Opens the scenario element that scenarioEnd closes; the steps in between are run in order.
const QString scenarioHead = QStringLiteral(R"xml(<?xml version="1.0"?>
<scenario name="%1">
  <recv request="INVITE"/>
)xml");

const QString scenarioEnd = QStringLiteral("</scenario>\n");

/// Answers with PCMU, then confirms the caller's BYE.
QString answer(bool retransmit)
{
    return finalReply(QStringLiteral("200 OK"), pcmuOffer, retransmit) + byeAnswered;
}

} // namespace

// Replies at once, without ringing. 200 answers with audio and then waits for the caller's BYE;
// any other code, such as 486, is sent as "486 Refused" and the scenario ends after the ACK.
QString uasScenario(int code)
{
    const QString head = scenarioHead.arg(QStringLiteral("uas"));
    if (code == 200)
        return head + answer(false) + scenarioEnd;
    return head +
           finalReply(QStringLiteral("%1 Refused").arg(code), QStringLiteral("Content-Length: 0\n"),
                      false) +
           scenarioEnd;
}

QString ringThenAnswerScenario(int answerDelayMs)
{
    QString text = scenarioHead.arg(QStringLiteral("answer")) + ringingReply;
    // With a delay of 0 or less, the answer directly follows the 180.
    if (answerDelayMs > 0)
        text += QStringLiteral("  <pause milliseconds=\"%1\"/>\n").arg(answerDelayMs);
    return text + answer(true) + scenarioEnd;
}

// Rings without ever answering, for calls that the caller gives up.
QString ringingScenario()
{
    // The CANCEL is confirmed, then the INVITE ends with 487 (its own CSeq, not the CANCEL's).
    const auto reply = [](const QString &status, const QString &cseq) {
        // A CANCEL repeats the Via branch, From, To and Call-ID of its INVITE, so the headers of
        // the last message suit both replies and only CSeq has to be passed in.
        return QStringLiteral(R"xml(  <send><![CDATA[
SIP/2.0 %1
[last_Via:]
[last_From:]
[last_To:];tag=[pid]SIPpTag01[call_number]
[last_Call-ID:]
%2
Content-Length: 0

]]></send>
)xml")
            .arg(status, cseq);
    };
    return scenarioHead.arg(QStringLiteral("ring")) + ringingReply +
           QStringLiteral("  <recv request=\"CANCEL\"/>\n") +
           reply(QStringLiteral("200 OK"), QStringLiteral("[last_CSeq:]")) +
           reply(QStringLiteral("487 Request Terminated"), QStringLiteral("CSeq: [cseq] INVITE")) +
           QStringLiteral("  <recv request=\"ACK\" optional=\"true\"/>\n") + scenarioEnd;
}

// Walks the RIFF chunks and returns 16-bit samples scaled to -1 up to just below 1. Channels are
// not separated, so stereo samples stay interleaved. Unreadable files, other sample sizes and
// files without a data chunk give an empty list. sampleRate is written only when a fmt chunk is
// found.
QList<float> wavSamples(const QString &path, int *sampleRate)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // Reads a little-endian value. The casts to quint8 stop bytes above 127 from being
    // sign-extended; the caller ensures that four bytes are available.
    auto u32 = [&](qsizetype at) {
        return quint32(quint8(bytes[at])) | quint32(quint8(bytes[at + 1])) << 8 |
               quint32(quint8(bytes[at + 2])) << 16 | quint32(quint8(bytes[at + 3])) << 24;
    };
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return {};
    int bits = 0;
    for (qsizetype at = 12; at + 8 <= bytes.size();) {
        const QByteArray id = bytes.mid(at, 4);
        const qint64 size = u32(at + 4);
        // Offsets include the 8-byte chunk header: the rate is at 8 + 4 and the bits per sample at
        // 8 + 14, so 24 bytes must be present.
        if (id == "fmt " && at + 24 <= bytes.size()) {
            bits = quint8(bytes[at + 22]) | quint8(bytes[at + 23]) << 8;
            if (sampleRate)
                *sampleRate = int(u32(at + 12));
        } else if (id == "data") {
            // bits is still 0 if data comes before fmt, so that order is rejected too.
            if (bits != 16)
                return {};
            // A recorder stopped abruptly may leave the size unwritten: read to the end.
            const qint64 end =
                size == 0 || at + 8 + size > bytes.size() ? bytes.size() : at + 8 + size;
            QList<float> samples;
            // Two bytes make one sample: 00 40 is 16384 and becomes 0.5. An odd last byte is
            // ignored.
            for (qint64 i = at + 8; i + 1 < end; i += 2)
                samples.append(float(qint16(quint8(bytes[i]) | quint8(bytes[i + 1]) << 8)) /
                               32768.0f);
            return samples;
        }
        // RIFF pads chunks to an even length: a size of 5 advances by 8 + 5 + 1 = 14 bytes.
        at += 8 + size + (size % 2);
    }
    return {};
}

// Root mean square: a full-scale square wave gives 1, a sine of amplitude 0.5 about 0.35. An empty
// list counts as silence and avoids dividing by zero.
double rmsOf(const QList<float> &samples)
{
    if (samples.isEmpty())
        return 0;
    double sum = 0;
    for (float s : samples)
        sum += double(s) * s;
    return std::sqrt(sum / double(samples.size()));
}

namespace {

/// The 20 ms windows of the samples whose RMS is above 5 % of full scale.
QList<QList<float>> loudWindows(const QList<float> &samples, int sampleRate)
{
    QList<QList<float>> windows;
    // At 8000 Hz a window has 160 samples. The minimum of 1 keeps the loop advancing at very low
    // rates; an incomplete window at the end is dropped.
    const qsizetype size = qMax(1, sampleRate / 50);
    for (qsizetype at = 0; at + size <= samples.size(); at += size) {
        QList<float> window = samples.mid(at, size);
        if (rmsOf(window) > 0.05)
            windows.append(std::move(window));
    }
    return windows;
}

} // namespace

// Adds up the loud windows wherever they occur, so pauses are left out: 150 windows give 3
// seconds.
double loudSeconds(const QList<float> &samples, int sampleRate)
{
    return sampleRate > 0 ? loudWindows(samples, sampleRate).size() * 0.02 : 0;
}

// Estimates the pitch from sign changes, two per cycle, divided by the duration of the loud
// windows. Silence adds neither crossings nor time, so pauses do not lower the result. Gives 0 if
// nothing is loud enough.
double toneFrequency(const QList<float> &samples, int sampleRate)
{
    if (sampleRate <= 0)
        return 0;
    const QList<QList<float>> windows = loudWindows(samples, sampleRate);
    if (windows.isEmpty())
        return 0;
    // Counted inside each window only, because neighbouring entries may come from distant parts of
    // the recording and their joint is not a real crossing.
    int crossings = 0;
    for (const QList<float> &w : windows)
        for (qsizetype i = 1; i < w.size(); ++i)
            if ((w[i - 1] < 0) != (w[i] < 0))
                ++crossings;
    // At 8000 Hz, 50 windows of 160 samples last 1 second; 800 crossings then give 400 Hz.
    return crossings / 2.0 / (windows.size() * (sampleRate / 50) / double(sampleRate));
}
