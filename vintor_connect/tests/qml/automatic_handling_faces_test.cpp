// The faces of the history, the line modes and the answering machine, read and driven from QML
// over the application's own holders.
#include "app/app.h"
#include "app/composition.h"
#include "engine_test_support.h"
#include "features/audio/data/audio_files.h"
#include "features/autoanswer/autoanswer.h"
#include "features/autoanswer/data/auto_answer_service.h"
#include "features/history/history.h"
#include "features/lines/lines.h"

#include <QQmlComponent>
#include <QQmlEngine>

#include <gtest/gtest.h>
#include <vtest/await.h>

using namespace vintor;

namespace {

SipCall endedCall(const QString &id, const QString &user, CallDirection direction, bool answered,
                  qint64 startSeconds)
{
    SipCall::Fields f;
    f.id = id;
    f.accountId = QStringLiteral("l1");
    f.direction = direction;
    f.state = CallState::ended;
    f.remoteUri = QStringLiteral("sip:%1@pbx.test").arg(user);
    f.startedAt = QDateTime::fromSecsSinceEpoch(startSeconds);
    if (answered)
        f.connectedAt = f.startedAt.addSecs(2);
    f.endedAt = f.startedAt.addSecs(30);
    return SipCall(f);
}

class AutomaticHandlingFaces : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app.start();
        StateScope &scope = app.scope();
        history = callHistoryProvider.read(scope);
        // GIVEN a missed call with an unheard message, then an answered outgoing one
        missed = CallLogEntry::fromCall(endedCall(QStringLiteral("c1"), QStringLiteral("ana"),
                                                  CallDirection::incoming, false, 1'800'000'000));
        outgoing = CallLogEntry::fromCall(endedCall(QStringLiteral("c2"), QStringLiteral("luis"),
                                                    CallDirection::outgoing, true, 1'800'000'100));
        awaitTask(history->add(missed));
        awaitTask(history->add(outgoing));
        VoiceMessage message;
        message.id = QStringLiteral("c1");
        message.accountId = QStringLiteral("l1");
        message.remoteUser = QStringLiteral("ana");
        message.receivedAt = MorvaneDateTime::now();
        message.path = voiceMessagePathFor(QStringLiteral("c1"));
        awaitTask(voiceMessagesProvider.read(scope)->add(message));

        qml.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&qml, QUrl::fromLocalFile(QStringLiteral(
                                          VINTOR_QML_TEST_DIR "/AutomaticHandlingFaces.qml")));
        view.reset(component.create());
        ASSERT_TRUE(view) << component.errorString().toStdString();
    }

    void TearDown() override
    {
        view.reset();
        awaitTask(app.exit());
    }

    /// Runs one action of the view and answers its outcome as "ok|value|message".
    QString act(const QString &kind, const QVariant &a = {}, const QVariant &b = {},
                const QVariant &c = {}, const QVariant &d = {})
    {
        const int before = results().size();
        QMetaObject::invokeMethod(view.get(), "act", Q_ARG(QVariant, kind), Q_ARG(QVariant, a),
                                  Q_ARG(QVariant, b), Q_ARG(QVariant, c), Q_ARG(QVariant, d));
        if (!vtest::waitUntil([&] { return results().size() > before; }, 5000))
            return QStringLiteral("no outcome");
        return results().last();
    }
    QStringList results() const { return view->property("results").toStringList(); }
    QVariant call(const char *function, const QVariant &arg)
    {
        QVariant out;
        QMetaObject::invokeMethod(view.get(), function, Q_RETURN_ARG(QVariant, out),
                                  Q_ARG(QVariant, arg));
        return out;
    }
    QVariant call(const char *function, const QVariant &arg, const QVariant &arg2)
    {
        QVariant out;
        QMetaObject::invokeMethod(view.get(), function, Q_RETURN_ARG(QVariant, out),
                                  Q_ARG(QVariant, arg), Q_ARG(QVariant, arg2));
        return out;
    }

    App app;
    QQmlEngine qml;
    std::unique_ptr<QObject> view;
    CallHistoryNotifier *history = nullptr;
    CallLogEntry missed, outgoing;
};

} // namespace

TEST_F(AutomaticHandlingFaces, History_ReadsEntriesUnseenAndBadge_MarkReadAndRemoveAnswer)
{
    // THEN the view reads the entries newest first, what needs attention and the badge
    EXPECT_EQ(view->property("entryCount").toInt(), 2);
    EXPECT_EQ(view->property("newestUser").toString(), QStringLiteral("luis"));
    EXPECT_EQ(view->property("newestOutcome").toString(), QStringLiteral("answered"));
    EXPECT_EQ(view->property("unseen").toStringList(), QStringList{QStringLiteral("c1")});
    EXPECT_TRUE(view->property("hasUnseen").toBool());
    // The missed call and its unheard message count once.
    EXPECT_EQ(view->property("badge").toInt(), 1);
    EXPECT_EQ(view->property("redialUser").toString(), QStringLiteral("luis"));
    EXPECT_EQ(view->property("unheard").toInt(), 1);

    // WHEN the view marks the missed call read THEN its message is heard and the badge empty
    EXPECT_EQ(act(QStringLiteral("markRead"), QStringLiteral("c1")),
              QStringLiteral("true|undefined|"));
    EXPECT_EQ(view->property("badge").toInt(), 0);
    EXPECT_EQ(view->property("unheard").toInt(), 0);
    EXPECT_FALSE(view->property("hasUnseen").toBool());
    EXPECT_TRUE(
        historyReadProvider.read(app.scope())->state().callIds.contains(QStringLiteral("c1")));

    // WHEN it deletes the outgoing entry THEN the row leaves and nothing is left to redial
    EXPECT_EQ(act(QStringLiteral("removeEntry"), outgoing.id()), QStringLiteral("true|undefined|"));
    EXPECT_EQ(view->property("entryCount").toInt(), 1);
    EXPECT_EQ(view->property("newestUser").toString(), QStringLiteral("ana"));
    EXPECT_EQ(view->property("redialUser").toString(), QStringLiteral(""));
}

TEST_F(AutomaticHandlingFaces, LineModesAndAnsweringMachine_ReadAndChangedFromQml)
{
    StateScope &scope = app.scope();
    // WHEN the answering machine is chosen while no greeting exists THEN it is refused
    EXPECT_EQ(act(QStringLiteral("setLineMode"), QStringLiteral("l1"),
                  QStringLiteral("answeringMachine")),
              QStringLiteral("true|false|"));
    EXPECT_EQ(call("lineMode", QStringLiteral("l1")).toString(), QStringLiteral("normal"));
    EXPECT_EQ(
        act(QStringLiteral("setLineMode"), QStringLiteral("l1"), QStringLiteral("ringLoudly")),
        QStringLiteral("false|undefined|Modo de línea desconocido: «ringLoudly»"));

    // WHEN the view saves a greeting (its name trimmed) THEN it is the general one
    const QString path = newGreetingPath();
    const QString saved = act(QStringLiteral("saveGreeting"), QStringLiteral(""),
                              QStringLiteral("  Hola  "), path, 1200);
    ASSERT_TRUE(saved.startsWith(QStringLiteral("true|gr-"))) << saved.toStdString();
    const QString greetingId = saved.section(QLatin1Char('|'), 1, 1);
    EXPECT_EQ(view->property("greetingCount").toInt(), 1);
    EXPECT_EQ(view->property("generalId").toString(), greetingId);
    EXPECT_EQ(call("greetingName", greetingId).toString(), QStringLiteral("Hola"));
    EXPECT_EQ(call("lineGreeting", QStringLiteral("l1")).toString(), greetingId);
    EXPECT_EQ(
        act(QStringLiteral("saveGreeting"), QStringLiteral(""), QStringLiteral("   "), path, 1200),
        QStringLiteral("false|undefined|El saludo necesita un nombre"));

    // WHEN the answering machine is chosen now THEN the line's machine is on and shown
    EXPECT_EQ(act(QStringLiteral("setLineMode"), QStringLiteral("l1"),
                  QStringLiteral("answeringMachine")),
              QStringLiteral("true|true|"));
    EXPECT_EQ(call("lineMode", QStringLiteral("l1")).toString(),
              QStringLiteral("answeringMachine"));
    EXPECT_TRUE(call("setting", QStringLiteral("l1"), QStringLiteral("enabled")).toBool());
    EXPECT_TRUE(view->property("settings").toMap().contains(QStringLiteral("l1")));

    // WHEN the view changes the line's settings THEN the holder has them; bad values change
    // nothing and say why
    EXPECT_EQ(act(QStringLiteral("saveSettings"), QStringLiteral("l1"),
                  QVariantMap{{QStringLiteral("delaySeconds"), 5},
                              {QStringLiteral("after"), QStringLiteral("record")}}),
              QStringLiteral("true|undefined|"));
    const AutoAnswerConfig config = autoAnswerProvider.read(scope)->of(QStringLiteral("l1"));
    EXPECT_EQ(config.delaySeconds, 5);
    EXPECT_EQ(config.after, AfterMessage::record);
    EXPECT_EQ(call("setting", QStringLiteral("l1"), QStringLiteral("after")).toString(),
              QStringLiteral("record"));
    struct Bad
    {
        QVariantMap changes;
        const char *message;
    };
    for (const Bad &bad :
         {Bad{{{QStringLiteral("delaySeconds"), 2.5}}, "Valor no válido para «delaySeconds»"},
          Bad{{{QStringLiteral("maxRecordSeconds"), -1}},
              "Valor no válido para «maxRecordSeconds»"},
          Bad{{{QStringLiteral("after"), QStringLiteral("sing")}}, "Valor no válido para «after»"},
          Bad{{{QStringLiteral("enabled"), QStringLiteral("yes")}},
              "Valor no válido para «enabled»"},
          Bad{{{QStringLiteral("volume"), 3}}, "Ajuste desconocido: «volume»"}})
        EXPECT_EQ(act(QStringLiteral("saveSettings"), QStringLiteral("l1"), bad.changes),
                  QStringLiteral("false|undefined|") + QString::fromUtf8(bad.message));
    EXPECT_EQ(autoAnswerProvider.read(scope)->of(QStringLiteral("l1")), config);

    // WHEN an explicit mode is chosen THEN it shows and the machine is switched off
    EXPECT_EQ(
        act(QStringLiteral("setLineMode"), QStringLiteral("l1"), QStringLiteral("doNotDisturb")),
        QStringLiteral("true|true|"));
    EXPECT_EQ(call("lineMode", QStringLiteral("l1")).toString(), QStringLiteral("doNotDisturb"));
    EXPECT_FALSE(call("setting", QStringLiteral("l1"), QStringLiteral("enabled")).toBool());
    EXPECT_EQ(call("labelOf", QStringLiteral("doNotDisturb")).toString(),
              QStringLiteral("No molestar"));

    // WHEN the view flips the one-call-at-a-time switch THEN the holder follows
    QMetaObject::invokeMethod(view.get(), "setOneAtATime", Q_ARG(QVariant, true));
    EXPECT_TRUE(autoAnswerOneAtATimeProvider.read(scope)->state());
    EXPECT_TRUE(view->property("oneAtATime").toBool());

    // WHEN the machine works on a call THEN the view reads its status text
    autoAnswerStatusProvider.read(scope)->set(QStringLiteral("c7"),
                                              AutoAnswerService::recordingText);
    EXPECT_EQ(view->property("statuses").toMap().value(QStringLiteral("c7")).toString(),
              AutoAnswerService::recordingText);
}
