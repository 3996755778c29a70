#include "engine_test_support.h"
#include "linphone_loader.h"
#include "sip_log_redaction.h"
#include "stack_list_copy.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUdpSocket>

#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>

using namespace vintor;

namespace {

class Registration : public ::testing::Test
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
        engine->setUserAgentName(QStringLiteral("VintorConnect"));
        // The contact parameter and the digest redaction are read from the SIP messages logged.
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
        QFile file(dir.path() + QStringLiteral("/logs/linphone.log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    static inline QTemporaryDir *folder = nullptr;
    static inline KamailioRegistrar *registrar = nullptr;
    QTemporaryDir dir;
    std::unique_ptr<LinphoneSipEngine> engine;
    std::unique_ptr<EngineRecorder> recorder;
};

} // namespace

TEST_F(Registration, Register_GoodCredentials_ReportsRegisteringThenRegistered)
{
    // GIVEN an engine that has not started liblinphone
    EXPECT_FALSE(engine->hasCore());
    // WHEN a line registers with the right password
    const auto error = failureOf(engine->registerAccount(
        testAccount(QStringLiteral("Recepción 1"), QStringLiteral("alice"), registrar->port()),
        testPassword(QStringLiteral("alice"))));
    // THEN it succeeds, and the stream reports registering then registered, once each
    ASSERT_FALSE(error) << error->toString().toStdString();
    ASSERT_TRUE(vtest::waitUntil(
        [&] { return recorder->statesOf(QStringLiteral("Recepción 1")).size() >= 2; }, 2000));
    vtest::runFor(100); // no third report follows
    EXPECT_EQ(recorder->statesOf(QStringLiteral("Recepción 1")),
              (QStringList{QStringLiteral("registering"), QStringLiteral("registered")}));
    EXPECT_EQ(engine->registrations().value(QStringLiteral("Recepción 1")),
              RegistrationState::registered());
    // AND the contact carries the line parameter, and the log never holds the password
    const auto log = engineLog();
    EXPECT_TRUE(log.contains(QStringLiteral("bline=Recepci_n_1"))) << "log size " << log.size();
    // AND the log holds the digest response, which redaction hides
    EXPECT_TRUE(log.contains(QStringLiteral("response=\"")));
    EXPECT_FALSE(redactSipAuthorization(log).contains(QStringLiteral("response=\"")));
    // AND no file the engine wrote holds the password
    QDirIterator files(dir.path(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        EXPECT_FALSE(fileText(path).contains(testPassword(QStringLiteral("alice"))))
            << path.toStdString();
    }
    // AND liblinphone wrote its files inside the data folder, not beside it
    EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/data/linphonelinphone.db")));
    // AND it keeps no database of its own there (chats, its call history, ZRTP secrets)
    for (const char *name : {"linphone.db", "call-history.db", "zrtp-secrets.db"})
        EXPECT_FALSE(
            QFile::exists(dir.path() + QStringLiteral("/data/linphone/") + QString::fromUtf8(name)))
            << name;
}

TEST_F(Registration, Register_OneBatch_GoesIntoTheCoreBeforeItStartsThenAllRegister)
{
    // GIVEN an engine that has not started liblinphone
    ASSERT_FALSE(engine->hasCore());
    // WHEN six lines register in one turn of the event loop, and the core is looked at from
    // the engine's thread right behind them
    std::vector<QCoro::Task<>> registering;
    QStringList ids;
    for (int i = 1; i <= 6; ++i) {
        const QString id = QStringLiteral("lote-%1").arg(i);
        const QString user = QStringLiteral("lote%1").arg(i);
        ids << id;
        registering.push_back(
            engine->registerAccount(testAccount(id, user, registrar->port()), testPassword(user)));
    }
    int stateBehindTheBatch = -1;
    int accountsBehindTheBatch = -1;
    engine->runOnCoreThread([&](void *core) {
        auto get = [](const char *name) { return ::dlsym(RTLD_DEFAULT, name); };
        stateBehindTheBatch =
            reinterpret_cast<int (*)(void *)>(get("linphone_core_get_global_state"))(core);
        accountsBehindTheBatch = 0;
        forEachListElement(
            reinterpret_cast<BctbxList *(*)(void *)>(get("linphone_core_get_account_list"))(core),
            [&](void *) { ++accountsBehindTheBatch; });
    });
    // THEN the six were added to a core that was not started yet (liblinphone's global state
    // "ready", not "on")
    constexpr int globalReady = 5;
    EXPECT_EQ(stateBehindTheBatch, globalReady);
    EXPECT_EQ(accountsBehindTheBatch, 6);
    // AND every one of them registers once the core runs, registering then registered
    for (auto &task : registering)
        EXPECT_FALSE(failureOf(std::move(task)));
    for (const QString &id : ids) {
        EXPECT_EQ(engine->registrations().value(id), RegistrationState::registered())
            << id.toStdString();
        EXPECT_EQ(recorder->statesOf(id),
                  (QStringList{QStringLiteral("registering"), QStringLiteral("registered")}))
            << id.toStdString();
    }
    EXPECT_TRUE(engine->hasCore());
    // AND a line added to the running core registers as before
    ASSERT_FALSE(failureOf(engine->registerAccount(
        testAccount(QStringLiteral("tarde"), QStringLiteral("tarde"), registrar->port()),
        testPassword(QStringLiteral("tarde")))));
    EXPECT_EQ(engine->registrations().value(QStringLiteral("tarde")),
              RegistrationState::registered());
}

namespace {

/// The receive buffer of this process's UDP socket bound to `port`, as the system reports it,
/// or -1.
int udpReceiveBufferOn(int port)
{
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString &name : descriptors.entryList(QDir::Files | QDir::System)) {
        const int fd = name.toInt();
        int type = 0;
        socklen_t length = sizeof(type);
        sockaddr_in address{};
        socklen_t addressLength = sizeof(address);
        if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_DGRAM ||
            ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &addressLength) != 0 ||
            address.sin_family != AF_INET || ntohs(address.sin_port) != port)
            continue;
        int size = 0;
        length = sizeof(size);
        if (::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, &length) == 0)
            return size;
    }
    return -1;
}

