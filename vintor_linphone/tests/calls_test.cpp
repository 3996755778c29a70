#include <QUdpSocket>

#include <dlfcn.h>

#include "call_fixture.h"
#include "stack_pulse_streams.h"

using namespace vintor;

using Calls = TwoEngines;

TEST_F(Calls, Outgoing_AnsweredThenRemoteHangsUp_PassesEveryStateOnce)
{
    // WHEN A calls B
    const SipCall out = awaitTask(a->call(userB, QStringLiteral("a")));
    // THEN the call starts as an outgoing calling call of line a
    EXPECT_EQ(out.state(), CallState::calling);
    EXPECT_EQ(out.direction(), CallDirection::outgoing);
    EXPECT_EQ(out.accountId(), QStringLiteral("a"));
    EXPECT_TRUE(out.id().startsWith(QStringLiteral("lp-")));
    EXPECT_TRUE(out.id().endsWith(QStringLiteral("-1")));
    EXPECT_EQ(out.remoteUri(), QStringLiteral("sip:") + userB + QStringLiteral("@127.0.0.1"));
    // AND B sees it ringing on line b, from A
    const auto in = waitForCall(*seenB, CallDirection::incoming);
    ASSERT_TRUE(in);
    EXPECT_EQ(in->state(), CallState::incoming);
    EXPECT_EQ(in->accountId(), QStringLiteral("b"));
    EXPECT_EQ(in->remoteUser(), userA);
    ASSERT_TRUE(waitForState(*seenA, out.id(), CallState::remoteRinging));
    EXPECT_EQ(a->activeCalls().size(), 1);

    // WHEN B answers THEN both are connected with a connection time
    awaitTask(b->answer(in->id()));
    ASSERT_TRUE(waitForState(*seenA, out.id(), CallState::connected));
    ASSERT_TRUE(waitForState(*seenB, in->id(), CallState::connected));
    EXPECT_TRUE(seenA->lastOf(out.id())->connectedAt());
    // AND answering again is refused with the state's name
    const auto again = failureOf(b->answer(in->id()));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->message(), QStringLiteral("La llamada no está sonando (connected)"));

    // WHEN B hangs up THEN A's call ended from the other side and B's as hung up, once each
    vtest::runFor(300); // a talk time of 0.3 s
    awaitTask(b->hangup(in->id()));
    ASSERT_TRUE(waitForState(*seenA, out.id(), CallState::ended));
    ASSERT_TRUE(waitForState(*seenB, in->id(), CallState::ended));
    vtest::runFor(300); // no second end follows
    const auto endA = *seenA->lastOf(out.id());
    EXPECT_EQ(endA.endReason(), QStringLiteral("Colgó el otro lado"));
    EXPECT_EQ(seenB->lastOf(in->id())->endReason(), QStringLiteral("Colgada"));
    EXPECT_GE(*endA.talkTime(), std::chrono::milliseconds(250));
    EXPECT_EQ(finalEvents(*seenA, out.id()), 1);
    EXPECT_EQ(finalEvents(*seenB, in->id()), 1);
    QList<CallState> states;
    for (const auto &c : seenA->snapshotsOf(out.id()))
        states << c.state();
    EXPECT_EQ(states, (QList<CallState>{CallState::calling, CallState::remoteRinging,
                                        CallState::connected, CallState::ended}));
    EXPECT_TRUE(a->activeCalls().isEmpty());
    // AND operations on the ended call find no call
    const auto gone = failureOf(a->setMute(out.id(), true));
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->message(), QStringLiteral("No existe la llamada ") + out.id());
    // AND neither side's log holds a word of video: the calls never asked for it
    for (const char *side : {"a", "b"}) {
        const QString log = fileText(dir.path() + QStringLiteral("/") + QString::fromUtf8(side) +
                                     QStringLiteral("/logs/linphone.log"));
        EXPECT_FALSE(log.isEmpty()) << side;
        EXPECT_FALSE(log.contains(QStringLiteral("video policy is to start the call with video")))
            << side;
    }
}

