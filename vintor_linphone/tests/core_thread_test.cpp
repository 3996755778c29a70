// The engine's core thread seen from its user, and the account texts that must never reach the
// registrar as they are; against a real Kamailio.
#include "engine_test_support.h"
#include "linphone_core_thread.h"

#include <QHostAddress>
#include <QThread>
#include <QUdpSocket>

using namespace vintor;

namespace {

/// Starts a task; `done` is set when it ends and `error` holds its failure.
QCoro::Task<> observe(QCoro::Task<> task, bool *done, std::optional<SipException> *error)
{
    try {
        co_await std::move(task);
    } catch (const SipException &e) {
        *error = e;
    }
    *done = true;
}

/// Registers and records, at the moment the task completes, what the engine reports.
QCoro::Task<> registerAndLook(LinphoneSipEngine *engine, SipAccount account, QString password,
                              std::optional<RegistrationState> *stateAtCompletion,
                              std::optional<SipException> *error)
{
    const QString id = account.id();
    try {
        co_await engine->registerAccount(std::move(account), std::move(password));
    } catch (const SipException &e) {
        *error = e;
    }
    *stateAtCompletion = engine->registrations().value(id);
}

class CoreThread : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        folder = new QTemporaryDir();
        registrar = new KamailioRegistrar(folder->path());
        ASSERT_TRUE(registrar->start()) << registrar->log().toStdString();
    }
    static void TearDownTestSuite()
    {
        delete registrar;
        delete folder;
    }
    void SetUp() override
    {
        engine = std::make_unique<LinphoneSipEngine>(dir.path() + QStringLiteral("/data/linphone"),
                                                     dir.path() + QStringLiteral("/logs"));
        // What left the engine is read from its trace of the SIP messages.
        engine->setSipMessageLog(true);
        recorder = std::make_unique<EngineRecorder>(*engine);
    }
    void TearDown() override
    {
        if (engine)
            awaitTask(engine->dispose());
    }
    QString engineLog() const
    {
        return fileText(dir.path() + QStringLiteral("/logs/linphone.log"));
    }

    static inline QTemporaryDir *folder = nullptr;
    static inline KamailioRegistrar *registrar = nullptr;
    QTemporaryDir dir;
    std::unique_ptr<LinphoneSipEngine> engine;
    std::unique_ptr<EngineRecorder> recorder;
};

/// A UDP "registrar" that reads and never answers, so that a registration stays pending.
class SilentPeer
{
public:
    SilentPeer() { _socket.bind(QHostAddress::LocalHost, 0); }
    [[nodiscard]] quint16 port() const { return _socket.localPort(); }

private:
    QUdpSocket _socket;
};

/// A UDP registrar without authentication that grants every REGISTER `expires` seconds and
/// counts them, so that a line's refresh comes within seconds.
class ShortLeaseRegistrar
{
public:
    explicit ShortLeaseRegistrar(int expires) : _expires(expires)
    {
        _socket.bind(QHostAddress::LocalHost, 0);
        QObject::connect(&_socket, &QUdpSocket::readyRead, &_socket, [this] { _read(); });
    }
    [[nodiscard]] quint16 port() const { return _socket.localPort(); }
    /// The REGISTERs answered so far.
    [[nodiscard]] int answered() const { return _answered; }

private:
    void _read()
    {
        while (_socket.hasPendingDatagrams()) {
            QHostAddress from;
            quint16 fromPort = 0;
            QByteArray datagram(int(_socket.pendingDatagramSize()), Qt::Uninitialized);
            datagram.resize(
                int(_socket.readDatagram(datagram.data(), datagram.size(), &from, &fromPort)));
            if (!datagram.startsWith("REGISTER "))
                continue;
            QByteArray reply = "SIP/2.0 200 OK\r\n";
            for (const QByteArray &line : datagram.split('\n')) {
                const QByteArray header = line.trimmed();
                const QByteArray name = header.left(header.indexOf(':')).trimmed().toLower();
                if (name == "via" || name == "from" || name == "call-id" || name == "cseq")
                    reply += header + "\r\n";
                else if (name == "to")
                    reply += header + (header.contains(";tag=") ? "" : ";tag=lease") + "\r\n";
                else if (name == "contact")
                    reply +=
                        header.first(header.contains(';') ? header.indexOf(';') : header.size()) +
                        ";expires=" + QByteArray::number(_expires) + "\r\n";
            }
            reply += "Expires: " + QByteArray::number(_expires) + "\r\nContent-Length: 0\r\n\r\n";
            _socket.writeDatagram(reply, from, fromPort);
            ++_answered;
        }
    }

