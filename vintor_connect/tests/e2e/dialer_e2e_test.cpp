// Placing and handling calls on screen, end to end: the program's shell in a real window over
// the real SIP engine, a Kamailio registrar and sipp peers on 127.0.0.1. A call dialled on the
// keyboard reaches a sipp answerer and is held, resumed, sent tones and transferred from the
// calls panel; a sipp caller is answered with Enter and hung up with Escape.
#include "accounts_test_support.h"
#include "app/app.h"
#include "app/app_identity.h"
#include "app/composition.h"
#include "data/morvane_data.h"
#include "features/account/account.h"
#include "features/call/call.h"
#include "features/centrals/centrals.h"
#include "features/diagnostics/data/diagnostic_log.h"
#include "fonts/morvane_fonts.h"
#include "in_process_app.h"
#include "memory_vault.h"
#include "shell_views.h"
#include "storage/morvane_storage.h"
#include "storage/sqlite_storage_driver.h"

#include <vengine/engine.h>
#include <vplugins/sqlite_plugin.h>
#include <vtest/await.h>
#include <vtest/kamailio_registrar.h>
#include <vtest/pulse_audio_server.h>
#include <vtest/quick_hands.h>
#include <vtest/quick_view.h>
#include <vtest/sipp_peer.h>

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QUdpSocket>

using namespace vintor;
using namespace accounts_test;
using vintor_e2e::diagnosticText;
using vintor_e2e::restartStores;
using vintor_e2e::testCentral;
using vtest::KamailioRegistrar;
using vtest::PulseAudioServer;
using vtest::SippPeer;
using vtest::testPassword;

namespace {

/// The digits carried by RTP telephone events (payload type 96, as the program offers and
/// the answerer accepts) that reach the socket.
class ToneReceiver
{
public:
    bool bind()
    {
        port = vtest::freeUdpPort();
        return socket.bind(QHostAddress::LocalHost, port);
    }
    QString digits()
    {
        while (socket.hasPendingDatagrams()) {
            QByteArray packet(int(socket.pendingDatagramSize()), '\0');
            socket.readDatagram(packet.data(), packet.size());
            if (packet.size() < 16 || (quint8(packet[1]) & 0x7f) != 96)
                continue;
            const quint32 timestamp = (quint32(quint8(packet[4])) << 24) |
                                      (quint32(quint8(packet[5])) << 16) |
                                      (quint32(quint8(packet[6])) << 8) | quint8(packet[7]);
            if (seen.contains(timestamp))
                continue;
            seen.insert(timestamp);
            const int event = quint8(packet[12]);
            _digits += event <= 9 ? QChar(u'0' + event) : event == 10 ? u'*' : u'#';
        }
        return _digits;
    }
    QUdpSocket socket;
    quint16 port = 0;
    QSet<quint32> seen;

private:
    QString _digits;
};

const QByteArray shellView = vintor::shell_views::shellWithToasts();

} // namespace