int systemNumber(const char *path)
{
    return fileText(QString::fromLatin1(path)).trimmed().toInt();
}

} // namespace

TEST_F(Registration, Register_ManyLinesInOneBatch_EveryOneRegistersThenUnregistersAtTheEnd)
{
    // GIVEN many lines registering in one turn, as the program's stored lines do at its start
    // (the registrar's challenges to all of them come back while the core thread still sends)
    engine->setSipMessageLog(false);
    constexpr int lines = 300;
    std::vector<QCoro::Task<>> registering;
    QStringList users;
    for (int i = 1; i <= lines; ++i) {
        const QString user = QStringLiteral("masa%1").arg(i, 3, 10, QLatin1Char('0'));
        users << user;
        registering.push_back(engine->registerAccount(
            testAccount(QStringLiteral("masa-%1").arg(i), user, registrar->port()),
            testPassword(user)));
    }
    // THEN every one of them registers, in the engine and at the registrar
    int failed = 0;
    for (auto &task : registering) {
        if (const auto error = failureOf(std::move(task))) {
            ++failed;
            ADD_FAILURE() << error->toString().toStdString();
        }
    }
    ASSERT_EQ(failed, 0);
    for (int i = 1; i <= lines; ++i) {
        EXPECT_EQ(engine->registrations().value(QStringLiteral("masa-%1").arg(i)),
                  RegistrationState::registered());
    }
    const QString registrarLog = registrar->log();
    for (const QString &user : users) {
        EXPECT_TRUE(registrarLog.contains(QStringLiteral("accepted-register %1 ").arg(user)))
            << user.toStdString();
    }
    // AND the stack's SIP socket holds as many answers as the system lets it (its default holds
    // about 150)
    int port = 0;
    engine->runOnCoreThread([&](void *core) {
        auto get = [](const char *name) { return ::dlsym(RTLD_DEFAULT, name); };
        auto *used =
            reinterpret_cast<void *(*)(void *)>(get("linphone_core_get_transports_used"))(core);
        port = reinterpret_cast<int (*)(void *)>(get("linphone_transports_get_udp_port"))(used);
        reinterpret_cast<void (*)(void *)>(get("linphone_transports_unref"))(used);
    });
    const int widest = 2 * std::min(systemNumber("/proc/sys/net/core/rmem_max"), 8 * 1024 * 1024);
    // (twice what was asked for; the system's default is reported as it is)
    EXPECT_EQ(udpReceiveBufferOn(port),
              std::max(widest, systemNumber("/proc/sys/net/core/rmem_default")));
    // AND no other socket shares the port: the stack allows its port to be shared, and answers
    // meant for it would otherwise go to another program (or core) on the same port
    EXPECT_EQ(vtest::udpSocketsOn(quint16(port)).size(), 1);
    // AND the stack's own calls copy its lists in one pass (belle-sip's and liblinphone's)
    EXPECT_GE(copyStackListsInOnePass(), 3);
    // AND disposing the engine unregisters every line at the registrar
    awaitTask(engine->dispose());
    for (const QString &user : users)
        EXPECT_EQ(registrar->unregistersOf(user), 1) << user.toStdString();
}

