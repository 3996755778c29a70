// An incoming call is answered as the line it rang on: with two lines on one central, or on
// two centrals at the same address, a sipp caller rings the second line; the engine's answer
// carries that line's contact and user in its 200, and the caller's ACK and BYE reach it.
//
// Not met yet, so the test is disabled: liblinphone 5.1 gives an incoming call an account when
// it creates the call, by the domain of the To address alone, the core's default account first
// (then the first registered one of that domain); the call keeps that account for good, and the
// 200's Contact and the SDP origin come from it, whatever the answer's parameters say (the
// Contact is fixed before they are applied). With both lines at 127.0.0.1 the first line, the
// default, answers every call. Run it with --gtest_also_run_disabled_tests.
#include "engine_test_support.h"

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

/// The first traced message whose first line starts with `start` and that holds `also`.
QString messageStarting(const QStringList &messages, const QString &start, const QString &also)
{
    for (const QString &message : messages) {
        if (message.startsWith(start) && message.contains(also))
            return message;
    }
    return {};
}

/// The Contact header of a message, as it reads.
QString contactOf(const QString &message)
{
    const auto match = QRegularExpression(QStringLiteral("^(?:Contact|m): *(.*)$"),
                                          QRegularExpression::MultilineOption |
                                              QRegularExpression::CaseInsensitiveOption)
                           .match(message);
    return match.hasMatch() ? match.captured(1).trimmed() : QString();
}

struct Line
{
    QString id;
    QString user;
    /// Which of the test's registrars it registers with.
    int registrar;
};

} // namespace

class IncomingIdentity : public ::testing::Test
{
protected:
    void TearDown() override
    {
        if (engine)
            awaitTask(engine->dispose());
    }

    QTemporaryDir dir;
    std::unique_ptr<LinphoneSipEngine> engine;
};

TEST_F(IncomingIdentity, DISABLED_CallToTheSecondLine_AnsweredWithItsContactAndUser)
{
    const struct
    {
        const char *name;
        int registrars;
        Line first;
        Line second;
    } cases[] = {
        {"two lines of one central",
         1,
         {QStringLiteral("l201"), QStringLiteral("201"), 0},
         {QStringLiteral("l202"), QStringLiteral("202"), 0}},
        {"one line on each of two centrals",
         2,
         {QStringLiteral("a301"), QStringLiteral("301"), 0},
         {QStringLiteral("b302"), QStringLiteral("302"), 1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // GIVEN the registrars, one engine with both lines registered (the first one is the
        // engine's default), and a sipp caller that rings the second line through its registrar
        QTemporaryDir folder;
        std::vector<std::unique_ptr<KamailioRegistrar>> registrars;
        for (int i = 0; i < c.registrars; ++i) {
            registrars.push_back(
                std::make_unique<KamailioRegistrar>(folder.path() + QStringLiteral("/k%1").arg(i)));
            QDir().mkpath(folder.path() + QStringLiteral("/k%1").arg(i));
            ASSERT_TRUE(registrars.back()->start()) << registrars.back()->log().toStdString();
        }
        engine =
            std::make_unique<LinphoneSipEngine>(folder.path() + QStringLiteral("/data/linphone"),
                                                folder.path() + QStringLiteral("/logs"));
        EngineRecorder recorder(*engine);
        for (const Line &line : {c.first, c.second}) {
            const auto error = failureOf(engine->registerAccount(
                testAccount(line.id, line.user, registrars[line.registrar]->port()),
                testPassword(line.user)));
            ASSERT_FALSE(error) << error->toString().toStdString();
        }
        SippPeer caller(folder.path(), QStringLiteral("caller"));
        ASSERT_TRUE(caller.start(
            vtest::callerLeavingMessageScenario(
                c.second.user, registrars[c.second.registrar]->port(), freeUdpPort(), 300),
            1, 30))
            << caller.log().toStdString();

        // WHEN the call rings on the second line and is answered
        std::optional<SipCall> ringing;
        ASSERT_TRUE(vtest::waitUntil(
            [&] {
                for (const SipCall &call : recorder.calls) {
                    if (call.direction() == CallDirection::incoming)
                        ringing = call;
                }
                return ringing.has_value();
            },
            10000))
            << caller.log().toStdString();
        EXPECT_EQ(ringing->accountId(), c.second.id);
        ASSERT_FALSE(failureOf(engine->answer(ringing->id())));
        int exitCode = -1;
        ASSERT_TRUE(caller.waitForExit(15000, &exitCode)) << caller.log().toStdString();

        // THEN the caller ended well: its ACK and BYE were taken
        EXPECT_EQ(exitCode, 0) << caller.log().toStdString();
        const QStringList messages = tracedMessages(caller.messages());
        // AND the answer named the second line: its contact (user and line parameter) and its
        // user in the session description's origin
        const QString answer =
            messageStarting(messages, QStringLiteral("SIP/2.0 200"), QStringLiteral("INVITE"));
        ASSERT_FALSE(answer.isEmpty()) << caller.messages().toStdString();
        const QString contact = contactOf(answer);
        EXPECT_TRUE(
            contact.startsWith(QStringLiteral("<sip:") + c.second.user + QStringLiteral("@")))
            << contact.toStdString();
        EXPECT_TRUE(contact.contains(QStringLiteral("bline=") +
                                     LinphoneSipEngine::lineParamValue(c.second.id)))
            << contact.toStdString();
        EXPECT_TRUE(answer.contains(QStringLiteral("\no=") + c.second.user + QStringLiteral(" ")))
            << answer.toStdString();
        EXPECT_FALSE(answer.contains(QStringLiteral("bline=") +
                                     LinphoneSipEngine::lineParamValue(c.first.id)))
            << answer.toStdString();
        // AND the caller's ACK and BYE went to the second line's contact
        for (const QString &method : {QStringLiteral("ACK"), QStringLiteral("BYE")}) {
            const QString request =
                messageStarting(messages, method + QStringLiteral(" sip:"), QString());
            ASSERT_FALSE(request.isEmpty()) << caller.messages().toStdString();
            const QString target = request.section(QLatin1Char(' '), 1, 1);
            EXPECT_TRUE(
                target.startsWith(QStringLiteral("sip:") + c.second.user + QStringLiteral("@")))
                << request.toStdString();
            EXPECT_TRUE(target.contains(QStringLiteral("bline=") +
                                        LinphoneSipEngine::lineParamValue(c.second.id)))
                << request.toStdString();
        }
        awaitTask(engine->dispose());
        engine.reset();
    }
}