TEST_F(Calls, Ended_TheSoundStreamsAreLetGoOfUnderTheSoundServersLock)
{
    // GIVEN a connected call, each side recording and playing through PulseAudio
    const PulseStreamReleases before = pulseStreamReleases();
    const auto [out, in] = connectAtoB();
    ASSERT_FALSE(out.isEmpty());
    // WHEN A hangs up
    awaitTask(a->hangup(out));
    ASSERT_TRUE(waitForState(*seenA, out, CallState::ended));
    ASSERT_TRUE(waitForState(*seenB, in, CallState::ended));
    // THEN both sides' streams were let go of holding the lock of the loop that serves them
    // (without it the loop's thread and the release corrupt libpulse's queue to the server)
    EXPECT_TRUE(
        vtest::waitUntil([&] { return pulseStreamReleases().locked - before.locked >= 4; }, 5000))
        << pulseStreamReleases().locked - before.locked << " let go of under the lock";
    EXPECT_EQ(pulseStreamReleases().unlocked, before.unlocked);
}

TEST_F(Calls, Connected_NoAudioFromThePeer_EndsFailedWithTheReason)
{
    // GIVEN a core that drops a call after 2 s without audio, and a peer that answers and then
    // sends no RTP
    a->runOnCoreThread([](void *core) {
        using SetTimeout = void (*)(void *, int);
        const auto setTimeout =
            reinterpret_cast<SetTimeout>(::dlsym(RTLD_DEFAULT, "linphone_core_set_nortp_timeout"));
        setTimeout(core, 2);
    });
    SippPeer peer(dir.path(), QStringLiteral("silent"));
    ASSERT_TRUE(peer.start(uasScenario(200), 1, 60));
    // WHEN A calls it and it answers
    const SipCall out = awaitTask(a->call(peer.uri(QStringLiteral("x")), QStringLiteral("a")));
    ASSERT_TRUE(waitForState(*seenA, out.id(), CallState::connected));
    // THEN the engine ends the call once the silence lasts, as failed, with that reason, once
    ASSERT_TRUE(vtest::waitUntil([&] { return isFinal(seenA->lastOf(out.id())->state()); }, 20000));
    vtest::runFor(300); // no second end follows
    const SipCall ended = *seenA->lastOf(out.id());
    EXPECT_EQ(ended.state(), CallState::failed);
    EXPECT_EQ(ended.endReason().value_or(QString()).toStdString(),
              "Cortada tras 2 s sin audio del otro lado");
    EXPECT_TRUE(ended.connectedAt());
    EXPECT_EQ(finalEvents(*seenA, out.id()), 1);
    // AND the peer was told: it got the BYE and ended its call
    int exitCode = -1;
    EXPECT_TRUE(peer.waitForExit(10000, &exitCode)) << peer.log().toStdString();
    EXPECT_EQ(exitCode, 0) << peer.log().toStdString();
}

TEST_F(Calls, Call_BadArguments_Refused)
{
    const std::tuple<const char *, const char *, QString> cases[] = {
        {"100", "other", QStringLiteral("La cuenta no está registrada")},
        {"   ", "a", QStringLiteral("Número vacío")},
        {"100;transport=tcp", "a",
         QStringLiteral("Dirección SIP inválida: sip:100;transport=tcp@127.0.0.1")},
        {"sip:100@pbx?Subject=x", "a",
         QStringLiteral("Dirección SIP inválida: sip:100@pbx?Subject=x")},
    };
    for (const auto &[target, line, message] : cases) {
        const auto error = failureOf(a->call(QString::fromUtf8(target), QString::fromUtf8(line)));
        ASSERT_TRUE(error) << target;
        EXPECT_EQ(error->message(), message);
    }
    EXPECT_TRUE(a->activeCalls().isEmpty());
}