TEST(StackListCopy, OnePass_SameElementsInOrder_EachThroughTheCopy)
{
    // GIVEN a list of bctoolbox's of three elements (liblinphone loaded, as the engine does)
    auto *library = loadLinphone();
    ASSERT_TRUE(library);
    auto *append = reinterpret_cast<bctbx_list_t *(*)(bctbx_list_t *, void *)>(
        ::dlsym(RTLD_DEFAULT, "bctbx_list_append"));
    auto *release = reinterpret_cast<bctbx_list_t *(*)(bctbx_list_t *)>(
        ::dlsym(RTLD_DEFAULT, "bctbx_list_free"));
    ASSERT_TRUE(append && release);
    int values[] = {1, 2, 3};
    bctbx_list_t *list = nullptr;
    for (int &value : values)
        list = append(list, &value);
    // WHEN it is copied, each element through a copy function, and as it is
    static int copies = 0;
    copies = 0;
    bctbx_list_t *through = copyListInOnePass(list, [](void *data) -> void * {
        ++copies;
        return static_cast<int *>(data) + 0;
    });
    bctbx_list_t *same = copyListInOnePass(list);
    // THEN both hold the same elements in order, linked both ways, each copied once
    for (bctbx_list_t *copy : {through, same}) {
        const bctbx_list_t *element = copy;
        const bctbx_list_t *previous = nullptr;
        for (int &value : values) {
            ASSERT_TRUE(element);
            EXPECT_EQ(element->data, &value);
            EXPECT_EQ(element->prev, previous);
            previous = element;
            element = element->next;
        }
        EXPECT_FALSE(element);
    }
    EXPECT_EQ(copies, 3);
    // AND an empty list copies to an empty one
    EXPECT_EQ(copyListInOnePass(nullptr), nullptr);
    release(through);
    release(same);
    release(list);
}

TEST_F(Registration, Dispose_RightBehindABatch_EndsItWithoutStartingTheCore)
{
    // GIVEN three lines registering in one turn, and the engine disposed right behind them
    // (the window closed while the splash shows)
    std::vector<QCoro::Task<>> registering;
    for (const char *user : {"cierre1", "cierre2", "cierre3"})
        registering.push_back(engine->registerAccount(
            testAccount(QString::fromLatin1(user), QString::fromLatin1(user), registrar->port()),
            testPassword(QString::fromLatin1(user))));
    // WHEN the disposal completes
    awaitTask(engine->dispose());
    // THEN every registration has ended in a failure, nothing is tracked, no REGISTER of them
    // reached the registrar, and the core never ran
    for (auto &task : registering)
        EXPECT_TRUE(failureOf(std::move(task)));
    EXPECT_TRUE(engine->registrations().isEmpty());
    EXPECT_FALSE(registrar->log().contains(QStringLiteral("cierre1@127.0.0.1")));
    EXPECT_FALSE(engine->hasCore());
}

TEST_F(Registration, CoreStart_ConfiguresTheStack)
{
    // WHEN the core is started
    awaitTask(engine->audioDevices());
    void *core = engine->nativeCore();
    ASSERT_NE(core, nullptr);
    // THEN liblinphone holds the engine's settings (read through its own getters, on the core
    // thread)
    engine->runOnCoreThread([&](void *) {
        auto get = [](const char *name) { return ::dlsym(RTLD_DEFAULT, name); };
        using IntGetter = int (*)(void *);
        using TextGetter = const char *(*)(void *);
        EXPECT_EQ(reinterpret_cast<IntGetter>(get("linphone_core_get_inc_timeout"))(core), 180);
        EXPECT_EQ(reinterpret_cast<IntGetter>(get("linphone_core_get_media_resource_mode"))(core),
                  1);
        EXPECT_EQ(
            reinterpret_cast<unsigned char (*)(void *)>(get("linphone_core_ipv6_enabled"))(core),
            0);
        EXPECT_NE(reinterpret_cast<unsigned char (*)(void *)>(
                      get("linphone_core_get_use_rfc2833_for_dtmf"))(core),
                  0);
        int low = 0, high = 0;
        reinterpret_cast<void (*)(void *, int *, int *)>(get("linphone_core_get_audio_port_range"))(
            core, &low, &high);
        EXPECT_EQ(low, 10000);
        EXPECT_EQ(high, 20000);
        EXPECT_TRUE(QString::fromUtf8(
                        reinterpret_cast<TextGetter>(get("linphone_core_get_user_agent"))(core))
                        .startsWith(QStringLiteral("VintorConnect/")));
    });
}

