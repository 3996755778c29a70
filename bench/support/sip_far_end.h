#pragma once

// The far end the call benchmarks time the program against: one UDP socket of the benchmark on
// 127.0.0.1, read on a thread of its own so that every arrival is noted on one clock as it comes.
#include <vtest/test_process.h>

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace bench {

/// The first line of `message` that is header `name` (case-insensitive), whole; empty without.
inline QString sipHeader(const QString &message, const QString &name)
{
    for (const QString &line : message.split(QStringLiteral("\r\n")))
        if (line.startsWith(name + QLatin1Char(':'), Qt::CaseInsensitive))
            return line;
    return {};
}

/// A SIP peer that is both ends of the calls timed: it sends INVITEs through the registrar and
/// notes when their 180 and 200 arrive (then acknowledges the answer and, unless told to leave
/// that to the other side, hangs up), and, registered as a user whose contact is its port, notes
/// when an INVITE arrives and refuses it with 486. Anything else that needs an answer gets 200.
class SipFarEnd
{
public:
    using Clock = std::chrono::steady_clock;

    /// What it does once a call it placed is answered.
    enum class OnAnswer { acknowledgeAndHangUp, acknowledge };

    /// Takes a port (and the two above it, its media and their control, so that what the other
    /// side sends there is received: an unreachable port ends some peers' calls) and starts
    /// reading; `registrarPort` is where its requests go. False when no ports could be taken.
    bool start(quint16 registrarPort, OnAnswer onAnswer = OnAnswer::acknowledgeAndHangUp)
    {
        _registrarPort = registrarPort;
        _onAnswer = onAnswer;
        for (int attempt = 0; attempt < 20 && port == 0; ++attempt) {
            const quint16 at = vtest::freeUdpPort();
            if (at == 0)
                return false;
            const int fds[3] = {open(at), open(at + 2), open(at + 3)};
            if (fds[0] >= 0 && fds[1] >= 0 && fds[2] >= 0) {
                _fd = fds[0];
                _media = fds[1];
                _control = fds[2];
                port = at;
            } else {
                for (int fd : fds)
                    if (fd >= 0)
                        ::close(fd);
            }
        }
        if (port == 0)
            return false;
        timeval tv{0, 100000};
        ::setsockopt(_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        _thread = std::thread([this] { run(); });
        return true;
    }
    ~SipFarEnd()
    {
        _stop = true;
        if (_thread.joinable())
            _thread.join();
        for (int fd : {_fd, _media, _control})
            if (fd >= 0)
                ::close(fd);
    }
    SipFarEnd() = default;
    SipFarEnd(const SipFarEnd &) = delete;
    SipFarEnd &operator=(const SipFarEnd &) = delete;

    /// Sends an INVITE for `user` through the registrar, offering PCMU on its media port; when
    /// it left.
    Clock::time_point invite(const QString &user)
    {
        const int n = ++_calls;
        const QString sdp = QStringLiteral("v=0\r\no=bench 1 1 IN IP4 127.0.0.1\r\ns=-\r\n"
                                           "c=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                                           "m=audio %1 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n")
                                .arg(port + 2);
        const QByteArray text =
            QStringLiteral("INVITE sip:%1@127.0.0.1:%2 SIP/2.0\r\n"
                           "Via: SIP/2.0/UDP 127.0.0.1:%3;branch=z9hG4bK-inv%4;rport\r\n"
                           "From: \"Banco\" <sip:banco@127.0.0.1:%3>;tag=b%4\r\n"
                           "To: <sip:%1@127.0.0.1:%2>\r\nCall-ID: bench-%4-%3\r\n"
                           "CSeq: 1 INVITE\r\nContact: <sip:banco@127.0.0.1:%3>\r\n"
                           "Max-Forwards: 70\r\nContent-Type: application/sdp\r\n"
                           "Content-Length: %5\r\n\r\n")
                .arg(user)
                .arg(_registrarPort)
                .arg(port)
                .arg(n)
                .arg(sdp.toUtf8().size())
                .toUtf8() +
            sdp.toUtf8();
        const auto sent = Clock::now();
        send(text, _registrarPort);
        return sent;
    }
    /// The calls it placed that were answered (a 200, once a call).
    int answers() const { return _answers.load(); }
    /// The calls it placed that were refused (a final answer of 300 or more, once a call).
    int refusals() const { return _refusals.load(); }
    /// Its hang-ups that were answered.
    int hangupsConfirmed() const { return _byesConfirmed.load(); }
    /// The calls that reached it (an INVITE, once a call).
    int invitesReceived() const { return _invites.load(); }
    Clock::time_point lastAnswer()
    {
        std::lock_guard lock(_mutex);
        return _lastAnswer;
    }
    Clock::time_point lastRinging()
    {
        std::lock_guard lock(_mutex);
        return _lastRinging;
    }
    Clock::time_point lastInvite()
    {
        std::lock_guard lock(_mutex);
        return _lastInvite;
    }
    /// Its SIP port (0 until started).
    quint16 port = 0;

private:
    static int open(quint16 at)
    {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        if (fd < 0)
            return fd;
        const sockaddr_in a = loopback(at);
        if (::bind(fd, reinterpret_cast<const sockaddr *>(&a), sizeof a) == 0)
            return fd;
        ::close(fd);
        return -1;
    }
    static sockaddr_in loopback(quint16 at)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(at);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }
    void send(const QByteArray &text, quint16 to)
    {
        const sockaddr_in a = loopback(to);
        ::sendto(_fd, text.constData(), size_t(text.size()), 0,
                 reinterpret_cast<const sockaddr *>(&a), sizeof a);
    }
    void run()
    {
        char buffer[65536];
        while (!_stop) {
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n = ::recvfrom(_fd, buffer, sizeof buffer, 0,
                                         reinterpret_cast<sockaddr *>(&from), &len);
            if (n <= 0)
                continue;
            const auto now = Clock::now();
            const QString message = QString::fromUtf8(buffer, int(n));
            const quint16 back = ntohs(from.sin_port);
            const QString cseq = sipHeader(message, QStringLiteral("CSeq"));
            const QString callId = sipHeader(message, QStringLiteral("Call-ID"));
            if (message.startsWith(QStringLiteral("SIP/2.0 "))) {
                const int code = message.mid(8, 3).toInt();
                if (cseq.contains(QStringLiteral("BYE"))) {
                    if (code >= 200)
                        ++_byesConfirmed;
                } else if (cseq.contains(QStringLiteral("INVITE")) && code == 180) {
                    std::lock_guard lock(_mutex);
                    _lastRinging = now;
                } else if (cseq.contains(QStringLiteral("INVITE")) && code >= 200) {
                    const bool first = !_ended.contains(callId);
                    _ended.insert(callId);
                    if (code < 300) {
                        if (first) {
                            {
                                std::lock_guard lock(_mutex);
                                _lastAnswer = now;
                            }
                            ++_answers;
                        }
                        inDialog(message, QStringLiteral("ACK"), 1);
                        if (first && _onAnswer == OnAnswer::acknowledgeAndHangUp)
                            inDialog(message, QStringLiteral("BYE"), 2);
                    } else {
                        if (first)
                            ++_refusals;
                        acknowledgeRefusal(message);
                    }
                }
            } else if (message.startsWith(QStringLiteral("INVITE "))) {
                if (!_seenInvites.contains(callId)) {
                    _seenInvites.insert(callId);
                    {
                        std::lock_guard lock(_mutex);
                        _lastInvite = now;
                    }
                    ++_invites;
                }
                respond(message, QStringLiteral("486 Busy Here"), back);
            } else if (message.startsWith(QStringLiteral("BYE ")) ||
                       message.startsWith(QStringLiteral("CANCEL ")) ||
                       message.startsWith(QStringLiteral("OPTIONS "))) {
                respond(message, QStringLiteral("200 OK"), back);
            }
        }
    }
    /// An ACK or BYE of the dialog a 200 opened, along the registrar's record-route.
    void inDialog(const QString &answer, const QString &method, int cseq)
    {
        const QString contactLine = sipHeader(answer, QStringLiteral("Contact"));
        QString contact = contactLine.mid(contactLine.indexOf(QLatin1Char('<')) + 1);
        contact = contact.left(contact.indexOf(QLatin1Char('>')));
        QStringList routes;
        for (const QString &line : answer.split(QStringLiteral("\r\n")))
            if (line.startsWith(QStringLiteral("Record-Route:"), Qt::CaseInsensitive))
                for (const QString &route :
                     line.mid(line.indexOf(QLatin1Char(':')) + 1).split(QLatin1Char(',')))
                    routes.prepend(route.trimmed());
        QStringList lines{QStringLiteral("%1 %2 SIP/2.0").arg(method, contact),
                          QStringLiteral("Via: SIP/2.0/UDP 127.0.0.1:%1;branch=z9hG4bK-d%2;rport")
                              .arg(port)
                              .arg(++_branches)};
        if (!routes.isEmpty())
            lines << QStringLiteral("Route: ") + routes.join(QStringLiteral(", "));
        lines << sipHeader(answer, QStringLiteral("From"))
              << sipHeader(answer, QStringLiteral("To"))
              << sipHeader(answer, QStringLiteral("Call-ID"))
              << QStringLiteral("CSeq: %1 %2").arg(cseq).arg(method)
              << QStringLiteral("Max-Forwards: 70") << QStringLiteral("Content-Length: 0")
              << QString() << QString();
        send(lines.join(QStringLiteral("\r\n")).toUtf8(), _registrarPort);
    }
    /// The ACK of a refusal goes to the registrar in the INVITE's own transaction.
    void acknowledgeRefusal(const QString &answer)
    {
        const QString to = sipHeader(answer, QStringLiteral("To"));
        QString uri = to.mid(to.indexOf(QLatin1Char('<')) + 1);
        uri = uri.left(uri.indexOf(QLatin1Char('>')));
        const QStringList lines{QStringLiteral("ACK %1 SIP/2.0").arg(uri),
                                sipHeader(answer, QStringLiteral("Via")),
                                sipHeader(answer, QStringLiteral("From")),
                                to,
                                sipHeader(answer, QStringLiteral("Call-ID")),
                                QStringLiteral("CSeq: 1 ACK"),
                                QStringLiteral("Max-Forwards: 70"),
                                QStringLiteral("Content-Length: 0"),
                                QString(),
                                QString()};
        send(lines.join(QStringLiteral("\r\n")).toUtf8(), _registrarPort);
    }
    void respond(const QString &request, const QString &status, quint16 to)
    {
        QStringList lines{QStringLiteral("SIP/2.0 ") + status};
        for (const QString &line : request.split(QStringLiteral("\r\n")))
            if (line.startsWith(QStringLiteral("Via:"), Qt::CaseInsensitive))
                lines << line;
        QString to_ = sipHeader(request, QStringLiteral("To"));
        if (!to_.contains(QStringLiteral("tag=")))
            to_ += QStringLiteral(";tag=far");
        lines << sipHeader(request, QStringLiteral("From")) << to_
              << sipHeader(request, QStringLiteral("Call-ID"))
              << sipHeader(request, QStringLiteral("CSeq")) << QStringLiteral("Content-Length: 0")
              << QString() << QString();
        send(lines.join(QStringLiteral("\r\n")).toUtf8(), to);
    }

    int _fd = -1;
    int _media = -1;
    int _control = -1;
    quint16 _registrarPort = 0;
    OnAnswer _onAnswer = OnAnswer::acknowledgeAndHangUp;
    std::thread _thread;
    std::atomic<bool> _stop{false};
    std::atomic<int> _calls{0};
    std::atomic<int> _answers{0};
    std::atomic<int> _refusals{0};
    std::atomic<int> _byesConfirmed{0};
    std::atomic<int> _invites{0};
    int _branches = 0;
    QSet<QString> _ended;
    QSet<QString> _seenInvites;
    std::mutex _mutex;
    Clock::time_point _lastAnswer;
    Clock::time_point _lastRinging;
    Clock::time_point _lastInvite;
};

} // namespace bench
