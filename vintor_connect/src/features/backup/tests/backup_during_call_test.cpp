// A backup imported while a line is in a call, with the real SIP engine: two lines of one central
// registered at a local Kamailio, a sipp caller talking to the first one. The call goes on, no
// line registers again for the same data, and a line whose connection changed registers again
// at once when idle, or once its call has ended.
#include "accounts_test_support.h"
#include "engine_test_support.h"
#include "features/account/account.h"
#include "features/backup/backup.h"
#include "features/call/call.h"
#include "features/centrals/centrals.h"
#include "features/codes/codes.h"
#include "features/contacts/contacts.h"

#include <QTemporaryDir>

#include <nlohmann/json.hpp>

using namespace vintor;
using namespace accounts_test;

namespace {

using Json = nlohmann::ordered_json;

/// `text` with the display name of the line `lineId` set to `name` wherever the document holds
/// that line's account.
QString withDisplayName(const QString &text, const QString &lineId, const QString &name)
{
    Json document = Json::parse(text.toStdString());
    const std::string id = lineId.toStdString();
    const auto visit = [&](auto &self, Json &node) -> void {
        if (node.is_object()) {
            if (node.contains("id") && node["id"] == id && node.contains("username"))
                node["displayName"] = name.toStdString();
            for (auto &[key, value] : node.items())
                self(self, value);
        } else if (node.is_array()) {
            for (auto &value : node)
                self(self, value);
        }
    };
    visit(visit, document);
    return QString::fromStdString(document.dump(2));
}

} // namespace

class BackupDuringCall : public ShippedConfigTest
{
protected:
    void SetUp() override
    {
        ShippedConfigTest::SetUp();
        registrar = std::make_unique<KamailioRegistrar>(dir.path());
        ASSERT_TRUE(registrar->start()) << registrar->log().toStdString();
        engine = std::make_unique<LinphoneSipEngine>(dir.path() + QStringLiteral("/linphone"),
                                                     dir.path() + QStringLiteral("/logs"));
        vault = std::make_shared<PasswordVault>(
            std::make_shared<MemorySecretStore>(), std::make_shared<MemorySecretStore>(),
            []() -> QCoro::Task<bool> { co_return false; },
            [](bool) -> QCoro::Task<void> { co_return; });
        repository = std::make_unique<AccountRepository>(vault);
        controller = std::make_unique<SipController>(
            engine.get(), [](const QString &) { return false; },
            [](const QString &, CallDirection) { return SipController::StartMuting(); });
        centrals = std::make_unique<CentralsNotifier>();
        await(centrals->loaded());
        accounts =
            std::make_unique<AccountsNotifier>(repository.get(), centrals.get(), controller.get());
        await(accounts->bootstrap());
        contacts = std::make_unique<ContactsNotifier>();
        ASSERT_TRUE(vtest::waitUntil([&] { return contacts->isLoaded(); }));
        codes = std::make_unique<FeatureCodesNotifier>();
        await(codes->loaded());
        service = std::make_unique<BackupService>(
            BackupService::Sources{*accounts, *centrals, *contacts, *codes});

        await(centrals->save(
            Central({QStringLiteral("pbx-1"), QStringLiteral("Local"), QStringLiteral("127.0.0.1"),
                     registrar->port(), SipTransport::udp, std::nullopt})));
        for (const QString &user : {QStringLiteral("201"), QStringLiteral("202")}) {
            const auto saved =
                await(accounts->save(testAccount(QStringLiteral("l") + user, user, 5060),
                                     QStringLiteral("pbx-1"), testPassword(user), true));
            ASSERT_TRUE(saved.isSuccess()) << saved.toString().toStdString();
        }
        ASSERT_TRUE(controller->state().isRegistered(QStringLiteral("l201")));
        ASSERT_TRUE(controller->state().isRegistered(QStringLiteral("l202")));
    }
    void TearDown() override
    {
        service.reset();
        codes.reset();
        contacts.reset();
        accounts.reset();
        centrals.reset();
        if (engine)
            awaitTask(engine->dispose());
        controller.reset();
        engine.reset();
        ShippedConfigTest::TearDown();
    }

    /// A sipp caller rings 201 and the operator answers: the connected call's id.
    QString answeredCallFromSipp()
    {
        const bool started = caller.start(
            vtest::callerScenario(QStringLiteral("201"), registrar->port(), freeUdpPort()), 1, 90);
        EXPECT_TRUE(started) << caller.log().toStdString();
        QString id;
        vtest::waitUntil(
            [&] {
                const QList<SipCall> calls = controller->state().callsOf(QStringLiteral("l201"));
                if (!calls.isEmpty())
                    id = calls.first().id();
                return !id.isEmpty();
            },
            10000);
        EXPECT_FALSE(id.isEmpty()) << caller.log().toStdString();
        if (id.isEmpty())
            return id;
        const auto answered = await(controller->answer(id));
        EXPECT_TRUE(answered.isSuccess()) << answered.toString().toStdString();
        EXPECT_TRUE(vtest::waitUntil([&] { return isConnected(id); }, 10000));
        return id;
    }
    bool isConnected(const QString &callId) const
    {
        const auto call = controller->state().calls().value(callId);
        return call && call->state() == CallState::connected;
    }
    /// REGISTERs of `user` the registrar accepted so far (refreshes come only after 600 s).
    int acceptedRegisters(const QString &user) const
    {
        return int(registrar->log().count(QStringLiteral("accepted-register ") + user +
                                          QStringLiteral(" expires=")));
    }
    QString displayNameKnown(const QString &lineId) const
    {
        return controller->knownLines().value(lineId).displayName().value_or(QString());
    }
    BackupImportOutcome importText(const QString &text, bool replace)
    {
        return await(service->importData(BackupCodec::decode(text), everything, true, replace));
    }
    /// Hangs the call up and waits until the caller has seen it end well.
    void hangUp(const QString &callId)
    {
        const auto hungUp = await(controller->hangup(callId));
        ASSERT_TRUE(hungUp.isSuccess()) << hungUp.toString().toStdString();
        int exitCode = -1;
        EXPECT_TRUE(caller.waitForExit(15000, &exitCode)) << caller.log().toStdString();
        EXPECT_EQ(exitCode, 0) << caller.log().toStdString();
    }