TEST_F(Registration, CoreStart_SoundsAreInstalledFiles_AndVideoIsNeverAskedFor)
{
    // WHEN the core is started
    awaitTask(engine->audioDevices());
    void *core = engine->nativeCore();
    ASSERT_NE(core, nullptr);
    // THEN the ringback a caller hears, the music a held party hears and the ring are files
    // that exist (the installed package's), and the video policy neither starts nor accepts
    // video
    engine->runOnCoreThread([&](void *) {
        auto get = [](const char *name) { return ::dlsym(RTLD_DEFAULT, name); };
        using TextGetter = const char *(*)(void *);
        for (const char *getter : {"linphone_core_get_ringback", "linphone_core_get_play_file",
                                   "linphone_core_get_ring"}) {
            const char *path = reinterpret_cast<TextGetter>(get(getter))(core);
            ASSERT_NE(path, nullptr) << getter;
            EXPECT_TRUE(QFileInfo(QString::fromUtf8(path)).isFile()) << getter << ": " << path;
        }
        using PolicyGetter = void *(*)(void *);
        using PolicyFlag = unsigned char (*)(const void *);
        void *policy =
            reinterpret_cast<PolicyGetter>(get("linphone_core_get_video_activation_policy"))(core);
        ASSERT_NE(policy, nullptr);
        EXPECT_EQ(reinterpret_cast<PolicyFlag>(
                      get("linphone_video_activation_policy_get_automatically_initiate"))(policy),
                  0);
        EXPECT_EQ(reinterpret_cast<PolicyFlag>(
                      get("linphone_video_activation_policy_get_automatically_accept"))(policy),
                  0);
        reinterpret_cast<void (*)(void *)>(get("linphone_video_activation_policy_unref"))(policy);
    });
}

TEST_F(Registration, Register_WrongPassword_FailsWithRegistrarReason)
{
    // WHEN a line registers with a wrong password
    const auto error = failureOf(engine->registerAccount(
        testAccount(QStringLiteral("l1"), QStringLiteral("bob"), registrar->port()),
        QStringLiteral("wrong")));
    // THEN register fails with the credentials message and the code
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), QStringLiteral("Usuario o contraseña incorrectos"));
    EXPECT_EQ(error->code(), 401);
    // AND the line is tracked as failed with the registrar's reason
    vtest::waitUntil([&] { return recorder->statesOf(QStringLiteral("l1")).size() >= 2; }, 5000);
    EXPECT_EQ(
        recorder->statesOf(QStringLiteral("l1")),
        (QStringList{QStringLiteral("registering"), QStringLiteral("failed (401 Unauthorized)")}));
    EXPECT_EQ(engine->registrations().value(QStringLiteral("l1")),
              RegistrationState(RegistrationStatus::failed, QStringLiteral("401 Unauthorized")));
    EXPECT_FALSE(engineLog().contains(QStringLiteral("wrong\"")));

    // WHEN the failed line is unregistered THEN it reports unregistered and is no longer tracked
    awaitTask(engine->unregister(QStringLiteral("l1")));
    vtest::waitUntil(
        [&] {
            return recorder->statesOf(QStringLiteral("l1")).last() == QLatin1String("unregistered");
        },
        5000);
    EXPECT_EQ(recorder->statesOf(QStringLiteral("l1")).last(), QStringLiteral("unregistered"));
    EXPECT_FALSE(engine->registrations().contains(QStringLiteral("l1")));
}

TEST_F(Registration, Register_UnreachableRegistrar_FailsWithinTheBound)
{
    // GIVEN a port where nothing answers, held by a socket that never reads, so that no other
    // program's registrar or peer can take it meanwhile
    QUdpSocket holder;
    for (int attempt = 0; attempt < 5 && holder.state() != QAbstractSocket::BoundState; ++attempt)
        holder.bind(QHostAddress(QStringLiteral("127.0.0.1")), freeUdpPort(),
                    QAbstractSocket::DontShareAddress);
    ASSERT_EQ(holder.state(), QAbstractSocket::BoundState);
    const quint16 silent = holder.localPort();
    QElapsedTimer timer;
    timer.start();
    // WHEN a line registers there
    const auto error = failureOf(
        engine->registerAccount(testAccount(QStringLiteral("l1"), QStringLiteral("carol"), silent),
                                testPassword(QStringLiteral("carol"))));
    // THEN it fails within the 15 s bound (plus a margin for the loop)
    ASSERT_TRUE(error);
    EXPECT_LT(timer.elapsed(), 16500);
    if (error->code() == 408) {
        EXPECT_EQ(error->message(), QStringLiteral("Sin respuesta de la central"));
    }
    vtest::waitUntil(
        [&] {
            return engine->registrations().value(QStringLiteral("l1")).status() ==
                   RegistrationStatus::failed;
        },
        5000);
    EXPECT_EQ(engine->registrations().value(QStringLiteral("l1")).status(),
              RegistrationStatus::failed);
}

