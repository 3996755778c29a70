// A call is answered, held and resumed as the line it rang on: with two lines on one central and
// a third on a second central at the same address, sipp callers ring each line through its
// registrar; the engine's answer carries that line's contact and user in its 200, and the
// caller's ACK and BYE reach it. liblinphone 5.1 would give every one of these calls the
// account of the first line (it chooses by the To's domain alone).
#include "engine_test_support.h"
#include "stack_account_lookup.h"

#include <QRegularExpression>

using namespace vintor;

namespace {

/// The SIP messages of sipp's trace, each without the trace's own lines around it.
QStringList tracedMessages(const QString &trace)
{
    QStringList messages;
    for (const QString &block :
         trace.split(QRegularExpression(QStringLiteral("\\n-{20,}[^\\n]*\\n")))) {
        const qsizetype start =
            block.indexOf(QRegularExpression(QStringLiteral("^(SIP/2\\.0 |"
                                                            "[A-Z]+ sip:)"),
                                             QRegularExpression::MultilineOption));
        if (start >= 0)
            messages << block.mid(start);
    }
    return messages;
}

/// The traced messages whose first line starts with `start` and that hold `also`.
QStringList messagesStarting(const QStringList &messages, const QString &start, const QString &also)
{
    QStringList found;
    for (const QString &message : messages) {
        if (message.startsWith(start) && message.contains(also))
            found << message;
    }
    return found;
}

/// The first of them, or nothing.
QString messageStarting(const QStringList &messages, const QString &start, const QString &also)
{
    const QStringList found = messagesStarting(messages, start, also);
    return found.isEmpty() ? QString() : found.front();
}

/// A header of a message (its long or its compact name), as it reads.
QString headerOf(const QString &message, const QString &name, const QString &compact)
{
    const auto match = QRegularExpression(QStringLiteral("^(?:%1|%2): *(.*)$").arg(name, compact),
                                          QRegularExpression::MultilineOption |
                                              QRegularExpression::CaseInsensitiveOption)
                           .match(message);
    return match.hasMatch() ? match.captured(1).trimmed() : QString();
}

QString contactOf(const QString &message)
{
    return headerOf(message, QStringLiteral("Contact"), QStringLiteral("m"));
}

/// The port of the contact `user` registered at a Kamailio registrar (from its log).
quint16 registeredContactPort(const KamailioRegistrar &registrar, const QString &user)
{
    const auto match = QRegularExpression(QStringLiteral("accepted-register %1 .*contact=<sip:%1@"
                                                         "127\\.0\\.0\\.1:(\\d+)")
                                              .arg(user))
                           .match(registrar.log());
    return match.hasMatch() ? quint16(match.captured(1).toUInt()) : 0;
}

struct Line
{
    QString id;
    QString user;
    /// Which of the test's registrars it registers with.
    int registrar;
};

/// What a message sent as `line` must say of it, as failures of the test.
void expectSentAs(const QString &message, const Line &line, const Line &notLine)
{
    const QString contact = contactOf(message);
    EXPECT_TRUE(contact.startsWith(QStringLiteral("<sip:") + line.user + QStringLiteral("@")))
        << message.toStdString();
    EXPECT_TRUE(
        contact.contains(QStringLiteral("bline=") + LinphoneSipEngine::lineParamValue(line.id)))
        << message.toStdString();
    EXPECT_FALSE(
        message.contains(QStringLiteral("bline=") + LinphoneSipEngine::lineParamValue(notLine.id)))
        << message.toStdString();
}

/// What a request to `line`'s contact must say of it.
void expectSentTo(const QString &request, const Line &line)
{
    const QString target = request.section(QLatin1Char(' '), 1, 1);
    EXPECT_TRUE(target.startsWith(QStringLiteral("sip:") + line.user + QStringLiteral("@")))
        << request.toStdString();
    EXPECT_TRUE(
        target.contains(QStringLiteral("bline=") + LinphoneSipEngine::lineParamValue(line.id)))
        << request.toStdString();
}

bool hasOriginUser(const QString &message, const QString &user)
{
    return message.contains(QStringLiteral("\no=") + user + QStringLiteral(" "));
}

} // namespace