TEST_F(Calls, Outgoing_PeerRefuses_FailsWithTheStatus)
{
    for (int code : {486, 603}) {
        // GIVEN a peer that refuses with the code
        SippPeer peer(dir.path(), QString::number(code));
        ASSERT_TRUE(peer.start(uasScenario(code)));
        // WHEN A calls it
        const SipCall out = awaitTask(a->call(peer.uri(QStringLiteral("x")), QStringLiteral("a")));
        // THEN the call fails with the code and phrase as its reason, in one final event
        ASSERT_TRUE(waitForState(*seenA, out.id(), CallState::failed)) << code;
        vtest::runFor(200); // no second end follows
        EXPECT_EQ(seenA->lastOf(out.id())->endReason(), QStringLiteral("%1 Refused").arg(code));
        EXPECT_FALSE(seenA->lastOf(out.id())->connectedAt());
        EXPECT_EQ(finalEvents(*seenA, out.id()), 1);
    }
}

TEST_F(Calls, Outgoing_NeverAnswered_HungUpLocally)
{
    // GIVEN a peer that rings and never answers
    SippPeer peer(dir.path(), QStringLiteral("ring"));
    ASSERT_TRUE(peer.start(ringingScenario()));
    const SipCall out = awaitTask(a->call(peer.uri(QStringLiteral("x")), QStringLiteral("a")));
    ASSERT_TRUE(waitForState(*seenA, out.id(), CallState::remoteRinging));
    // WHEN hold is asked of the never-connected call THEN it is refused
    for (bool hold : {true, false}) {
        const auto error = failureOf(a->setHold(out.id(), hold));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message(),
                  QStringLiteral("Solo se puede poner en espera una llamada atendida"));
    }
    // WHEN A hangs up THEN the call ends as hung up, once
    awaitTask(a->hangup(out.id()));
    ASSERT_TRUE(waitForState(*seenA, out.id(), CallState::ended));
    vtest::runFor(200); // no second end follows
    EXPECT_EQ(seenA->lastOf(out.id())->endReason(), QStringLiteral("Colgada"));
    EXPECT_EQ(finalEvents(*seenA, out.id()), 1);
}

TEST_F(Calls, Incoming_Declined_EndsWith603OnBothSides)
{
    const SipCall out = awaitTask(a->call(userB, QStringLiteral("a")));
    const auto in = waitForCall(*seenB, CallDirection::incoming);
    ASSERT_TRUE(in);
    // WHEN B declines the ringing call
    awaitTask(b->hangup(in->id()));
    // THEN B's call ended as declined and A's failed with the decline
    ASSERT_TRUE(waitForState(*seenB, in->id(), CallState::ended));
    EXPECT_EQ(seenB->lastOf(in->id())->endReason(), QStringLiteral("603 Decline"));
    ASSERT_TRUE(vtest::waitUntil([&] { return !seenA->lastOf(out.id())->isLive(); }, 5000));
    EXPECT_EQ(seenA->lastOf(out.id())->state(), CallState::failed);
    EXPECT_TRUE(seenA->lastOf(out.id())->endReason()->startsWith(QStringLiteral("603")));
    vtest::runFor(200); // no second end follows
    EXPECT_EQ(finalEvents(*seenB, in->id()), 1);
}

TEST_F(Calls, Incoming_AbandonedByCaller_EndsCancelled)
{
    const SipCall out = awaitTask(a->call(userB, QStringLiteral("a")));
    const auto in = waitForCall(*seenB, CallDirection::incoming);
    ASSERT_TRUE(in);
    ASSERT_TRUE(waitForState(*seenA, out.id(), CallState::remoteRinging));
    // WHEN the caller hangs up before the answer
    awaitTask(a->hangup(out.id()));
    // THEN the callee's call ends, not connected, without a local reason
    ASSERT_TRUE(vtest::waitUntil([&] { return !seenB->lastOf(in->id())->isLive(); }, 5000));
    const auto end = *seenB->lastOf(in->id());
    EXPECT_FALSE(end.connectedAt());
    EXPECT_EQ(end.state(), CallState::ended) << end.endReason()->toStdString();
    EXPECT_EQ(end.endReason(), QStringLiteral("Cancelada"));
    EXPECT_EQ(seenA->lastOf(out.id())->endReason(), QStringLiteral("Colgada"));
}