TEST_F(Registration, Register_SameIdTwice_UnregistersFirst)
{
    // GIVEN a registered line
    ASSERT_FALSE(failureOf(engine->registerAccount(
        testAccount(QStringLiteral("l1"), QStringLiteral("dave"), registrar->port()),
        testPassword(QStringLiteral("dave")))));
    // WHEN the same id registers again
    ASSERT_FALSE(failureOf(engine->registerAccount(
        testAccount(QStringLiteral("l1"), QStringLiteral("dave"), registrar->port()),
        testPassword(QStringLiteral("dave")))));
    // THEN the first registration was ended before the new one, and one entry remains
    vtest::waitUntil([&] { return recorder->statesOf(QStringLiteral("l1")).size() >= 5; }, 5000);
    EXPECT_EQ(recorder->statesOf(QStringLiteral("l1")),
              (QStringList{QStringLiteral("registering"), QStringLiteral("registered"),
                           QStringLiteral("unregistered"), QStringLiteral("registering"),
                           QStringLiteral("registered")}));
    EXPECT_EQ(engine->registrations().size(), 1);
}

TEST_F(Registration, Register_InvalidAddresses_FailBeforeReachingSip)
{
    // A user or domain that would add URI parameters or headers is refused.
    struct Case
    {
        const char *user;
        const char *domain;
        int port;
        const char *message;
    };
    const Case cases[] = {
        {"alice;transport=tcp", "127.0.0.1", 5070,
         "Dirección SIP inválida: sip:alice;transport=tcp@127.0.0.1"},
        {"alice", "127.0.0.1?x=y", 5070, "Dirección SIP inválida: sip:alice@127.0.0.1?x=y"},
        {"al ice", "127.0.0.1", 5070, "Dirección SIP inválida: sip:al ice@127.0.0.1"},
        {"alice", "127.0.0.1", 0,
         "Dirección de la central inválida: sip:127.0.0.1:0;transport=udp"},
    };
    for (const auto &c : cases) {
        SipAccount::Fields f;
        f.id = QStringLiteral("bad");
        f.username = QString::fromUtf8(c.user);
        f.domain = QString::fromUtf8(c.domain);
        f.port = c.port;
        const auto error = failureOf(engine->registerAccount(SipAccount(f), QStringLiteral("x")));
        ASSERT_TRUE(error) << c.user;
        EXPECT_EQ(error->message(), QString::fromUtf8(c.message));
        EXPECT_FALSE(error->code());
    }
    EXPECT_TRUE(engine->registrations().isEmpty());
}

namespace {

/// A host name of `length` characters: labels of 63 letters joined by dots.
QString hostOfLength(int length)
{
    QString host;
    while (host.size() < length)
        host += host.size() % 64 == 63 ? QLatin1Char('.') : QLatin1Char('h');
    return host;
}

} // namespace

