// What a caller sends reaches the SIP stack's parser only within its limits: an INVITE past one
// (a long display name, user part, host, header, too many headers, a large body) is answered
// with an error by the engine itself, and the line stays registered and takes the next call.
// Without the guard the stack ends the process on the long display name (liblinphone reads
// back a cut copy of the From address) and spends minutes of its core thread on a long URI.
#include "engine_test_support.h"

#include "stack_sip_input_guard.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUdpSocket>

using namespace vintor;

namespace {

/// The parts of a test INVITE; each case makes one of them long.
struct InviteParts
{
    QByteArray displayName = "Llamante";
    QByteArray user = "caller";
    QByteArray host = "127.0.0.1";
    QByteArray targetUser = "201";
    QByteArray subject = "x";
    QByteArray callId;
    int extraHeaders = 0;
    QByteArray body;
    QByteArray method = "INVITE";
    bool complete = true;
};

QByteArray inviteOf(const InviteParts &p, quint16 targetPort, quint16 localPort,
                    quint16 registrarPort)
{
    static int sequence = 0;
    ++sequence;
    const QByteArray local = "127.0.0.1:" + QByteArray::number(localPort);
    QByteArray body = p.body;
    if (body.isEmpty() && p.method == "INVITE") {
        body = "v=0\r\no=caller 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
               "m=audio 7078 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";
    }
    QByteArray m = p.method + " sip:" + p.targetUser +
                   "@127.0.0.1:" + QByteArray::number(targetPort) + " SIP/2.0\r\n";
    m += "Via: SIP/2.0/UDP " + local + ";branch=z9hG4bK-guard-" + QByteArray::number(sequence) +
         "\r\n";
    m += "From: \"" + p.displayName + "\" <sip:" + p.user + "@" + p.host + ">;tag=g" +
         QByteArray::number(sequence) + "\r\n";
    m += "To: <sip:201@127.0.0.1:" + QByteArray::number(registrarPort) + ">\r\n";
    m += "Call-ID: " +
         (p.callId.isEmpty() ? "guard-" + QByteArray::number(sequence) + "@127.0.0.1" : p.callId) +
         "\r\n";
    m += "CSeq: 1 " + p.method + "\r\n";
    m += "Contact: <sip:caller@" + local + ">\r\nMax-Forwards: 70\r\n";
    m += "Subject: " + p.subject + "\r\n";
    for (int i = 0; i < p.extraHeaders; ++i)
        m += "X-Extra-" + QByteArray::number(i) + ": x\r\n";
    m += "Content-Type: application/sdp\r\nContent-Length: " + QByteArray::number(body.size()) +
         "\r\n";
    if (p.complete)
        m += "\r\n" + body;
    return m;
}

/// The first line of each datagram that came to the socket so far about the call `callId`.
QStringList statusLinesOf(QUdpSocket &socket, const QByteArray &callId, QStringList &seen)
{
    while (socket.hasPendingDatagrams()) {
        QByteArray datagram(int(socket.pendingDatagramSize()), '\0');
        socket.readDatagram(datagram.data(), datagram.size());
        if (datagram.contains("\r\nCall-ID: " + callId + "\r\n"))
            seen << QString::fromLatin1(datagram.left(datagram.indexOf('\r')));
    }
    return seen;
}

/// The Call-ID of a test message.
QByteArray callIdOf(const QByteArray &message)
{
    const qsizetype start = message.indexOf("\r\nCall-ID: ") + 11;
    return message.mid(start, message.indexOf('\r', start) - start);
}

/// The port of the engine's SIP socket, from the registrar's location table.
quint16 contactPortOf(const QString &folder, const QString &user)
{
    const QString dump = folder + QStringLiteral("/ul_contact.txt");
    vtest::TestProcess kamcmd;
    kamcmd.start(QStringLiteral("kamcmd"),
                 {QStringLiteral("-s"), QStringLiteral("unix:") + folder + QStringLiteral("/ctl"),
                  QStringLiteral("ul.dump")},
                 dump);
    kamcmd.waitForExit(5000);
    const auto match =
        QRegularExpression(QStringLiteral("Address: sip:%1@127\\.0\\.0\\.1:(\\d+)").arg(user))
            .match(fileText(dump));
    return match.hasMatch() ? quint16(match.captured(1).toUInt()) : 0;
}

} // namespace