    int _expires;
    int _answered = 0;
    QUdpSocket _socket;
};

} // namespace

TEST_F(CoreThread, ManyLinesAtOnce_EventsInOrderOnTheCallersThread_StateKnownAtCompletion)
{
    // GIVEN listeners that note the thread they are called on (until the test ends: the
    // engine still reports while it is disposed)
    bool foreignThread = false;
    QObject listening;
    QObject::connect(engine->registrationChanges(), &RegistrationStream::registrationChanged,
                     &listening, [&](const AccountRegistration &) {
                         foreignThread |= QThread::currentThread() != qApp->thread();
                     });
    // WHEN eight lines register at once
    constexpr int lineCount = 8;
    std::vector<std::optional<RegistrationState>> atCompletion(lineCount);
    std::vector<std::optional<SipException>> errors(lineCount);
    std::vector<QCoro::Task<>> tasks;
    for (int i = 0; i < lineCount; ++i) {
        const QString user = QStringLiteral("many%1").arg(i);
        tasks.push_back(registerAndLook(
            engine.get(), testAccount(QStringLiteral("m%1").arg(i), user, registrar->port()),
            testPassword(user), &atCompletion[i], &errors[i]));
    }
    ASSERT_TRUE(vtest::waitUntil(
        [&] {
            return std::all_of(atCompletion.begin(), atCompletion.end(),
                               [](const auto &s) { return s.has_value(); });
        },
        10000));
    vtest::runFor(100); // no further report follows
    // THEN each completes registered, the state already known when its task completes
    for (int i = 0; i < lineCount; ++i) {
        const QString id = QStringLiteral("m%1").arg(i);
        EXPECT_FALSE(errors[i]) << errors[i]->toString().toStdString();
        EXPECT_EQ(*atCompletion[i], RegistrationState::registered()) << id.toStdString();
        // AND its events arrive once each, in order, on the thread that owns the engine
        EXPECT_EQ(recorder->statesOf(id),
                  (QStringList{QStringLiteral("registering"), QStringLiteral("registered")}));
    }
    EXPECT_FALSE(foreignThread);
}

TEST_F(CoreThread, PendingRegistration_EndsAtOnceWhenUnregisteredOrDisposed)
{
    // GIVEN a registrar that never answers and the engine's full 15 s bound
    SilentPeer silent;
    auto account = testAccount(QStringLiteral("quiet"), QStringLiteral("quiet"), silent.port());
    bool done = false;
    std::optional<SipException> error;
    auto registering =
        observe(engine->registerAccount(account, QStringLiteral("pw")), &done, &error);
    ASSERT_TRUE(vtest::waitUntil(
        [&] { return recorder->statesOf(QStringLiteral("quiet")).size() >= 1; }, 10000));
    vtest::runFor(200); // it stays pending meanwhile
    ASSERT_FALSE(done);
    // WHEN the line is unregistered THEN the registration ends at once with the line's end
    QElapsedTimer clock;
    clock.start();
    awaitTask(engine->unregister(QStringLiteral("quiet")));
    ASSERT_TRUE(vtest::waitUntil([&] { return done; }, 2000));
    EXPECT_LT(clock.elapsed(), 2000);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), QStringLiteral("La cuenta se dio de baja antes de registrarse"));
    EXPECT_FALSE(engine->registrations().contains(QStringLiteral("quiet")));

    // WHEN another registration waits and the engine is disposed THEN it ends at once too
    done = false;
    error.reset();
    auto again = observe(engine->registerAccount(account, QStringLiteral("pw")), &done, &error);
    vtest::waitUntil(
        [&] {
            return recorder->statesOf(QStringLiteral("quiet"))
                       .count(QStringLiteral("registering")) >= 2;
        },
        3000);
    ASSERT_FALSE(done);
    clock.restart();
    awaitTask(engine->dispose());
    ASSERT_TRUE(vtest::waitUntil([&] { return done; }, 2000));
    EXPECT_LT(clock.elapsed(), 3000);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), QStringLiteral("El motor SIP ya se cerró"));
    EXPECT_TRUE(recorder->registrationsClosed);
    EXPECT_FALSE(engine->hasCore());
}