TEST_F(Registration, Register_OverLongTextsOrNulPassword_RefusedBeforeReachingSip)
{
    // A user name of 1024 characters made the SIP stack crash when the registrar challenged
    // the REGISTER; texts past their bounds and a password the stack would cut short are
    // refused before anything is sent.
    const QString nul(QChar(u'\0'));
    struct Case
    {
        const char *what;
        QString user;
        std::optional<QString> authUser;
        std::optional<QString> displayName;
        QString domain;
        QString password;
        QString message;
    };
    const std::nullopt_t none = std::nullopt;
    const QString local = QStringLiteral("127.0.0.1");
    const Case cases[] = {
        {"user of 1024", QString(1024, QLatin1Char('u')), none, none, local, QStringLiteral("x"),
         QStringLiteral("Usuario SIP inválido: como máximo 256 caracteres")},
        {"user of 257", QString(257, QLatin1Char('v')), none, none, local, QStringLiteral("x"),
         QStringLiteral("Usuario SIP inválido: como máximo 256 caracteres")},
        {"authentication user of 257", QStringLiteral("alice"), QString(257, QLatin1Char('w')),
         none, local, QStringLiteral("x"),
         QStringLiteral("Usuario de autenticación inválido: como máximo 256 caracteres")},
        {"display name of 257", QStringLiteral("alice"), none, QString(257, QLatin1Char('x')),
         local, QStringLiteral("x"),
         QStringLiteral("Nombre para mostrar inválido: como máximo 256 caracteres")},
        {"domain of 254", QStringLiteral("alice"), none, none, hostOfLength(254),
         QStringLiteral("x"), QStringLiteral("Host o IP inválido: como máximo 253 caracteres")},
        {"password with NUL", QStringLiteral("alice"), none, none, local,
         QStringLiteral("pw-alice") + nul + QStringLiteral("tail"),
         QStringLiteral("Contraseña inválida: no puede llevar el carácter nulo")},
    };
    for (const Case &c : cases) {
        SipAccount::Fields f;
        f.id = QStringLiteral("hostile");
        f.username = c.user;
        f.authUsername = c.authUser;
        f.displayName = c.displayName;
        f.domain = c.domain;
        f.port = registrar->port();
        const auto error = failureOf(engine->registerAccount(SipAccount(f), c.password));
        ASSERT_TRUE(error) << c.what;
        EXPECT_EQ(error->message(), c.message) << c.what;
        EXPECT_FALSE(error->code()) << c.what;
    }
    // AND nothing reached the registrar, and the line is not tracked
    vtest::runFor(100); // nothing is sent meanwhile
    EXPECT_FALSE(registrar->log().contains(QString(257, QLatin1Char('v'))))
        << "a REGISTER was sent";
    EXPECT_FALSE(registrar->log().contains(QStringLiteral("hostile")));
    EXPECT_TRUE(engine->registrations().isEmpty());
    EXPECT_TRUE(recorder->statesOf(QStringLiteral("hostile")).isEmpty());
}

TEST_F(Registration, Register_TextsAtTheirBounds_AnswerTheChallenge)
{
    // GIVEN a line whose user, authentication user and display name are as long as allowed
    // (the From header then stays far below the length at which the stack fails: user,
    // display name and domain together near 1020 characters)
    const QString authUser(256, QLatin1Char('c'));
    SipAccount::Fields f;
    f.id = QStringLiteral("bound");
    f.domain = QStringLiteral("127.0.0.1");
    f.port = registrar->port();
    f.username = QString(256, QLatin1Char('b'));
    f.authUsername = authUser;
    f.displayName = QString(256, QLatin1Char('D'));
    // WHEN it registers
    const auto error = failureOf(engine->registerAccount(SipAccount(f), testPassword(authUser)));
    // THEN the stack answered the challenge with digest credentials the registrar accepted
    // (its own location table refuses addresses this long, which fails the registration)
    EXPECT_TRUE(vtest::waitUntil(
        [&] { return registrar->log().contains(QStringLiteral("accepted-register ") + authUser); },
        5000))
        << (error ? error->toString().toStdString() : std::string("registered"));
}

TEST_F(Registration, Call_OverLongTarget_RefusedBeforeReachingSip)
{
    // GIVEN a registered line
    ASSERT_FALSE(failureOf(engine->registerAccount(
        testAccount(QStringLiteral("l1"), QStringLiteral("kate"), registrar->port()),
        testPassword(QStringLiteral("kate")))));
    const QString port = QString::number(registrar->port());
    // WHEN targets whose user or host is past its bound are dialled
    const QString targets[] = {
        QString(1024, QLatin1Char('t')) + QStringLiteral("@127.0.0.1:") + port,
        QString(257, QLatin1Char('t')),
        QStringLiteral("sip:200@") + hostOfLength(254),
    };
    for (const QString &target : targets) {
        const auto error = failureOf(engine->call(target, QStringLiteral("l1")));
        // THEN each is refused with the bounds, and no call starts
        ASSERT_TRUE(error) << target.size();
        EXPECT_EQ(
            error->message(),
            QStringLiteral(
                "Dirección SIP inválida: como máximo 256 caracteres de usuario y 253 de host"));
    }
    vtest::runFor(100); // nothing is sent meanwhile
    EXPECT_TRUE(recorder->calls.empty());
    EXPECT_FALSE(registrar->log().contains(QString(257, QLatin1Char('t'))));
}