/// Two registrars on 127.0.0.1 (two centrals at one address) and one engine with lines 201 and
/// 202 on the first and 203 on the second, all registered; 201 is the engine's default line.
class IncomingIdentity : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (int i = 0; i < 2; ++i) {
            const QString folder = dir.path() + QStringLiteral("/k%1").arg(i);
            QDir().mkpath(folder);
            registrars.push_back(std::make_unique<KamailioRegistrar>(folder));
            ASSERT_TRUE(registrars.back()->start()) << registrars.back()->log().toStdString();
        }
        engine = std::make_unique<LinphoneSipEngine>(dir.path() + QStringLiteral("/data/linphone"),
                                                     dir.path() + QStringLiteral("/logs"));
        recorder = std::make_unique<EngineRecorder>(*engine);
        for (const Line &line : {l201, l202, l203}) {
            const auto error = failureOf(engine->registerAccount(
                testAccount(line.id, line.user, registrars[line.registrar]->port()),
                testPassword(line.user)));
            ASSERT_FALSE(error) << error->toString().toStdString();
        }
    }

    void TearDown() override
    {
        if (engine)
            awaitTask(engine->dispose());
    }

    /// The incoming call that rings after `from`, waited for.
    std::optional<SipCall> ringingCall(std::size_t from, const SippPeer &caller)
    {
        std::optional<SipCall> ringing;
        EXPECT_TRUE(vtest::waitUntil(
            [&] {
                for (std::size_t i = from; i < recorder->calls.size(); ++i) {
                    if (recorder->calls[i].direction() == CallDirection::incoming)
                        ringing = recorder->calls[i];
                }
                return ringing.has_value();
            },
            15000))
            << caller.log().toStdString();
        return ringing;
    }

    bool waitForState(const QString &callId, CallState state)
    {
        return vtest::waitUntil(
            [&] {
                for (const SipCall &call : recorder->snapshotsOf(callId)) {
                    if (call.state() == state)
                        return true;
                }
                return false;
            },
            15000);
    }

    const Line l201{QStringLiteral("l201"), QStringLiteral("201"), 0};
    const Line l202{QStringLiteral("l202"), QStringLiteral("202"), 0};
    const Line l203{QStringLiteral("l203"), QStringLiteral("203"), 1};
    QTemporaryDir dir;
    std::vector<std::unique_ptr<KamailioRegistrar>> registrars;
    std::unique_ptr<LinphoneSipEngine> engine;
    std::unique_ptr<EngineRecorder> recorder;
};

TEST_F(IncomingIdentity, CallToTheSecondLine_AnsweredWithItsContactAndUser)
{
    // The engine's own SIP port, from its first line's registration: a caller that rings a user
    // no line has calls it there, around the registrar (which knows no such user).
    const quint16 enginePort = registeredContactPort(*registrars[0], l201.user);
    ASSERT_NE(enginePort, 0) << registrars[0]->log().toStdString();
    const struct
    {
        const char *name;
        /// The user the caller rings.
        QString called;
        /// Where its INVITE goes: a registrar's port, or the engine's.
        quint16 through;
        /// The line that answers, and one whose contact the answer must not carry.
        Line answering;
        Line other;
    } cases[] = {
        {"the second line of a central", l202.user, registrars[0]->port(), l202, l201},
        {"a line on a second central at the same address", l203.user, registrars[1]->port(), l203,
         l201},
        {"the first line, the default one", l201.user, registrars[0]->port(), l201, l202},
        // No line has that user: the library's own choice, the default line, answers.
        {"an unknown user of the domain", QStringLiteral("299"), enginePort, l201, l202},
    };
    int caseNumber = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // GIVEN a sipp caller that rings the user
        const std::size_t seen = recorder->calls.size();
        SippPeer caller(dir.path(), QStringLiteral("caller%1").arg(++caseNumber));
        ASSERT_TRUE(caller.start(
            vtest::callerLeavingMessageScenario(c.called, c.through, freeUdpPort(), 300), 1, 30))
            << caller.log().toStdString();

        // WHEN the call rings and is answered
        const std::optional<SipCall> ringing = ringingCall(seen, caller);
        ASSERT_TRUE(ringing);
        EXPECT_EQ(ringing->accountId(), c.answering.id);
        ASSERT_FALSE(failureOf(engine->answer(ringing->id())));
        int exitCode = -1;
        ASSERT_TRUE(caller.waitForExit(20000, &exitCode)) << caller.log().toStdString();

        // THEN the caller ended well: its ACK and BYE were taken
        EXPECT_EQ(exitCode, 0) << caller.log().toStdString();
        const QStringList messages = tracedMessages(caller.messages());
        // AND the answer (and the ringing, when it has a contact) named the line: its contact (user
        // and line parameter) and, in the answer, its user in the session description's origin
        const QString answer =
            messageStarting(messages, QStringLiteral("SIP/2.0 200"), QStringLiteral("INVITE"));
        ASSERT_FALSE(answer.isEmpty()) << caller.messages().toStdString();
        expectSentAs(answer, c.answering, c.other);
        EXPECT_TRUE(hasOriginUser(answer, c.answering.user)) << answer.toStdString();
        const QString ringingAnswer =
            messageStarting(messages, QStringLiteral("SIP/2.0 180"), QStringLiteral("INVITE"));
        if (!contactOf(ringingAnswer).isEmpty())
            expectSentAs(ringingAnswer, c.answering, c.other);
        // AND the caller's ACK and BYE went to the line's contact
        for (const QString &method : {QStringLiteral("ACK"), QStringLiteral("BYE")}) {
            const QString request =
                messageStarting(messages, method + QStringLiteral(" sip:"), QString());
            ASSERT_FALSE(request.isEmpty()) << caller.messages().toStdString();
            expectSentTo(request, c.answering);
        }
        // AND the call ended in the engine
        EXPECT_TRUE(waitForState(ringing->id(), CallState::ended));
    }
}