TEST_F(CoreThread, UnsafeAccountTexts_RefusedBeforeAnythingIsSent)
{
    auto account = [this](const QString &user, std::optional<QString> authUser,
                          std::optional<QString> displayName,
                          QString domain = QStringLiteral("127.0.0.1")) {
        SipAccount::Fields f;
        f.id = QStringLiteral("unsafe");
        f.domain = std::move(domain);
        f.port = registrar->port();
        f.username = user;
        f.authUsername = std::move(authUser);
        f.displayName = std::move(displayName);
        f.codecs = {QStringLiteral("PCMU")};
        return SipAccount(std::move(f));
    };
    const QString badAuthUser =
        QStringLiteral("Usuario de autenticación inválido: solo letras, números y "
                       "-_.!~*'()&=+$,#");
    const QString badDisplayName =
        QStringLiteral("Nombre para mostrar inválido: no puede llevar caracteres de control");
    const std::pair<SipAccount, QString> cases[] = {
        // a header line added through the authentication user or the display name
        {account(QStringLiteral("carol"), QStringLiteral("carol\r\nX-Injected: auth"),
                 std::nullopt),
         badAuthUser},
        {account(QStringLiteral("carol"), std::nullopt,
                 QStringLiteral("Carol\r\nX-Injected: display")),
         badDisplayName},
        {account(QStringLiteral("carol"), std::nullopt, QStringLiteral("Carol\x01")),
         badDisplayName},
        // a digest parameter added through a quote in the authentication user
        {account(QStringLiteral("carol"), QStringLiteral("carol\", X-Injected=\"1"), std::nullopt),
         badAuthUser},
        // a %-escape never authenticates
        {account(QStringLiteral("a%40b"), std::nullopt, std::nullopt),
         QStringLiteral("El usuario SIP no puede llevar secuencias con «%»: a%40b")},
        {account(QStringLiteral("carol"), QStringLiteral("a%40b"), std::nullopt), badAuthUser},
        // IPv6 is off in the core
        {account(QStringLiteral("carol"), std::nullopt, std::nullopt, QStringLiteral("[::1]")),
         QStringLiteral("Las direcciones IPv6 no se pueden usar (IPv6 está apagado): [::1]")},
    };
    for (const auto &[bad, message] : cases) {
        const auto error =
            failureOf(engine->registerAccount(bad, testPassword(QStringLiteral("carol"))));
        ASSERT_TRUE(error) << bad.toString().toStdString();
        EXPECT_EQ(error->message(), message);
    }
    // THEN no line is tracked, and nothing injected left the engine or reached Kamailio
    vtest::runFor(300); // nothing is sent meanwhile
    EXPECT_TRUE(engine->registrations().isEmpty());
    EXPECT_FALSE(engineLog().contains(QStringLiteral("X-Injected")));
    EXPECT_FALSE(registrar->log().contains(QStringLiteral("X-Injected")));
}