TEST_F(Calls, HoldMuteAndDtmf_OnAConnectedCall)
{
    const auto [out, in] = connectAtoB();
    ASSERT_FALSE(out.isEmpty());
    // WHEN A holds the call THEN A sees held and B stays connected (held by the remote)
    awaitTask(a->setHold(out, true));
    ASSERT_TRUE(waitForState(*seenA, out, CallState::held));
    vtest::runFor(300); // B's call does not change meanwhile
    EXPECT_EQ(seenB->lastOf(in)->state(), CallState::connected);
    const auto heldEvents = seenA->snapshotsOf(out).size();
    // AND holding again does nothing
    awaitTask(a->setHold(out, true));
    vtest::runFor(200); // no event follows
    EXPECT_EQ(seenA->snapshotsOf(out).size(), heldEvents);
    // WHEN resumed THEN it is connected again, with its first connection time kept
    const auto firstConnected = seenA->lastOf(out)->connectedAt();
    awaitTask(a->setHold(out, false));
    ASSERT_TRUE(waitForState(*seenA, out, CallState::connected));
    EXPECT_EQ(seenA->lastOf(out)->connectedAt(), firstConnected);

    // WHEN muted twice and unmuted THEN two events carry the change
    const auto before = seenA->snapshotsOf(out).size();
    awaitTask(a->setMute(out, true));
    awaitTask(a->setMute(out, true));
    awaitTask(a->setMute(out, false));
    // (the events come in order: a second "muted" one would come before the unmuted one)
    vtest::waitUntil(
        [&] {
            const auto last = seenA->lastOf(out);
            return seenA->snapshotsOf(out).size() >= before + 2 && last && !last->muted();
        },
        5000);
    const auto after = seenA->snapshotsOf(out);
    ASSERT_EQ(after.size(), before + 2);
    EXPECT_TRUE(after[before].muted());
    EXPECT_FALSE(after[before + 1].muted());
}

namespace {

/// A far end's media socket, read as the packets come in, as a phone reads it: left unread, its
/// buffer holds about 5 s of RTP, and on a loaded machine a test's sends can take longer. Keeps
/// each RFC 2833 event once (its packets share one time stamp).
class TelephoneEventsHeard
{
public:
    TelephoneEventsHeard()
    {
        _bound = _socket.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0);
        QObject::connect(&_socket, &QUdpSocket::readyRead, [this] { _read(); });
    }
    [[nodiscard]] bool bound() const { return _bound; }
    [[nodiscard]] quint16 port() const { return _socket.localPort(); }
    /// The events heard once `count` have come, or within the bound.
    QList<int> waitFor(qsizetype count)
    {
        vtest::waitUntil(
            [&] {
                _read();
                return _events.size() >= count;
            },
            8000);
        return _events;
    }

private:
    void _read()
    {
        while (_socket.hasPendingDatagrams()) {
            QByteArray packet(int(_socket.pendingDatagramSize()), 0);
            _socket.readDatagram(packet.data(), packet.size());
            // A telephone-event payload is 4 bytes after the 12-byte header.
            if (packet.size() != 16 || (quint8(packet[1]) & 0x7f) == 0)
                continue;
            const quint32 stamp = (quint8(packet[4]) << 24) | (quint8(packet[5]) << 16) |
                                  (quint8(packet[6]) << 8) | quint8(packet[7]);
            if (!_stamps.contains(stamp)) {
                _stamps << stamp;
                _events << quint8(packet[12]);
            }
        }
    }