TEST_F(Registration, Register_Wss_RefusedBeforeTheCoreExists)
{
    SipAccount::Fields f;
    f.domain = QStringLiteral("pbx");
    f.username = QStringLiteral("u");
    f.transport = SipTransport::wss;
    const auto error = failureOf(engine->registerAccount(SipAccount(f), QStringLiteral("x")));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(),
              QStringLiteral("WSS es solo para la versión web; en nativo usar UDP, TCP o TLS"));
    EXPECT_FALSE(engine->hasCore());
}

TEST_F(Registration, NonCoreOperations_BeforeStart_DoNotLoadLiblinphone)
{
    awaitTask(
        engine->setAudioRoutes({{QStringLiteral("l1"), AudioRoute{.input = QStringLiteral("x")}}}));
    awaitTask(engine->setContactRingtones(
        {{QStringLiteral("200"), QStringLiteral("builtin:oldphone-mono.wav")}}));
    awaitTask(engine->setCallAudioSettings({200, false}));
    awaitTask(engine->unregister(QStringLiteral("l1")));
    awaitTask(engine->stopLocalPlayback());
    EXPECT_EQ(awaitTask(engine->stopMicRecording()), std::chrono::milliseconds(0));
    EXPECT_EQ(engine->micRecordingLevel(), 0.0);
    EXPECT_TRUE(engine->activeCalls().isEmpty());
    EXPECT_FALSE(engine->hasCore());
    vtest::runFor(50); // nothing is reported meanwhile either
    EXPECT_TRUE(recorder->registrations.empty());
}

TEST_F(Registration, Unregister_RingingCall_EndsItAndStopsTracking)
{
    // GIVEN a registered line with an outgoing call that rings at a sipp peer
    SippPeer peer(dir.path(), QStringLiteral("ring"));
    ASSERT_TRUE(peer.start(ringingScenario(), 1, 20));
    ASSERT_FALSE(failureOf(engine->registerAccount(
        testAccount(QStringLiteral("l1"), QStringLiteral("erin"), registrar->port()),
        testPassword(QStringLiteral("erin")))));
    const SipCall call =
        awaitTask(engine->call(peer.uri(QStringLiteral("ring")), QStringLiteral("l1")));
    ASSERT_TRUE(vtest::waitUntil(
        [&] {
            const auto last = recorder->lastOf(call.id());
            return last && last->state() == CallState::remoteRinging;
        },
        5000))
        << peer.log().toStdString();
    // WHEN the line is unregistered
    awaitTask(engine->unregister(QStringLiteral("l1")));
    // THEN the call ends with the unregistration as its reason, and the line is not tracked
    ASSERT_TRUE(vtest::waitUntil([&] { return !recorder->lastOf(call.id())->isLive(); }, 5000));
    EXPECT_EQ(recorder->lastOf(call.id())->state(), CallState::ended);
    EXPECT_EQ(recorder->lastOf(call.id())->endReason(), QStringLiteral("Cuenta desregistrada"));
    EXPECT_FALSE(engine->registrations().contains(QStringLiteral("l1")));
    EXPECT_EQ(recorder->statesOf(QStringLiteral("l1")).last(), QStringLiteral("unregistered"));
    EXPECT_TRUE(engine->activeCalls().isEmpty());
}

TEST_F(Registration, Dispose_RegisteredLine_UnregistersAndClosesEverything)
{
    // GIVEN a registered line
    ASSERT_FALSE(failureOf(engine->registerAccount(
        testAccount(QStringLiteral("l1"), QStringLiteral("frank"), registrar->port()),
        testPassword(QStringLiteral("frank")))));
    // WHEN the engine is disposed (twice)
    awaitTask(engine->dispose());
    awaitTask(engine->dispose());
    vtest::waitUntil([&] { return recorder->registrationsClosed && recorder->callsClosed; }, 5000);
    // THEN the line reported unregistered and both streams are closed
    EXPECT_EQ(recorder->statesOf(QStringLiteral("l1")).last(), QStringLiteral("unregistered"));
    EXPECT_TRUE(recorder->registrationsClosed);
    EXPECT_TRUE(recorder->callsClosed);
    EXPECT_TRUE(engine->registrationChanges()->isClosed());
    EXPECT_TRUE(engine->callUpdates()->isClosed());
    // AND every core operation fails, the others act on an empty engine
    const std::optional<SipException> errors[] = {
        failureOf(engine->registerAccount(
            testAccount(QStringLiteral("l2"), QStringLiteral("frank"), registrar->port()),
            QStringLiteral("x"))),
        failureOf(engine->playKeyTone(QStringLiteral("5"))),
        failureOf(engine->audioDevices()),
    };
    for (const auto &error : errors) {
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message(), QStringLiteral("El motor SIP ya se cerró"));
    }
    EXPECT_FALSE(failureOf(engine->unregister(QStringLiteral("l1"))));
    EXPECT_TRUE(engine->registrations().isEmpty());
}