TEST_F(CoreThread, DisplayNameWithQuotesAndBackslash_ReachesKamailioEscaped)
{
    // WHEN a line whose display name holds quotes and a backslash registers
    SipAccount::Fields f;
    f.id = QStringLiteral("quoted");
    f.domain = QStringLiteral("127.0.0.1");
    f.port = registrar->port();
    f.username = QStringLiteral("dora");
    f.displayName = QString::fromUtf8(R"(Dora "la jefa" \ Núñez)");
    f.codecs = {QStringLiteral("PCMU")};
    const auto error =
        failureOf(engine->registerAccount(SipAccount(f), testPassword(QStringLiteral("dora"))));
    // THEN it registers, and Kamailio received the name quoted with both escaped
    ASSERT_FALSE(error) << error->toString().toStdString();
    const QString log = registrar->log();
    EXPECT_TRUE(log.contains(QString::fromUtf8(R"("Dora \"la jefa\" \\ Núñez" <sip:dora@)")))
        << log.right(3000).toStdString();
}

TEST_F(CoreThread, DestroyedWhileDisposing_LetsGoQuietly)
{
    // GIVEN a registered line and a dispose under way
    ASSERT_FALSE(failureOf(engine->registerAccount(
        testAccount(QStringLiteral("gone"), QStringLiteral("gone"), registrar->port()),
        testPassword(QStringLiteral("gone")))));
    bool done = false;
    std::optional<SipException> error;
    auto disposing = observe(engine->dispose(), &done, &error);
    // WHEN the engine is destroyed before the dispose ends THEN nothing is left running: what
    // was left of the dispose runs out, without a fault
    engine.reset();
    ASSERT_TRUE(vtest::waitUntil([&] { return done; }, 5000));
    EXPECT_FALSE(error);
}

TEST_F(CoreThread, DestroyedWhileARegistrationWaits_TheRegistrationFailsAtOnce)
{
    // GIVEN a registration waiting for a registrar that never answers
    SilentPeer silent;
    bool done = false;
    std::optional<SipException> error;
    auto registering =
        observe(engine->registerAccount(
                    testAccount(QStringLiteral("quiet"), QStringLiteral("quiet"), silent.port()),
                    QStringLiteral("pw")),
                &done, &error);
    ASSERT_TRUE(vtest::waitUntil(
        [&] { return recorder->statesOf(QStringLiteral("quiet")).size() >= 1; }, 10000));
    // WHEN the engine is destroyed without a dispose
    engine.reset();
    // THEN the registration ends, failed, long before its own bound
    ASSERT_TRUE(vtest::waitUntil([&] { return done; }, 5000));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), QStringLiteral("El motor SIP ya se cerró"));
}

TEST_F(CoreThread, RegisteredLineWithNothingUnderWay_RefreshedByTheStack_CoreSteppedSeldom)
{
    // GIVEN a line registered with a registrar that grants 4 s, nothing else under way
    ShortLeaseRegistrar lease(4);
    awaitTask(engine->registerAccount(
        testAccount(QStringLiteral("lease"), QStringLiteral("lease"), lease.port()),
        QStringLiteral("pw")));
    ASSERT_EQ(engine->registrations().value(QStringLiteral("lease")),
              RegistrationState::registered());
    ASSERT_EQ(lease.answered(), 1);
    const quint64 stepsBefore = engine->coreSteps();
    QElapsedTimer quiet;
    quiet.start();
    // WHEN the lease runs towards its end
    // THEN the stack refreshes it on its own timer
    ASSERT_TRUE(vtest::waitUntil([&] { return lease.answered() >= 2; }, 10000));
    const qint64 quietMs = quiet.elapsed();
    // AND meanwhile the core was stepped about once a second, not at the pace of a call
    // (slower under load, never faster)
    const quint64 steps = engine->coreSteps() - stepsBefore;
    EXPECT_LE(steps, quint64(quietMs / LinphoneCoreThread::quietTickMs + 3))
        << steps << " steps in " << quietMs << " ms";
    // AND the line stays registered
    EXPECT_EQ(engine->registrations().value(QStringLiteral("lease")),
              RegistrationState::registered());
    EXPECT_EQ(recorder->statesOf(QStringLiteral("lease")),
              (QStringList{QStringLiteral("registering"), QStringLiteral("registered")}));
}