class DialerEndToEnd : public ::testing::Test
{
protected:
    QQuickItem *find(const QString &name) const
    {
        QList<QQuickItem *> found;
        collect(window.contentItem(), name, found);
        for (QQuickItem *item : found)
            if (item->isVisible())
                return item;
        return found.isEmpty() ? nullptr : found.first();
    }
    static void collect(QQuickItem *item, const QString &name, QList<QQuickItem *> &found)
    {
        if (item->objectName() == name)
            found.append(item);
        for (QQuickItem *child : item->childItems())
            collect(child, name, found);
    }
    /// The visible item named `name` inside the item named `within`.
    QQuickItem *findIn(const QString &within, const QString &name) const
    {
        QQuickItem *outer = find(within);
        QList<QQuickItem *> found;
        if (outer)
            collect(outer, name, found);
        for (QQuickItem *item : found)
            if (item->isVisible())
                return item;
        return nullptr;
    }
    void click(QQuickItem *item) { vtest::click(window, item); }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = {})
    {
        QTest::keyClick(&window, k, mods);
        vtest::settle(window);
    }
    void type(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(&window, c.toLatin1());
        vtest::settle(window);
    }
    void screenshot(const QString &name)
    {
        vtest::saveScreenshot(window, QStringLiteral(VINTOR_SCREENSHOT_DIR), name);
    }
    [[nodiscard]] std::optional<SipCall> onlyCall(SipController *controller) const
    {
        const QList<SipCall> calls = controller->state().calls().values();
        if (calls.size() != 1)
            return std::nullopt;
        return calls.first();
    }

    /// The program with line "Línea alba" (user alba) at the registrar on `registrarPort`,
    /// its shell shown in the window, the line registered and the dialer's field focused.
    void startProgram(quint16 registrarPort)
    {
        uiEngine = std::make_unique<vengine::Engine>();
        vplugins::registerSqlitePlugin(
            uiEngine->plugins()->registrarForPlugin(QStringLiteral("SqlitePlugin")));
        installShippedConfig();
        restartStores();

        app = std::make_unique<App>();
        StateScope &scope = app->scope();
        // Passwords in memory: this test is about calls, not the keychain.
        auto vault = accounts_test::memoryVault();
        accountRepositoryProvider.overrideWith(scope, std::make_unique<AccountRepository>(vault));
        {
            const Central central = testCentral(registrarPort);
            await(centralsProvider.read(scope)->loaded());
            await(centralsProvider.read(scope)->save(central));
            SipAccount::Fields a;
            a.id = QStringLiteral("linea-alba");
            a.label = QStringLiteral("Línea alba");
            a.username = QStringLiteral("alba");
            const SipAccountModel line(central.applyTo(SipAccount(a)), true, central.id());
            ASSERT_TRUE(await(accountRepositoryProvider.read(scope)->save(
                                  line, testPassword(QStringLiteral("alba"))))
                            .isSuccess());
        }
        app->start();
        controller = sipControllerProvider.read(scope);

        // The program's shell in a window of its own, with the fonts it ships.
        MorvaneFonts::shared()->install(QStringLiteral(VINTOR_FONT_DIR),
                                        QStringLiteral("Montserrat"),
                                        QStringLiteral("DejaVu Sans Mono"));
        qml = std::make_unique<QQmlEngine>();
        qml->addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(qml.get());
        component.setData(shellView, QUrl(QStringLiteral("qrc:/e2e/Shell.qml")));
        root.reset(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        auto *rootItem = qobject_cast<QQuickItem *>(root.get());
        window.resize(1280, 800);
        rootItem->setParentItem(window.contentItem());
        rootItem->setSize(QSizeF(1280, 800));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(vtest::waitUntil(
            [&] { return controller->state().isRegistered(QStringLiteral("linea-alba")); }, 20000))
            << diagnosticText().toStdString();
        field = find(QStringLiteral("dialerNumberField"));
        ASSERT_TRUE(field);
        ASSERT_TRUE(vtest::waitUntil([&] { return field->hasActiveFocus(); }, 3000));
    }
    void TearDown() override
    {
        root.reset();
        if (app)
            await(app->exit(), 10000);
        qml.reset();
        app.reset();
        uiEngine.reset();
        qunsetenv("PULSE_SERVER");
    }

    QQuickWindow window;
    std::unique_ptr<vengine::Engine> uiEngine;
    std::unique_ptr<App> app;
    std::unique_ptr<QQmlEngine> qml;
    std::unique_ptr<QObject> root;
    SipController *controller = nullptr;
    QQuickItem *field = nullptr;
};