TEST_F(Registration, NoSoundServer_EngineWorks_AndAnEmptyRecordingHasNoLength)
{
    // GIVEN no sound server (the test runs without one)
    // THEN the engine lists what liblinphone reports
    const auto devices = awaitTask(engine->audioDevices(true));
    for (const auto &device : devices)
        EXPECT_FALSE(device.id().isEmpty());
    EXPECT_FALSE(failureOf(engine->playKeyTone(QStringLiteral("5"))));
    // WHEN the microphone "records" with no capture device
    const QString path = dir.path() + QStringLiteral("/mic.wav");
    ASSERT_FALSE(failureOf(engine->startMicRecording(path)));
    vtest::runFor(600); // a recording of 0.6 s
    // THEN the file holds only its header, and stopping gives a length of zero, not a failure
    const auto stopped = failureOf(engine->stopMicRecording());
    EXPECT_LE(QFileInfo(path).size(), 44);
    EXPECT_FALSE(stopped) << stopped->message().toStdString();
    EXPECT_EQ(engine->micRecordingLevel(), 0.0);
    ASSERT_FALSE(failureOf(engine->startMicRecording(path)));
    EXPECT_EQ(awaitTask(engine->stopMicRecording()), std::chrono::milliseconds(0));
}

TEST_F(Registration, TwoLines_CodecUnionAndDefaultAccount)
{
    void *core = nullptr;
    auto sym = [](const char *name) { return ::dlsym(RTLD_DEFAULT, name); };
    auto defaultLineOnCore = [&] {
        using Get = void *(*)(void *);
        using Text = const char *(*)(void *);
        void *proxy = reinterpret_cast<Get>(sym("linphone_core_get_default_proxy_config"))(core);
        const char *idkey =
            proxy ? reinterpret_cast<Text>(sym("linphone_proxy_config_get_idkey"))(proxy) : nullptr;
        return QString::fromUtf8(idkey ? idkey : "");
    };
    auto enabledCodecsOnCore = [&] {
        using List = BctbxList *(*)(void *);
        using Text = const char *(*)(void *);
        using Flag = unsigned char (*)(void *);
        QStringList names;
        BctbxList *list =
            reinterpret_cast<List>(sym("linphone_core_get_audio_payload_types"))(core);
        forEachListElement(list, [&](void *pt) {
            if (reinterpret_cast<Flag>(sym("linphone_payload_type_enabled"))(pt))
                names << QString::fromUtf8(
                    reinterpret_cast<Text>(sym("linphone_payload_type_get_mime_type"))(pt));
        });
        names.removeDuplicates();
        names.sort();
        return names;
    };
    // (liblinphone is read on its core thread)
    auto defaultLine = [&] {
        QString line;
        engine->runOnCoreThread([&](void *) { line = defaultLineOnCore(); });
        return line;
    };
    auto enabledCodecs = [&] {
        QStringList names;
        engine->runOnCoreThread([&](void *) { names = enabledCodecsOnCore(); });
        return names;
    };
    // GIVEN line l1 with PCMU and PCMA, then line l2 with G722
    ASSERT_FALSE(failureOf(engine->registerAccount(
        testAccount(QStringLiteral("l1"), QStringLiteral("hana"), registrar->port()),
        testPassword(QStringLiteral("hana")))));
    core = engine->nativeCore();
    ASSERT_FALSE(
        failureOf(engine->registerAccount(testAccount(QStringLiteral("l2"), QStringLiteral("ivan"),
                                                      registrar->port(), {QStringLiteral("g722")}),
                                          testPassword(QStringLiteral("ivan")))));
    // THEN exactly the union of their codecs is enabled, and the first line is the default
    EXPECT_EQ(enabledCodecs(), (QStringList{QStringLiteral("G722"), QStringLiteral("PCMA"),
                                            QStringLiteral("PCMU")}));
    EXPECT_EQ(defaultLine(), QStringLiteral("l1"));
    // WHEN the first line is unregistered THEN the second becomes the default, codecs stay
    awaitTask(engine->unregister(QStringLiteral("l1")));
    EXPECT_EQ(defaultLine(), QStringLiteral("l2"));
    EXPECT_EQ(enabledCodecs(), (QStringList{QStringLiteral("G722"), QStringLiteral("PCMA"),
                                            QStringLiteral("PCMU")}));
    EXPECT_EQ(engine->registrations().keys(), QStringList{QStringLiteral("l2")});
}