class CallerInput : public ::testing::Test
{
protected:
    void SetUp() override { setUpLine(SipTransport::udp); }

    /// A central (Kamailio) and line 201 registered at it over `transport`.
    void setUpLine(SipTransport transport)
    {
        registrar = std::make_unique<KamailioRegistrar>(dir.path() + QStringLiteral("/k"));
        QDir().mkpath(dir.path() + QStringLiteral("/k"));
        if (transport == SipTransport::tcp)
            registrar->listenOnTcp();
        ASSERT_TRUE(registrar->start()) << registrar->log().toStdString();
        engine = std::make_unique<LinphoneSipEngine>(dir.path() + QStringLiteral("/data/linphone"),
                                                     dir.path() + QStringLiteral("/logs"));
        recorder = std::make_unique<EngineRecorder>(*engine);
        SipAccount::Fields line;
        line.id = QStringLiteral("l201");
        line.domain = QStringLiteral("127.0.0.1");
        line.port = registrar->port();
        line.transport = transport;
        line.username = QStringLiteral("201");
        const auto error = failureOf(
            engine->registerAccount(SipAccount(line), testPassword(QStringLiteral("201"))));
        ASSERT_FALSE(error) << error->toString().toStdString();
        enginePort = contactPortOf(dir.path() + QStringLiteral("/k"), QStringLiteral("201"));
        ASSERT_NE(enginePort, 0) << "no contact of 201 at the registrar";
        ASSERT_TRUE(socket.bind(QHostAddress::LocalHost, 0));
    }

    void TearDown() override
    {
        if (engine)
            awaitTask(engine->dispose());
    }

    /// Sends an INVITE to `port` and returns the first final answer's status line, or every
    /// line that came when none did within `waitMs`.
    QString finalAnswerTo(const QByteArray &message, quint16 port, int waitMs = 10000)
    {
        QStringList seen;
        socket.writeDatagram(message, QHostAddress::LocalHost, port);
        QString final;
        vtest::waitUntil(
            [&] {
                for (const QString &line : statusLinesOf(socket, callIdOf(message), seen)) {
                    if (line.startsWith(QStringLiteral("SIP/2.0 ")) &&
                        line.mid(8, 3).toInt() >= 200)
                        final = line;
                }
                return !final.isEmpty();
            },
            waitMs);
        return final.isEmpty() ? seen.join(QLatin1Char('|')) : final;
    }

    /// Waits for the engine to show an incoming call, hangs it up and returns it.
    std::optional<SipCall> takeIncomingCall(std::size_t callsBefore)
    {
        std::optional<SipCall> ringing;
        vtest::waitUntil(
            [&] {
                for (std::size_t i = callsBefore; i < recorder->calls.size(); ++i) {
                    if (recorder->calls[i].direction() == CallDirection::incoming)
                        ringing = recorder->calls[i];
                }
                return ringing.has_value();
            },
            10000);
        if (ringing)
            awaitTask(engine->hangup(ringing->id()));
        return ringing;
    }

    /// The line is still registered and a call through the registrar still rings on it.
    void expectTheLineGoesOn()
    {
        EXPECT_EQ(recorder->statesOf(QStringLiteral("l201")).last(),
                  memberName(RegistrationStatus::registered));
        EXPECT_TRUE(registrar->registeredUsers().contains(QStringLiteral("sip:201@127.0.0.1")) ||
                    registrar->registeredUsers().contains(QStringLiteral("201")))
            << QStringList(registrar->registeredUsers().values())
                   .join(QLatin1Char(' '))
                   .toStdString();
        SippPeer caller(dir.path(), QStringLiteral("caller%1").arg(++callers));
        const std::size_t before = recorder->calls.size();
        ASSERT_TRUE(caller.start(
            vtest::callerScenario(QStringLiteral("201"), registrar->port(), freeUdpPort()), 1, 30))
            << caller.log().toStdString();
        EXPECT_TRUE(takeIncomingCall(before).has_value()) << caller.log().toStdString();
        caller.waitForExit(15000);
    }