    const QSet<BackupPart> everything{BackupPart::centrals, BackupPart::accounts,
                                      BackupPart::contacts, BackupPart::featureCodes};
    QTemporaryDir dir;
    std::unique_ptr<KamailioRegistrar> registrar;
    SippPeer caller{dir.path(), QStringLiteral("caller")};
    std::unique_ptr<LinphoneSipEngine> engine;
    std::shared_ptr<PasswordVault> vault;
    std::unique_ptr<AccountRepository> repository;
    std::unique_ptr<SipController> controller;
    std::unique_ptr<CentralsNotifier> centrals;
    std::unique_ptr<AccountsNotifier> accounts;
    std::unique_ptr<ContactsNotifier> contacts;
    std::unique_ptr<FeatureCodesNotifier> codes;
    std::unique_ptr<BackupService> service;
};

TEST_F(BackupDuringCall, ImportOfTheSameData_MergedOrReplacing_TheCallGoesOnAndNoLineReRegisters)
{
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replace" : "merge");
        // GIVEN a call connected on 201 and the configuration just exported, with passwords
        const QString callId = answeredCallFromSipp();
        ASSERT_FALSE(callId.isEmpty());
        const QString exported = await(service->exportText(everything, true));
        const int registers201 = acceptedRegisters(QStringLiteral("201"));
        const int registers202 = acceptedRegisters(QStringLiteral("202"));

        // WHEN the file is imported during the call
        const BackupImportOutcome outcome = importText(exported, replace);

        // THEN the import went through, the call is still connected and the caller got no BYE
        EXPECT_NE(outcome.kind, BackupImportOutcome::Kind::error) << outcome.message.toStdString();
        EXPECT_TRUE(isConnected(callId));
        EXPECT_FALSE(caller.messages().contains(QStringLiteral("BYE sip:")))
            << caller.messages().toStdString();
        // AND neither line left the registrar nor registered again
        EXPECT_EQ(registrar->unregistersOf(QStringLiteral("201")), 0);
        EXPECT_EQ(registrar->unregistersOf(QStringLiteral("202")), 0);
        EXPECT_EQ(acceptedRegisters(QStringLiteral("201")), registers201);
        EXPECT_EQ(acceptedRegisters(QStringLiteral("202")), registers202);
        EXPECT_TRUE(controller->state().isRegistered(QStringLiteral("l201")));
        EXPECT_TRUE(controller->state().isRegistered(QStringLiteral("l202")));

        // AND the call ends only when the operator hangs up
        hangUp(callId);
        caller.stop();
    }
}

TEST_F(BackupDuringCall, ImportOfChangedLines_TheIdleLineAtOnceTheLineInACallOnceItEnds)
{
    // GIVEN a call connected on 201, and an export in which both lines have another display name
    const QString callId = answeredCallFromSipp();
    ASSERT_FALSE(callId.isEmpty());
    QString changed = await(service->exportText(everything, true));
    changed = withDisplayName(changed, QStringLiteral("l201"), QStringLiteral("Ventas"));
    changed = withDisplayName(changed, QStringLiteral("l202"), QStringLiteral("Soporte"));
    const int registers201 = acceptedRegisters(QStringLiteral("201"));
    const int registers202 = acceptedRegisters(QStringLiteral("202"));

    // WHEN it is merged during the call
    const BackupImportOutcome outcome = importText(changed, false);
    EXPECT_NE(outcome.kind, BackupImportOutcome::Kind::error) << outcome.message.toStdString();

    // THEN 202, without a call, registers again with its new name at once
    EXPECT_TRUE(vtest::waitUntil(
        [&] {
            return displayNameKnown(QStringLiteral("l202")) == QLatin1String("Soporte") &&
                   controller->state().isRegistered(QStringLiteral("l202")) &&
                   acceptedRegisters(QStringLiteral("202")) > registers202;
        },
        10000));
    // AND 201 keeps its call and its registration as they were
    EXPECT_TRUE(isConnected(callId));
    EXPECT_FALSE(caller.messages().contains(QStringLiteral("BYE sip:")));
    EXPECT_EQ(registrar->unregistersOf(QStringLiteral("201")), 0);
    EXPECT_EQ(acceptedRegisters(QStringLiteral("201")), registers201);
    EXPECT_TRUE(displayNameKnown(QStringLiteral("l201")).isEmpty());
    EXPECT_EQ(accounts->byId(QStringLiteral("l201"))->account().displayName(),
              QStringLiteral("Ventas"));

    // WHEN the operator hangs up
    hangUp(callId);
    // THEN 201 registers again with what was imported
    EXPECT_TRUE(vtest::waitUntil(
        [&] {
            return displayNameKnown(QStringLiteral("l201")) == QLatin1String("Ventas") &&
                   controller->state().isRegistered(QStringLiteral("l201")) &&
                   acceptedRegisters(QStringLiteral("201")) > registers201;
        },
        10000))
        << registrar->log().toStdString();
}