    QUdpSocket _socket;
    bool _bound = false;
    QList<int> _events;
    QList<quint32> _stamps;
};

} // namespace

TEST_F(Calls, Dtmf_SentUpperCasedAsRtpEvents)
{
    // GIVEN a peer whose media goes to a socket of the test, offering telephone-event
    TelephoneEventsHeard heard;
    ASSERT_TRUE(heard.bound());
    SippPeer peer(dir.path(), QStringLiteral("dtmf"));
    ASSERT_TRUE(peer.start(answerWithTonesScenario(heard.port())));
    const SipCall out = awaitTask(a->call(peer.uri(QStringLiteral("d")), QStringLiteral("a")));
    ASSERT_TRUE(waitForState(*seenA, out.id(), CallState::connected));

    // WHEN digits are sent in lower case, more as soon as each send has ended, and invalid ones
    EXPECT_FALSE(failureOf(a->sendDtmf(out.id(), QStringLiteral("12#a"))));
    for (const char *next : {"3", "4"})
        EXPECT_FALSE(failureOf(a->sendDtmf(out.id(), QString::fromUtf8(next))))
            << "a send ends once its digits left";
    const auto bad = failureOf(a->sendDtmf(out.id(), QStringLiteral("1 2")));
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->message(), QStringLiteral("DTMF inválido: 1 2"));
    // AND a send while another is under way is refused, as liblinphone refuses it
    auto first = a->sendDtmf(out.id(), QStringLiteral("5"));
    const auto overlapping = failureOf(a->sendDtmf(out.id(), QStringLiteral("6")));
    ASSERT_TRUE(overlapping);
    EXPECT_EQ(overlapping->message(),
              QStringLiteral("No se pudo mandar el DTMF (¿hay otro envío en curso?)"));
    EXPECT_FALSE(failureOf(std::move(first)));

    // THEN the peer receives the events 1, 2, #, A, 3, 4 and 5 as RFC 2833 packets, in order
    EXPECT_EQ(heard.waitFor(7), (QList<int>{1, 2, 11, 12, 3, 4, 5})); // '#' is 11, 'A' 12
}

TEST_F(Calls, TwoCoresInOneProcess_TheQuietOneSteps_TheOneInACallKeepsItsPace)
{
    // GIVEN A in a call, and B, in the same process, with its line registered and nothing
    // under way: the two take turns on liblinphone, and B steps once a second
    TelephoneEventsHeard heard;
    ASSERT_TRUE(heard.bound());
    SippPeer peer(dir.path(), QStringLiteral("pace"));
    ASSERT_TRUE(peer.start(answerWithTonesScenario(heard.port())));
    const SipCall out = awaitTask(a->call(peer.uri(QStringLiteral("p")), QStringLiteral("a")));
    ASSERT_TRUE(waitForState(*seenA, out.id(), CallState::connected));
    // WHEN B has taken a few of its steps while A's call goes on
    const quint64 stepsOfB = b->coreSteps();
    ASSERT_TRUE(vtest::waitUntil([&] { return b->coreSteps() >= stepsOfB + 3; }, 10000));
    // THEN A still gets its turns at once: each sequence of digits leaves at its pace, so that
    // the next, sent when it has ended, is not refused
    for (const char *digits : {"12", "34", "56"})
        EXPECT_FALSE(failureOf(a->sendDtmf(out.id(), QString::fromUtf8(digits)))) << digits;
    EXPECT_EQ(heard.waitFor(6), (QList<int>{1, 2, 3, 4, 5, 6}));
}