    QTemporaryDir dir;
    std::unique_ptr<KamailioRegistrar> registrar;
    std::unique_ptr<LinphoneSipEngine> engine;
    std::unique_ptr<EngineRecorder> recorder;
    quint16 enginePort = 0;
    QUdpSocket socket;
    int callers = 0;
};

TEST_F(CallerInput, LongDisplayNameRelayedByTheCentral_RefusedAndTheLineGoesOn)
{
    // GIVEN a line registered at the central
    // WHEN a caller's INVITE with a From display name of 60 000 characters comes through the
    // central
    InviteParts parts;
    parts.displayName = QByteArray(60000, 'a');
    const QString answer =
        finalAnswerTo(inviteOf(parts, registrar->port(), socket.localPort(), registrar->port()),
                      registrar->port());

    // THEN the engine answers it with an error the central relays back to the caller
    EXPECT_EQ(answer, QStringLiteral("SIP/2.0 400 Bad Request (address too long)"));
    EXPECT_GE(sipInputGuardCounts().answered, 1);
    // AND no call was shown, the line stays registered and the next call rings on it
    for (const SipCall &call : recorder->calls)
        EXPECT_NE(call.direction(), CallDirection::incoming);
    expectTheLineGoesOn();
}

TEST_F(CallerInput, ManyCallsAtOnce_EveryCallerReachesTheProgramAndEveryCallEnds)
{
    // GIVEN a line registered at the central
    // WHEN 40 callers call it at once through the central, more than the stack lets ring at
    // once, and each waits until it is refused
    constexpr int callers = 40;
    SippPeer flood(dir.path(), QStringLiteral("flood"));
    vtest::SippScenario scenario =
        vtest::callerScenario(QStringLiteral("201"), registrar->port(), freeUdpPort());
    scenario.file = QStringLiteral("caller_until_refused.xml");
    scenario.arguments << QStringLiteral("-r") << QStringLiteral("200");
    ASSERT_TRUE(flood.start(scenario, callers, 60)) << flood.log().toStdString();

    // THEN every one of them is reported as an incoming call of the line, ringing or (past the
    // stack's limit) already ended as missed, with the caller it came from
    QSet<QString> incoming;
    const bool all = vtest::waitUntil(
        [&] {
            for (const SipCall &call : recorder->calls) {
                if (call.direction() == CallDirection::incoming)
                    incoming.insert(call.id());
            }
            return incoming.size() >= callers;
        },
        20000);
    const qsizetype refusedAsBusy =
        flood.messages().count(QStringLiteral("SIP/2.0 486 Busy - too many calls"));
    EXPECT_TRUE(all) << incoming.size() << " of " << callers << " calls reported; the callers "
                     << "heard \"486 Busy - too many calls\" in " << refusedAsBusy << " messages";
    // AND once the ringing ones are declined, each call of the program has ended once, on the
    // line, not as a failure (the history keeps it as a missed call)
    for (const QString &id : incoming) {
        if (recorder->lastOf(id)->isLive())
            awaitTask(engine->hangup(id));
    }
    int exitCode = -1;
    EXPECT_TRUE(flood.waitForExit(30000, &exitCode)) << flood.log().toStdString();
    EXPECT_EQ(exitCode, 0) << flood.log().toStdString();
    int missedPastTheLimit = 0;
    for (const QString &id : incoming) {
        const SipCall last = *recorder->lastOf(id);
        EXPECT_EQ(last.state(), CallState::ended)
            << last.endReason().value_or(QString()).toStdString();
        EXPECT_EQ(last.accountId(), QStringLiteral("l201"));
        EXPECT_TRUE(last.remoteUri().startsWith(QStringLiteral("sip:caller@127.0.0.1")))
            << last.remoteUri().toStdString();
        EXPECT_EQ(last.remoteDisplayName(), QStringLiteral("Llamante"));
        EXPECT_FALSE(last.connectedAt());
        EXPECT_TRUE(last.endedAt());
        int finals = 0;
        for (const SipCall &snapshot : recorder->snapshotsOf(id))
            finals += isFinal(snapshot.state()) ? 1 : 0;
        EXPECT_EQ(finals, 1);
        if (last.endReason() == tooManyCallsReason)
            ++missedPastTheLimit;
    }
    EXPECT_GT(missedPastTheLimit, 0);
    EXPECT_TRUE(engine->activeCalls().isEmpty());
    expectTheLineGoesOn();
}

