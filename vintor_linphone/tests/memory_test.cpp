// What a line's register/unregister cycles leave behind in liblinphone, against a real
// Kamailio. belle-sip's count of live objects is process-wide, hence a test program of its own.
#include "engine_test_support.h"

#include <QRegularExpression>

#include <dlfcn.h>

#include <map>

using namespace vintor;

namespace {

template <typename F> F symbol(const char *name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_DEFAULT, name));
}

int listLength(const BctbxList *list)
{
    int length = 0;
    forEachListElement(list, [&](void *) { ++length; });
    return length;
}

struct CoreHoldings
{
    int accounts = 0;
    int proxyConfigs = 0;
    int authInfos = 0;
};

class RegisterCycles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(registrar.start()) << registrar.log().toStdString();
        engine = std::make_unique<LinphoneSipEngine>(dir.path() + QStringLiteral("/data/linphone"),
                                                     dir.path() + QStringLiteral("/logs"));
        // belle-sip's dump of its live objects goes to the log at its message level too.
        engine->setSipMessageLog(true);
    }
    void TearDown() override
    {
        if (engine)
            awaitTask(engine->dispose());
    }

    /// What the core holds for lines (read on its thread).
    CoreHoldings holdings()
    {
        CoreHoldings held;
        engine->runOnCoreThread([&](void *core) {
            using List = const BctbxList *(*)(const void *);
            held.accounts = listLength(symbol<List>("linphone_core_get_account_list")(core));
            held.proxyConfigs =
                listLength(symbol<List>("linphone_core_get_proxy_config_list")(core));
            held.authInfos = listLength(symbol<List>("linphone_core_get_auth_info_list")(core));
        });
        return held;
    }
    /// belle-sip's objects created since its count was started and still alive.
    int liveSipObjects()
    {
        int count = 0;
        engine->runOnCoreThread(
            [&](void *) { count = symbol<int (*)()>("belle_sip_object_get_object_count")(); });
        return count;
    }
    void startCountingSipObjects()
    {
        engine->runOnCoreThread(
            [](void *) { symbol<void (*)(int)>("belle_sip_object_enable_leak_detector")(1); });
    }
    /// The live objects by type, as belle-sip writes them to the engine's log.
    QString liveSipObjectTypes()
    {
        const auto dumps = [&] {
            return fileText(dir.path() + QStringLiteral("/logs/linphone.log"))
                .count(QStringLiteral("List of leaked objects"));
        };
        const qsizetype before = dumps();
        engine->runOnCoreThread(
            [](void *) { symbol<void (*)()>("belle_sip_object_dump_active_objects")(); });
        // The dump reaches the log file from the core thread's logger.
        vtest::waitUntil([&] { return dumps() > before; }, 5000, 20);
        const QString log = fileText(dir.path() + QStringLiteral("/logs/linphone.log"));
        const QString dump = log.mid(log.lastIndexOf(QStringLiteral("List of leaked objects")));
        static const QRegularExpression entry(QStringLiteral("warning-([A-Za-z_:]+)\\(0x"));
        std::map<QString, int> types;
        for (auto it = entry.globalMatch(dump); it.hasNext();)
            ++types[it.next().captured(1)];
        QString text;
        for (const auto &[type, count] : types)
            text += QStringLiteral("%1 %2\n").arg(count).arg(type);
        return text;
    }
    bool cycle(const SipAccount &account)
    {
        if (failureOf(engine->registerAccount(account, testPassword(account.username()))))
            return false;
        awaitTask(engine->unregister(account.id()));
        return true;
    }

    QTemporaryDir dir;
    KamailioRegistrar registrar{dir.path()};
    std::unique_ptr<LinphoneSipEngine> engine;
};

} // namespace

TEST_F(RegisterCycles, RemovedLinesLeaveNothingOfTheirsInTheCore)
{
    constexpr int cycleCount = 20;
    const SipAccount account =
        testAccount(QStringLiteral("l1"), QStringLiteral("carol"), registrar.port());
    // GIVEN a line registered and unregistered once (the stack's transport to the registrar
    // exists), and belle-sip counting the objects created from then on
    ASSERT_TRUE(cycle(account));
    startCountingSipObjects();
    const int atStart = liveSipObjects();
    // WHEN the line registers and unregisters again and again
    for (int i = 0; i < cycleCount; ++i) {
        ASSERT_TRUE(cycle(account)) << "cycle " << i;
        // THEN after each cycle the core holds no account and no credentials of it, and the
        // engine no longer tracks it
        const CoreHoldings held = holdings();
        EXPECT_EQ(held.accounts, 0) << "cycle " << i;
        EXPECT_EQ(held.proxyConfigs, 0) << "cycle " << i;
        EXPECT_EQ(held.authInfos, 0) << "cycle " << i;
        EXPECT_TRUE(engine->registrations().isEmpty()) << "cycle " << i;
    }
    // AND once liblinphone lets go of the removed accounts (it keeps each one for 32 s so that
    // a late unREGISTER can still authenticate), what the cycles created is gone, but for the
    // Call-ID that belle-sip keeps with the digest context of each challenged REGISTER (one a
    // cycle, until the core closes)
    EXPECT_GT(liveSipObjects(), atStart + cycleCount * 10);
    // (the count is kept as first seen at or below the bound: a later look can catch a
    // transaction of the core's own in flight)
    int live = liveSipObjects();
    bool settled = live <= atStart + cycleCount;
    vtest::waitUntil(
        [&] {
            if (!settled) {
                live = liveSipObjects();
                settled = live <= atStart + cycleCount;
            }
            return settled;
        },
        60000, 250);
    EXPECT_LE(live, atStart + cycleCount) << liveSipObjectTypes().toStdString();
}