TEST_F(Calls, BlindTransfer_EndsWithTheTarget)
{
    const auto [out, in] = connectAtoB();
    ASSERT_FALSE(out.isEmpty());
    SippPeer peer(dir.path(), QStringLiteral("target"));
    ASSERT_TRUE(peer.start(uasScenario(200)));
    const QString target = peer.uri(QStringLiteral("c"));
    // WHEN A transfers B to the target
    awaitTask(a->blindTransfer(out, target));
    // THEN A's call ends as transferred, and B calls the target
    ASSERT_TRUE(waitForState(*seenA, out, CallState::ended, 8000));
    EXPECT_EQ(seenA->lastOf(out)->endReason(), QStringLiteral("Transferida a ") + target);
    EXPECT_TRUE(vtest::waitUntil(
        [&] {
            for (const auto &c : seenB->calls) {
                if (c.direction() == CallDirection::outgoing && c.state() == CallState::connected)
                    return true;
            }
            return false;
        },
        8000))
        << [&] {
               std::string seen;
               for (const auto &c : seenB->calls)
                   seen += c.toString().toStdString() + "\n";
               return seen;
           }();
}

TEST_F(Calls, TwoLines_TwoSimultaneousCalls_StayConnected)
{
    // GIVEN A with a second line
    const QString userA2 = userA + QStringLiteral("x");
    registerLine(*a, QStringLiteral("a2"), userA2);
    // WHEN B calls both of A's lines and A answers both
    const SipCall first = awaitTask(b->call(userA, QStringLiteral("b")));
    const SipCall second = awaitTask(b->call(userA2, QStringLiteral("b")));
    ASSERT_TRUE(vtest::waitUntil([&] { return a->activeCalls().size() == 2; }, 5000));
    const auto calls = a->activeCalls();
    QStringList lines{calls[0].accountId(), calls[1].accountId()};
    lines.sort();
    EXPECT_EQ(lines, (QStringList{QStringLiteral("a"), QStringLiteral("a2")}));
    awaitTask(a->answer(calls[0].id()));
    ASSERT_TRUE(waitForState(*seenA, calls[0].id(), CallState::connected));
    awaitTask(a->answer(calls[1].id()));
    ASSERT_TRUE(waitForState(*seenA, calls[1].id(), CallState::connected));
    // THEN answering the second does not put the first on hold (shared media resources)
    vtest::runFor(800); // no state changes meanwhile
    EXPECT_EQ(seenA->lastOf(calls[0].id())->state(), CallState::connected);
    EXPECT_EQ(seenA->lastOf(calls[1].id())->state(), CallState::connected);
    EXPECT_EQ(seenB->lastOf(first.id())->state(), CallState::connected);
    EXPECT_EQ(seenB->lastOf(second.id())->state(), CallState::connected);
}