TEST_F(CallerInput, EachLimit_NearItPassesAndFarPastItIsRefused)
{
    struct Case
    {
        const char *name;
        InviteParts parts;
        /// The status the guard answers with, or 0 when the call reaches the engine.
        int refusedWith;
    };
    auto with = [](auto change) {
        InviteParts p;
        change(p);
        return p;
    };
    const std::vector<Case> cases = {
        {"display name of 700", with([](InviteParts &p) { p.displayName.fill('d', 700); }), 0},
        {"display name of 1015 (ended the process)",
         with([](InviteParts &p) { p.displayName.fill('d', 1015); }), 400},
        {"user part of 256", with([](InviteParts &p) { p.user.fill('u', 256); }), 0},
        {"user part of 60000", with([](InviteParts &p) { p.user.fill('u', 60000); }), 400},
        {"host of 253", with([](InviteParts &p) { p.host = QByteArray(249, 'h') + ".com"; }), 0},
        {"host of 4000", with([](InviteParts &p) { p.host = QByteArray(3996, 'h') + ".com"; }),
         400},
        {"request-URI user of 60000", with([](InviteParts &p) { p.targetUser.fill('t', 60000); }),
         414},
        {"subject of 8000", with([](InviteParts &p) { p.subject.fill('s', 8000); }), 0},
        {"subject of 16000", with([](InviteParts &p) { p.subject.fill('s', 16000); }), 400},
        {"Call-ID of 16000", with([](InviteParts &p) { p.callId.fill('c', 16000); }), 400},
        {"headers of 60000 in all", with([](InviteParts &p) {
             p.extraHeaders = 1;
             p.subject = QByteArray(8000, 's') + "\r\nX-More: " + QByteArray(8000, 'm') +
                         "\r\nX-Yet-More: " + QByteArray(8000, 'y') +
                         "\r\nX-Last: " + QByteArray(8000, 'l') +
                         "\r\nX-Final: " + QByteArray(8000, 'f');
         }),
         513},
        {"200 more headers", with([](InviteParts &p) { p.extraHeaders = 200; }), 0},
        {"3000 more headers", with([](InviteParts &p) { p.extraHeaders = 3000; }), 400},
        {"body of 40000",
         with([](InviteParts &p) { p.body = "v=0\r\ns=" + QByteArray(40000, 'b') + "\r\n"; }), 413},
        {"no end of headers", with([](InviteParts &p) { p.complete = false; }), 400},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // WHEN the INVITE comes straight to the engine's SIP socket
        const std::size_t before = recorder->calls.size();
        const QByteArray invite =
            inviteOf(c.parts, enginePort, socket.localPort(), registrar->port());
        if (c.refusedWith != 0) {
            // THEN one past a limit is answered with its status and shows no call
            const QString answer = finalAnswerTo(invite, enginePort);
            EXPECT_TRUE(answer.startsWith(QStringLiteral("SIP/2.0 %1").arg(c.refusedWith)))
                << answer.toStdString();
            for (std::size_t i = before; i < recorder->calls.size(); ++i)
                EXPECT_NE(recorder->calls[i].direction(), CallDirection::incoming);
        } else {
            // THEN one near it rings on the line, as the caller sent it
            socket.writeDatagram(invite, QHostAddress::LocalHost, enginePort);
            const auto call = takeIncomingCall(before);
            ASSERT_TRUE(call.has_value());
            if (c.parts.displayName.size() > 100) {
                EXPECT_EQ(call->remoteDisplayName().value_or(QString()).size(),
                          c.parts.displayName.size());
            }
            if (c.parts.user.size() > 100) {
                EXPECT_EQ(call->remoteUser().size(), c.parts.user.size());
            }
        }
    }
    // AND an ACK past a limit is dropped without an answer, and the line goes on
    InviteParts ack;
    ack.method = "ACK";
    ack.displayName.fill('a', 60000);
    EXPECT_EQ(finalAnswerTo(inviteOf(ack, enginePort, socket.localPort(), registrar->port()),
                            enginePort, 1000),
              QString());
    expectTheLineGoesOn();
}