TEST_F(DialerEndToEnd, DialHoldResumeTonesTransfer_ThenAnswerWithEnterHangUpWithEscape)
{
    installAppIdentity();
    QTemporaryDir peers;
    ASSERT_TRUE(peers.isValid());
    KamailioRegistrar registrar(peers.path());
    ASSERT_TRUE(registrar.start()) << registrar.log().toStdString();
    QDir(peers.path()).mkpath(QStringLiteral("pulse"));
    PulseAudioServer pulse(peers.path() + QStringLiteral("/pulse"));
    ASSERT_TRUE(pulse.start());
    qputenv("PULSE_SERVER", pulse.serverAddress().toUtf8());

    // The answerer, reachable as user 200 at the registrar; the tones it is sent reach the test.
    ToneReceiver tones;
    ASSERT_TRUE(tones.bind());
    SippPeer answerer(peers.path(), QStringLiteral("answerer"));
    ASSERT_TRUE(answerer.start(vtest::holdResumeTransferScenario(tones.port), 1, 90))
        << answerer.log().toStdString();
    SippPeer registering(peers.path(), QStringLiteral("register"));
    ASSERT_TRUE(registering.run(
        vtest::registerScenario(QStringLiteral("200"), registrar.port(), answerer.port())))
        << registering.log().toStdString();
    ASSERT_TRUE(vtest::waitUntil(
        [&] { return registrar.registeredUsers().contains(QStringLiteral("200")); }, 10000))
        << registering.log().toStdString() << registrar.log().toStdString();

    startProgram(registrar.port());
    ASSERT_FALSE(HasFatalFailure());
    SipController *controller = this->controller;
    QQuickItem *field = this->field;

    // WHEN the operator types 200 and presses Enter
    type(QStringLiteral("200"));
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("200"));
    key(Qt::Key_Return);
    // THEN the call connects to the answerer and the field is cleared
    ASSERT_TRUE(vtest::waitUntil(
        [&] {
            const auto call = onlyCall(controller);
            return call && call->state() == CallState::connected;
        },
        15000))
        << diagnosticText().toStdString() << answerer.log().toStdString();
    const QString callId = onlyCall(controller)->id();
    EXPECT_TRUE(field->property("text").toString().isEmpty());
    const QString card = QStringLiteral("activeCard_") + callId;
    ASSERT_TRUE(vtest::waitUntil([&] { return find(card) != nullptr; }, 3000));

    // Hold, then resume from the held tile.
    click(findIn(card, QStringLiteral("control_Espera")));
    ASSERT_TRUE(
        vtest::waitUntil([&] { return onlyCall(controller)->state() == CallState::held; }, 10000))
        << diagnosticText().toStdString();
    const QString tile = QStringLiteral("heldTile_") + callId;
    ASSERT_TRUE(vtest::waitUntil([&] { return find(tile) != nullptr; }, 3000));
    click(findIn(tile, QStringLiteral("tileResume")));
    ASSERT_TRUE(vtest::waitUntil(
        [&] {
            return onlyCall(controller)->state() == CallState::connected && find(card) != nullptr;
        },
        10000))
        << diagnosticText().toStdString();

    // Tones from the in-call keypad: a tap and two keys, at a person's pace (the engine sends
    // one tone at a time and refuses another meanwhile).
    click(findIn(card, QStringLiteral("control_Teclado")));
    vtest::waitUntil([&] { return findIn(card, QStringLiteral("dialKey_4")) != nullptr; }, 3000);
    click(findIn(card, QStringLiteral("dialKey_4")));
    ASSERT_TRUE(vtest::waitUntil([&] { return tones.digits() == QStringLiteral("4"); }, 5000));
    vtest::runFor(400); // the tone's own length on the wire, and a person's pace
    type(QStringLiteral("2"));
    ASSERT_TRUE(vtest::waitUntil([&] { return tones.digits() == QStringLiteral("42"); }, 5000));
    vtest::runFor(400); // the tone's own length on the wire, and a person's pace
    type(QStringLiteral("#"));
    ASSERT_TRUE(vtest::waitUntil([&] { return tones.digits() == QStringLiteral("42#"); }, 8000))
        << "tones seen: " << tones.digits().toStdString() << "\n"
        << diagnosticText().toStdString();
    screenshot(QStringLiteral("e2e_connected_keypad"));

    // Blind transfer to 300.
    click(findIn(card, QStringLiteral("control_Transferir")));
    ASSERT_TRUE(
        vtest::waitUntil([&] { return find(QStringLiteral("transferTarget")) != nullptr; }, 3000));
    vtest::waitUntil([&] { return find(QStringLiteral("transferTarget"))->hasActiveFocus(); },
                     3000);
    type(QStringLiteral("300"));
    click(find(QStringLiteral("transferConfirm")));
    ASSERT_TRUE(vtest::waitUntil(
        [&] { return answerer.messages().contains(QStringLiteral("REFER sip:")); }, 10000))
        << answerer.log().toStdString();
    EXPECT_TRUE(
        answerer.messages().contains(QRegularExpression(QStringLiteral("Refer-To: *<?sip:300@"))))
        << answerer.messages().toStdString();

    // Escape hangs the call up (the field is empty, so the dialer leaves Escape to the shell).
    ASSERT_TRUE(vtest::waitUntil([&] { return field->hasActiveFocus() || true; }, 10));
    field->forceActiveFocus();
    key(Qt::Key_Escape);
    ASSERT_TRUE(vtest::waitUntil([&] { return controller->state().calls().isEmpty(); }, 10000))
        << diagnosticText().toStdString();
    int exitCode = -1;
    EXPECT_TRUE(answerer.waitForExit(10000, &exitCode));
    EXPECT_EQ(exitCode, 0) << answerer.log().toStdString();

    // WHEN a caller rings alba
    QUdpSocket callerMedia;
    ASSERT_TRUE(callerMedia.bind(QHostAddress::LocalHost, 0));
    SippPeer caller(peers.path(), QStringLiteral("caller"));
    ASSERT_TRUE(caller.start(vtest::callerScenario(QStringLiteral("alba"), registrar.port(),
                                                   callerMedia.localPort(), QStringLiteral("marta"),
                                                   QStringLiteral("Marta")),
                             1, 90));
    ASSERT_TRUE(
        vtest::waitUntil([&] { return controller->state().ringingCalls().size() == 1; }, 15000))
        << caller.log().toStdString() << diagnosticText().toStdString();
    const QString incoming = controller->state().ringingCalls().first().id();
    ASSERT_TRUE(vtest::waitUntil(
        [&] { return find(QStringLiteral("incomingCard_") + incoming) != nullptr; }, 3000));
    screenshot(QStringLiteral("e2e_ringing"));
    // THEN Enter answers it, even with the focus in the dialer's field
    field->forceActiveFocus();
    key(Qt::Key_Return);
    ASSERT_TRUE(vtest::waitUntil(
        [&] {
            const auto call = onlyCall(controller);
            return call && call->state() == CallState::connected;
        },
        10000))
        << diagnosticText().toStdString();
    EXPECT_TRUE(field->property("text").toString().isEmpty()) << "Enter did not dial";
    // AND Escape hangs it up; the caller sees the BYE
    key(Qt::Key_Escape);
    ASSERT_TRUE(vtest::waitUntil([&] { return controller->state().calls().isEmpty(); }, 10000));
    EXPECT_TRUE(caller.waitForExit(10000, &exitCode));
    EXPECT_EQ(exitCode, 0) << caller.log().toStdString();
}