TEST_F(Calls, AutoAnswerLines_TheEngineAnswersAtOnce_OneAtATimeAndOtherLinesRing)
{
    // GIVEN A's line "a" answering by itself, one call at a time, and a line "a2" that does not
    const QString userA2 = userA + QStringLiteral("x");
    registerLine(*a, QStringLiteral("a2"), userA2);
    awaitTask(a->setAutoAnswerLines({{QStringLiteral("a")}, true}));
    // WHEN B calls line "a"
    const SipCall first = awaitTask(b->call(userA, QStringLiteral("b")));
    // THEN A's engine answers it without being asked: reported ringing, then connected, on
    // both sides, with no 180 before the 200 (B never saw it ringing far away)
    const auto in = waitForCall(*seenA, CallDirection::incoming);
    ASSERT_TRUE(in);
    ASSERT_TRUE(waitForState(*seenA, in->id(), CallState::connected));
    ASSERT_TRUE(waitForState(*seenB, first.id(), CallState::connected));
    EXPECT_EQ(seenA->snapshotsOf(in->id()).front().state(), CallState::incoming);
    for (const SipCall &snapshot : seenB->snapshotsOf(first.id()))
        EXPECT_NE(snapshot.state(), CallState::remoteRinging);
    // AND the answer the window still gives for it succeeds and changes nothing
    EXPECT_FALSE(failureOf(a->answer(in->id())));
    EXPECT_EQ(seenA->lastOf(in->id())->state(), CallState::connected);

    // WHEN B calls line "a" again and line "a2" while that call is connected
    const SipCall second = awaitTask(b->call(userA, QStringLiteral("b")));
    const SipCall third = awaitTask(b->call(userA2, QStringLiteral("b")));
    // THEN both ring at A: one call at a time holds "a" back, "a2" waits for an answer
    ASSERT_TRUE(waitForState(*seenB, second.id(), CallState::remoteRinging));
    ASSERT_TRUE(waitForState(*seenB, third.id(), CallState::remoteRinging));
    ASSERT_TRUE(vtest::waitUntil([&] { return a->activeCalls().size() == 3; }, 5000));
    int ringing = 0;
    for (const SipCall &call : a->activeCalls())
        ringing += call.state() == CallState::incoming ? 1 : 0;
    EXPECT_EQ(ringing, 2);
    // AND a line taken off the list rings again once the first call is over
    awaitTask(a->setAutoAnswerLines({}));
    awaitTask(b->hangup(second.id()));
    awaitTask(b->hangup(third.id()));
    awaitTask(b->hangup(first.id()));
    ASSERT_TRUE(vtest::waitUntil([&] { return a->activeCalls().isEmpty(); }, 5000));
    const SipCall fourth = awaitTask(b->call(userA, QStringLiteral("b")));
    ASSERT_TRUE(waitForState(*seenB, fourth.id(), CallState::remoteRinging));
    ASSERT_TRUE(vtest::waitUntil([&] { return a->activeCalls().size() == 1; }, 5000));
    EXPECT_EQ(a->activeCalls().front().state(), CallState::incoming);
}

TEST_F(Calls, Unregister_ConnectedCall_EndsWithTheUnregistration)
{
    const auto [out, in] = connectAtoB();
    ASSERT_FALSE(out.isEmpty());
    awaitTask(a->unregister(QStringLiteral("a")));
    ASSERT_TRUE(waitForState(*seenA, out, CallState::ended));
    EXPECT_EQ(seenA->lastOf(out)->endReason(), QStringLiteral("Cuenta desregistrada"));
    ASSERT_TRUE(waitForState(*seenB, in, CallState::ended));
    EXPECT_EQ(seenB->lastOf(in)->endReason(), QStringLiteral("Colgó el otro lado"));
}

TEST_F(Calls, FeatureCodesWithHash_Dial)
{
    // GIVEN a sipp answerer for three calls
    SippPeer peer(dir.path(), QStringLiteral("codes"));
    ASSERT_TRUE(peer.start(uasScenario(200), 3, 60));
    for (const char *code : {"*21#", "*72*1001#", "#31#"}) {
        // WHEN a feature code holding "#" is dialled THEN the call is placed and answered
        const auto placed =
            failureOf(a->call(peer.uri(QString::fromUtf8(code)), QStringLiteral("a")));
        ASSERT_FALSE(placed) << code << ": " << placed->toString().toStdString();
        ASSERT_TRUE(vtest::waitUntil([&] { return a->activeCalls().size() == 1; }, 3000)) << code;
        const QString id = a->activeCalls().first().id();
        EXPECT_TRUE(waitForState(*seenA, id, CallState::connected)) << code;
        awaitTask(a->hangup(id));
        EXPECT_TRUE(vtest::waitUntil([&] { return a->activeCalls().isEmpty(); }, 3000));
    }
    // AND the request lines carried "#" escaped
    const QString log = fileText(dir.path() + QStringLiteral("/a/logs/linphone.log"));
    for (const char *escaped :
         {"INVITE sip:*21%23@", "INVITE sip:*72*1001%23@", "INVITE sip:%2331%23@"})
        EXPECT_TRUE(log.contains(QString::fromUtf8(escaped))) << escaped;
}