TEST_F(IncomingIdentity, CallOnTheSecondLine_HeldResumedAndHungUpAsThatLine)
{
    // GIVEN a call to the second line, answered
    SippPeer caller(dir.path(), QStringLiteral("held"));
    vtest::SippScenario scenario =
        vtest::callerScenario(l202.user, registrars[0]->port(), freeUdpPort());
    scenario.file = QStringLiteral("caller_held_and_resumed.xml");
    ASSERT_TRUE(caller.start(scenario, 1, 40)) << caller.log().toStdString();
    const std::optional<SipCall> ringing = ringingCall(0, caller);
    ASSERT_TRUE(ringing);
    ASSERT_FALSE(failureOf(engine->answer(ringing->id())));
    ASSERT_TRUE(waitForState(ringing->id(), CallState::connected));

    // WHEN the operator holds it, takes it off hold and hangs up
    ASSERT_FALSE(failureOf(engine->setHold(ringing->id(), true)));
    ASSERT_TRUE(waitForState(ringing->id(), CallState::held)) << caller.log().toStdString();
    ASSERT_FALSE(failureOf(engine->setHold(ringing->id(), false)));
    // (the call shows connected again as soon as the resume is asked: it is over once the
    // caller has the engine's ACK of its answer)
    ASSERT_TRUE(vtest::waitUntil(
        [&] {
            return messagesStarting(tracedMessages(caller.messages()),
                                    QStringLiteral("ACK sip:caller@"), QString())
                       .size() == 2;
        },
        15000))
        << caller.messages().toStdString();
    EXPECT_EQ(recorder->lastOf(ringing->id())->state(), CallState::connected);
    ASSERT_FALSE(failureOf(engine->hangup(ringing->id())));
    int exitCode = -1;
    ASSERT_TRUE(caller.waitForExit(20000, &exitCode)) << caller.log().toStdString();
    EXPECT_EQ(exitCode, 0) << caller.messages().toStdString();

    // THEN both re-INVITEs came from the second line, with its contact and origin user
    const QStringList messages = tracedMessages(caller.messages());
    const QStringList reinvites =
        messagesStarting(messages, QStringLiteral("INVITE sip:caller@"), QString());
    ASSERT_EQ(reinvites.size(), 2) << caller.messages().toStdString();
    for (const QString &reinvite : reinvites) {
        EXPECT_TRUE(headerOf(reinvite, QStringLiteral("From"), QStringLiteral("f"))
                        .contains(QStringLiteral("<sip:202@")))
            << reinvite.toStdString();
        expectSentAs(reinvite, l202, l201);
        EXPECT_TRUE(hasOriginUser(reinvite, l202.user)) << reinvite.toStdString();
    }
    // AND so did the BYE
    const QString bye = messageStarting(messages, QStringLiteral("BYE sip:caller@"), QString());
    ASSERT_FALSE(bye.isEmpty()) << caller.messages().toStdString();
    EXPECT_TRUE(headerOf(bye, QStringLiteral("From"), QStringLiteral("f"))
                    .contains(QStringLiteral("<sip:202@")))
        << bye.toStdString();
}

TEST_F(IncomingIdentity, OutgoingCallOnTheSecondLine_GoesOutAsThatLine)
{
    // GIVEN a peer that answers
    const int identityAnswers = incomingAccountLookups().byIdentity;
    SippPeer peer(dir.path(), QStringLiteral("answerer"));
    ASSERT_TRUE(peer.start(uasScenario(200)));
    // WHEN the operator calls it on the second line, and hangs up once it answers
    const SipCall out = awaitTask(engine->call(peer.uri(QStringLiteral("x")), l202.id));
    EXPECT_EQ(out.accountId(), l202.id);
    ASSERT_TRUE(waitForState(out.id(), CallState::connected)) << peer.log().toStdString();
    ASSERT_FALSE(failureOf(engine->hangup(out.id())));
    int exitCode = -1;
    ASSERT_TRUE(peer.waitForExit(20000, &exitCode)) << peer.log().toStdString();
    EXPECT_EQ(exitCode, 0) << peer.log().toStdString();
    // THEN the INVITE came from the second line: its From, contact and origin user
    const QString invite =
        messageStarting(tracedMessages(peer.messages()), QStringLiteral("INVITE sip:"), QString());
    ASSERT_FALSE(invite.isEmpty()) << peer.messages().toStdString();
    EXPECT_TRUE(headerOf(invite, QStringLiteral("From"), QStringLiteral("f"))
                    .contains(QStringLiteral("<sip:202@")))
        << invite.toStdString();
    expectSentAs(invite, l202, l201);
    EXPECT_TRUE(hasOriginUser(invite, l202.user)) << invite.toStdString();
    // AND no lookup was answered by identity on the way: it is the incoming calls' alone
    EXPECT_EQ(incomingAccountLookups().byIdentity, identityAnswers);
}