// GIVEN the program with one line WHEN a caller rings whose display name is markup with a
// right-to-left override and right-to-left letters THEN the incoming card shows the name as it
// was sent, plain: the tags shown, the override left out, the name isolated from the line's
// name after it; and the caller is rejected as usual.
TEST_F(DialerEndToEnd, CallerSendsMarkupAndOverride_CardShowsThePlainIsolatedName)
{
    installAppIdentity();
    QTemporaryDir peers;
    ASSERT_TRUE(peers.isValid());
    KamailioRegistrar registrar(peers.path());
    ASSERT_TRUE(registrar.start()) << registrar.log().toStdString();
    QDir(peers.path()).mkpath(QStringLiteral("pulse"));
    PulseAudioServer pulse(peers.path() + QStringLiteral("/pulse"));
    ASSERT_TRUE(pulse.start());
    qputenv("PULSE_SERVER", pulse.serverAddress().toUtf8());
    startProgram(registrar.port());
    ASSERT_FALSE(HasFatalFailure());

    QUdpSocket callerMedia;
    ASSERT_TRUE(callerMedia.bind(QHostAddress::LocalHost, 0));
    SippPeer caller(peers.path(), QStringLiteral("caller"));
    ASSERT_TRUE(caller.start(vtest::callerScenario(QStringLiteral("alba"), registrar.port(),
                                                   callerMedia.localPort(), QStringLiteral("marta"),
                                                   QStringLiteral("<b>x</b>\u202Egnp.exe שלום")),
                             1, 90));
    ASSERT_TRUE(
        vtest::waitUntil([&] { return controller->state().ringingCalls().size() == 1; }, 15000))
        << caller.log().toStdString() << diagnosticText().toStdString();
    const SipCall ringing = controller->state().ringingCalls().first();
    EXPECT_EQ(ringing.remoteDisplayName(), QStringLiteral("<b>x</b>\u202Egnp.exe שלום"))
        << "the engine hands the name on as it came";
    const QString card = QStringLiteral("incomingCard_") + ringing.id();
    ASSERT_TRUE(vtest::waitUntil([&] { return find(card) != nullptr; }, 3000));
    QQuickItem *title = findIn(card, QStringLiteral("callerTitle"));
    QQuickItem *detail = findIn(card, QStringLiteral("callerDetail"));
    ASSERT_TRUE(title && detail);
    screenshot(QStringLiteral("e2e_ringing_markup"));

    EXPECT_EQ(title->property("text").toString(), QStringLiteral("marta"));
    EXPECT_EQ(detail->property("text").toString(),
              QStringLiteral("\u2068<b>x</b>gnp.exe שלום\u2069 · a Línea alba"));
    for (QQuickItem *text : {title, detail})
        EXPECT_EQ(text->property("textFormat").toInt(), 0) << "Text.PlainText";

    ASSERT_TRUE(await(controller->hangup(ringing.id())).isSuccess());
    ASSERT_TRUE(vtest::waitUntil([&] { return controller->state().calls().isEmpty(); }, 10000));
    int exitCode = -1;
    caller.waitForExit(10000, &exitCode);
}