TEST_F(Calls, Ipv6Target_RefusedWhileIpv6IsOff)
{
    for (const char *target : {"sip:100@[::1]", "100@[::1]:5060", "sip:[2001:db8::1]"}) {
        const auto error = failureOf(a->call(QString::fromUtf8(target), QStringLiteral("a")));
        ASSERT_TRUE(error) << target;
        EXPECT_TRUE(error->message().startsWith(
            QStringLiteral("Las direcciones IPv6 no se pueden usar (IPv6 está apagado): [")))
            << error->message().toStdString();
    }
    EXPECT_TRUE(a->activeCalls().isEmpty());
}

TEST_F(Calls, DisposeDuringARingingCall_EndsItOnceOnBothSides)
{
    // GIVEN A's call ringing at B
    const SipCall out = awaitTask(a->call(userB, QStringLiteral("a")));
    const auto in = waitForCall(*seenB, CallDirection::incoming);
    ASSERT_TRUE(in);
    ASSERT_TRUE(waitForState(*seenA, out.id(), CallState::remoteRinging));
    // WHEN B's engine is disposed while it rings
    QElapsedTimer clock;
    clock.start();
    awaitTask(b->dispose());
    EXPECT_LT(clock.elapsed(), 5000);
    // THEN B's call has ended once and its streams are closed, and A's call ends too
    EXPECT_EQ(finalEvents(*seenB, in->id()), 1);
    EXPECT_TRUE(seenB->callsClosed);
    EXPECT_TRUE(seenB->registrationsClosed);
    EXPECT_TRUE(b->activeCalls().isEmpty());
    EXPECT_TRUE(vtest::waitUntil([&] { return !seenA->lastOf(out.id())->isLive(); }, 5000));
    EXPECT_EQ(finalEvents(*seenA, out.id()), 1);
}

TEST_F(Calls, EndedCalls_LeaveNothingInTheCore_TheProgramKeepsItsOwnHistory)
{
    // liblinphone's own list of past calls, on each side.
    const auto pastCalls = [](LinphoneSipEngine &engine) {
        int size = -1;
        engine.runOnCoreThread([&size](void *core) {
            using HistorySize = int (*)(void *);
            const auto historySize = reinterpret_cast<HistorySize>(
                ::dlsym(RTLD_DEFAULT, "linphone_core_get_call_history_size"));
            size = historySize ? historySize(core) : -2;
        });
        return size;
    };
    // WHEN A calls B three times, hung up by one side and the other, and each call is gone
    QSet<QString> answered;
    for (int i = 0; i < 3; ++i) {
        const QString out = awaitTask(a->call(userB, QStringLiteral("a"))).id();
        QString in;
        ASSERT_TRUE(vtest::waitUntil(
            [&] {
                for (const SipCall &c : seenB->calls)
                    if (c.direction() == CallDirection::incoming && !answered.contains(c.id()))
                        in = c.id();
                return !in.isEmpty();
            },
            5000));
        answered.insert(in);
        awaitTask(b->answer(in));
        ASSERT_TRUE(waitForState(*seenA, out, CallState::connected));
        if (i % 2 == 0)
            awaitTask(a->hangup(out));
        else
            awaitTask(b->hangup(in));
        ASSERT_TRUE(waitForState(*seenA, out, CallState::ended));
        ASSERT_TRUE(waitForState(*seenB, in, CallState::ended));
        ASSERT_TRUE(vtest::waitUntil(
            [&] { return a->activeCalls().isEmpty() && b->activeCalls().isEmpty(); }, 5000));
    }
    // THEN neither core keeps a record of them, which would grow all day with every call (the
    // record goes when liblinphone releases the call, a step after the call has ended)
    EXPECT_TRUE(vtest::waitUntil([&] { return pastCalls(*a) == 0 && pastCalls(*b) == 0; }, 5000))
        << "past calls: " << pastCalls(*a) << " and " << pastCalls(*b);
}