namespace {

/// This process's TCP sockets in `state` (the kernel's code), as "local-remote" in the kernel's
/// hexadecimal.
QStringList ownTcpSockets(const QString &state)
{
    QSet<QString> ownInodes;
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : descriptors.entryList(QDir::Files | QDir::System)) {
        const QString target = QFile::symLinkTarget(descriptors.filePath(fd));
        const qsizetype open = target.indexOf(QStringLiteral("socket:["));
        if (open >= 0)
            ownInodes.insert(target.mid(open + 8).chopped(1));
    }
    QStringList connections;
    for (const QString &line : fileText(QStringLiteral("/proc/net/tcp")).split(QLatin1Char('\n'))) {
        const QStringList fields = line.simplified().split(QLatin1Char(' '));
        if (fields.size() >= 10 && fields.at(3) == state && ownInodes.contains(fields.at(9)))
            connections << fields.at(1) + QLatin1Char('-') + fields.at(2);
    }
    // The kernel writes the table in pieces while sockets come and go: an entry can come twice
    // in one reading.
    connections.removeDuplicates();
    connections.sort();
    return connections;
}

/// This process's established TCP connections (the engine's), as "local-remote" in the
/// kernel's hexadecimal.
QStringList ownTcpConnections()
{
    return ownTcpSockets(QStringLiteral("01"));
}

/// The port the engine listens on for TCP connections.
quint16 ownTcpListeningPort()
{
    const QStringList listening = ownTcpSockets(QStringLiteral("0A"));
    return listening.size() == 1 ? quint16(listening.first()
                                               .section(QLatin1Char(':'), 1, 1)
                                               .section(QLatin1Char('-'), 0, 0)
                                               .toUInt(nullptr, 16))
                                 : 0;
}

} // namespace

class CallerInputOnTcp : public CallerInput
{
protected:
    void SetUp() override { setUpLine(SipTransport::tcp); }

    /// What came on `stream` until a final answer about `callId` (its status line), or every
    /// status line that came when none did within `waitMs`.
    static QString finalAnswerOn(QTcpSocket &stream, const QByteArray &callId, QByteArray &read,
                                 int waitMs = 10000)
    {
        QString final;
        QStringList seen;
        vtest::waitUntil(
            [&] {
                read += stream.readAll();
                qsizetype start = 0;
                while ((start = read.indexOf("SIP/2.0 ", start)) >= 0) {
                    const qsizetype end = read.indexOf("\r\n\r\n", start);
                    if (end < 0)
                        break;
                    const QByteArray message = read.mid(start, end - start);
                    read.remove(0, end + 4);
                    start = 0;
                    if (!message.contains("\r\nCall-ID: " + callId + "\r\n"))
                        continue;
                    const QString line = QString::fromLatin1(message.left(message.indexOf('\r')));
                    seen << line;
                    if (line.mid(8, 3).toInt() >= 200)
                        final = line;
                }
                return !final.isEmpty();
            },
            waitMs);
        return final.isEmpty() ? seen.join(QLatin1Char('|')) : final;
    }
};

TEST_F(CallerInputOnTcp, LongDisplayNameRelayedOverTheLinesConnection_RefusedAndTheConnectionGoesOn)
{
    // GIVEN a line registered at the central over TCP, the engine's connections as they are
    const QStringList connections = ownTcpConnections();
    ASSERT_FALSE(connections.isEmpty());
    // WHEN a caller's INVITE with a From display name of 60 000 characters is relayed by the
    // central to the line over TCP
    InviteParts parts;
    parts.displayName = QByteArray(60000, 'a');
    const QString answer =
        finalAnswerTo(inviteOf(parts, registrar->port(), socket.localPort(), registrar->port()),
                      registrar->port());

    // THEN the engine answers it with an error the central relays back to the caller
    EXPECT_EQ(answer.toStdString(), "SIP/2.0 400 Bad Request (address too long)");
    for (const SipCall &call : recorder->calls)
        EXPECT_NE(call.direction(), CallDirection::incoming);
    // AND the connection that carried it is the one it was, not closed
    EXPECT_EQ(ownTcpConnections().join(QLatin1Char(' ')).toStdString(),
              connections.join(QLatin1Char(' ')).toStdString());
    // AND the line stays registered and the next call rings on it, on the same connection
    expectTheLineGoesOn();
    EXPECT_EQ(registrar->unregistersOf(QStringLiteral("201")), 0);
    EXPECT_EQ(ownTcpConnections().join(QLatin1Char(' ')).toStdString(),
              connections.join(QLatin1Char(' ')).toStdString());
}

TEST_F(CallerInputOnTcp, RefusedMessagesAreTakenOutOfTheStream_TheMessagesAroundThemGoOn)
{
    // GIVEN a connection to the engine's TCP port, as a central opens one
    const quint16 listening = ownTcpListeningPort();
    ASSERT_NE(listening, 0);
    QTcpSocket stream;
    stream.connectToHost(QHostAddress::LocalHost, listening);
    ASSERT_TRUE(stream.waitForConnected(5000));
    QByteArray read;
    auto viaTcp = [](QByteArray message) { return message.replace("SIP/2.0/UDP", "SIP/2.0/TCP"); };
    auto invite = [&](const InviteParts &p) {
        return viaTcp(inviteOf(p, listening, stream.localPort(), registrar->port()));
    };
    InviteParts longName;
    longName.displayName = QByteArray(20000, 'a');
    InviteParts hugeHeaders;
    hugeHeaders.subject = QByteArray(8000, 's') + "\r\nX-1: " + QByteArray(8000, '1') +
                          "\r\nX-2: " + QByteArray(8000, '2') +
                          "\r\nX-3: " + QByteArray(8000, '3') +
                          "\r\nX-4: " + QByteArray(8000, '4') + "\r\nX-5: " + QByteArray(8000, '5');
    InviteParts largeBody;
    largeBody.body = "v=0\r\ns=" + QByteArray(40000, 'b') + "\r\n";
    struct Case
    {
        const char *name;
        InviteParts refused;
        int status;
        /// How many bytes each write carries (0: all at once).
        int piece;
    };
    const std::vector<Case> cases = {
        {"a long display name, then a call, in one write", longName, 400, 0},
        {"a long display name, a byte at a time at first", longName, 400, 1},
        {"a header block past 32 kB, with its body", hugeHeaders, 513, 0},
        {"a body past 32 kB", largeBody, 413, 1400},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray refused = invite(c.refused);
        const QByteArray next = invite(InviteParts{});
        const QByteArray both = refused + next;
        const std::size_t before = recorder->calls.size();
        // WHEN a message past a limit and a sound one after it come on the stream
        if (c.piece == 0) {
            stream.write(both);
        } else {
            // (the first 600 bytes in pieces of one byte for a piece of 1)
            qsizetype at = 0;
            while (at < both.size()) {
                const qsizetype size = c.piece == 1 && at >= 600 ? 4096 : c.piece;
                stream.write(both.mid(at, size));
                stream.waitForBytesWritten(1000);
                at += size;
            }
        }
        // THEN the first is answered with its error on the connection
        EXPECT_TRUE(finalAnswerOn(stream, callIdOf(refused), read)
                        .startsWith(QStringLiteral("SIP/2.0 %1").arg(c.status)));
        // AND the one after it rings on the line, and the connection is still open
        EXPECT_TRUE(takeIncomingCall(before).has_value());
        EXPECT_EQ(stream.state(), QAbstractSocket::ConnectedState);
    }
    expectTheLineGoesOn();
}
