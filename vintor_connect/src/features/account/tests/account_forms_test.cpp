// The line and central editors' form objects over real holders: SQLite records in a private
// folder, the password vault over memory stores, the call controller over the fake engine.
#include "accounts_test_support.h"
#include "fake_sip_engine.h"
#include "features/account/account.h"
#include "features/account/domain/account_form_rules.h"
#include "features/account/presentation/account_edit_form.h"
#include "features/call/call.h"
#include "features/centrals/data/centrals_notifier.h"
#include "features/centrals/presentation/central_edit_form.h"
#include "features/centrals/presentation/centrals_qml.h"
#include "sip_uri_check.h"
#include <vtest/await.h>

using namespace vintor;
using namespace accounts_test;

namespace {

/// A store that refuses every write, as a locked keychain or an unwritable file does.
class RefusingStore : public MemorySecretStore
{
public:
    QCoro::Task<void> write(QString, QString) override
    {
        throw SecretStoreError(QStringLiteral("keychain_locked"), QStringLiteral("bloqueado"));
        co_return;
    }
};

Central central(const QString &id, const QString &domain, std::optional<QString> name = {})
{
    return Central({id, std::move(name), domain, 5060, SipTransport::udp, std::nullopt});
}

class FormsTest : public ShippedConfigTest
{
protected:
    void SetUp() override
    {
        ShippedConfigTest::SetUp();
        makeHolders(std::make_shared<MemorySecretStore>(), false);
    }
    void TearDown() override
    {
        dropHolders();
        ShippedConfigTest::TearDown();
    }
    void dropHolders()
    {
        accounts.reset();
        centrals.reset();
        controller.reset();
        repository.reset();
    }
    void
    makeHolders(std::shared_ptr<SecretStore> keychainStore, bool plain,
                std::shared_ptr<SecretStore> plainStore = std::make_shared<MemorySecretStore>())
    {
        keychain = keychainStore;
        vault = std::make_shared<PasswordVault>(
            std::move(keychainStore), std::move(plainStore),
            [plain]() -> QCoro::Task<bool> { co_return plain; },
            [](bool) -> QCoro::Task<void> { co_return; });
        repository = std::make_unique<AccountRepository>(vault);
        controller = std::make_unique<SipController>(
            &engine, [](const QString &) { return false; },
            [](const QString &, CallDirection) { return SipController::StartMuting(); });
        centrals = std::make_unique<CentralsNotifier>();
        await(centrals->loaded());
        accounts =
            std::make_unique<AccountsNotifier>(repository.get(), centrals.get(), controller.get());
    }
    std::unique_ptr<AccountEditForm> newLineForm(std::optional<QString> preselect = {})
    {
        auto form = std::make_unique<AccountEditForm>(accounts.get(), centrals.get());
        form->start(newSipAccount(), true, std::move(preselect));
        return form;
    }
    /// A saved line "201" on the central, registered or not.
    QString storedLine(const QString &centralId, const QString &user = QStringLiteral("201"),
                       bool registerLine = false)
    {
        SipAccount::Fields f;
        f.id = QStringLiteral("acc-") + user;
        f.username = user;
        EXPECT_TRUE(await(accounts->save(SipAccount(f), centralId, QStringLiteral("pw-") + user,
                                         registerLine))
                        .isSuccess());
        return f.id;
    }

    FakeSipEngine engine;
    std::shared_ptr<SecretStore> keychain;
    std::shared_ptr<PasswordVault> vault;
    std::unique_ptr<AccountRepository> repository;
    std::unique_ptr<SipController> controller;
    std::unique_ptr<CentralsNotifier> centrals;
    std::unique_ptr<AccountsNotifier> accounts;
};

} // namespace

TEST(AccountFormRules, TagsAndAuthenticationUserChecks)
{
    // Tags: trimmed, empty parts and repeats dropped, first appearance kept, case kept
    EXPECT_EQ(normalizeTags(QStringLiteral("  Ventas , ,Turno noche,Ventas, ventas ,")),
              (QStringList{QStringLiteral("Ventas"), QStringLiteral("Turno noche"),
                           QStringLiteral("ventas")}));
    EXPECT_TRUE(normalizeTags(QStringLiteral(" , ")).isEmpty());

    const QString warning =
        QStringLiteral("No parece un interno. Si es una contraseña, "
                       "borrala: este campo se envía y se guarda sin proteger.");
    struct Case
    {
        const char *auth;
        const char *password;
        std::optional<QString> warning;
        std::optional<QString> error;
    };
    const Case cases[] = {
        {"", "x", {}, {}},
        {" 201 ", "x", {}, {}},
        {"alice", "secret", warning, {}},
        {" secret ", "secret", warning,
         QStringLiteral("Es la contraseña: va en \"Contraseña SIP\", no acá")},
        {"201", "201", {}, QStringLiteral("Es la contraseña: va en \"Contraseña SIP\", no acá")},
        {"a;b=c", "x", warning, invalidAuthUserMessage},
        {"a%41", "x", warning, invalidAuthUserMessage},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(authUsernameWarning(QString::fromUtf8(c.auth)), c.warning) << c.auth;
        EXPECT_EQ(authUsernameError(QString::fromUtf8(c.auth), QString::fromUtf8(c.password)),
                  c.error)
            << c.auth;
    }
}

TEST_F(FormsTest, AccountForm_EmptyFields_MessagesAfterTheAttemptAndNothingSaved)
{
    // GIVEN a new line's form with two centrals and no preselection
    await(centrals->save(central(QStringLiteral("pbx-1"), QStringLiteral("a.example"))));
    await(centrals->save(central(QStringLiteral("pbx-2"), QStringLiteral("b.example"))));
    auto form = newLineForm();
    EXPECT_EQ(form->stackTitle(), QStringLiteral("Nueva cuenta"));
    EXPECT_EQ(form->centralIndex(), -1);
    // THEN nothing shows before a save is tried
    EXPECT_TRUE(form->usernameError().isEmpty());

    // WHEN saved empty
    const auto outcome = await(form->save(true));

    // THEN every required field has its message, and nothing was stored or registered
    EXPECT_EQ(outcome.outcome, AccountEditForm::Outcome::Invalid);
    EXPECT_EQ(form->centralError(), QStringLiteral("Elegí o creá una central"));
    EXPECT_EQ(form->usernameError(), QStringLiteral("Obligatorio"));
    EXPECT_EQ(form->passwordError(), QStringLiteral("Obligatoria"));
    EXPECT_TRUE(accounts->state().isEmpty());
    EXPECT_TRUE(engine.operationsNamed(QStringLiteral("registerAccount")).isEmpty());

    // AND an authentication user equal to the password blocks; letters only just warn
    form->setUsername(QStringLiteral("201"));
    form->setPassword(QStringLiteral("s3cret"));
    form->setCentralId(QStringLiteral("pbx-2"));
    form->setAuthUsername(QStringLiteral(" s3cret"));
    EXPECT_EQ(await(form->save(true)).outcome, AccountEditForm::Outcome::Invalid);
    EXPECT_FALSE(form->authUsernameError().isEmpty());
    form->setAuthUsername(QStringLiteral("alice"));
    EXPECT_FALSE(form->authUsernameWarning().isEmpty());
    EXPECT_TRUE(form->authUsernameError().isEmpty());
    EXPECT_EQ(await(form->save(true)).outcome, AccountEditForm::Outcome::Saved);
}

TEST_F(FormsTest, AccountForm_HostileFields_ClearMessageAndNothingStored)
{
    // GIVEN a central, and the texts the SIP stack cannot take: over-long ones (a user name of
    // 1024 characters crashed it at registration) and a password it would cut at a NUL
    await(centrals->save(central(QStringLiteral("pbx-1"), QStringLiteral("pbx.example"))));
    const QString nul(QChar(u'\0'));
    struct Case
    {
        const char *what;
        QString user;
        QString password;
        QString authUser;
        QString displayName;
        QString (AccountEditForm::*error)() const;
        QString message;
    };
    const Case cases[] = {
        {"user of 257", QString(257, QLatin1Char('2')), QStringLiteral("pw"), QString(), QString(),
         &AccountEditForm::usernameError,
         QStringLiteral("Interno inválido: como máximo 256 caracteres")},
        {"user of 1024", QString(1024, QLatin1Char('2')), QStringLiteral("pw"), QString(),
         QString(), &AccountEditForm::usernameError,
         QStringLiteral("Interno inválido: como máximo 256 caracteres")},
        {"authentication user of 257", QStringLiteral("201"), QStringLiteral("pw"),
         QString(257, QLatin1Char('9')), QString(), &AccountEditForm::authUsernameError,
         QStringLiteral("Usuario de autenticación inválido: como máximo 256 caracteres")},
        {"display name of 257", QStringLiteral("201"), QStringLiteral("pw"), QString(),
         QString(257, QLatin1Char('D')), &AccountEditForm::displayNameError,
         QStringLiteral("Nombre para mostrar inválido: como máximo 256 caracteres")},
        {"password with NUL inside", QStringLiteral("201"),
         QStringLiteral("pw") + nul + QStringLiteral("tail"), QString(), QString(),
         &AccountEditForm::passwordError,
         QStringLiteral("Contraseña inválida: no puede llevar el carácter nulo")},
        {"password that is one NUL", QStringLiteral("201"), nul, QString(), QString(),
         &AccountEditForm::passwordError,
         QStringLiteral("Contraseña inválida: no puede llevar el carácter nulo")},
    };
    for (const Case &c : cases) {
        auto form = newLineForm();
        form->setUsername(c.user);
        form->setPassword(c.password);
        form->setAuthUsername(c.authUser);
        form->setDisplayName(c.displayName);
        // WHEN saved and registered
        const auto outcome = await(form->save(true));
        // THEN the field says why, and nothing was stored or registered
        EXPECT_EQ(outcome.outcome, AccountEditForm::Outcome::Invalid) << c.what;
        EXPECT_EQ(((*form).*c.error)(), c.message) << c.what;
        EXPECT_FALSE(await(repository->readPassword(form->lineId()))) << c.what;
    }
    EXPECT_TRUE(accounts->state().isEmpty());
    EXPECT_TRUE(await(repository->loadAll()).value().isEmpty());
    EXPECT_TRUE(engine.operationsNamed(QStringLiteral("register")).isEmpty());

    // AND at their bounds the texts are saved and registered
    auto form = newLineForm();
    form->setUsername(QString(256, QLatin1Char('2')));
    form->setPassword(QStringLiteral("pw"));
    form->setAuthUsername(QString(256, QLatin1Char('9')));
    form->setDisplayName(QString(256, QLatin1Char('D')));
    EXPECT_EQ(await(form->save(true)).outcome, AccountEditForm::Outcome::Saved);
    EXPECT_EQ(engine.accounts().value(form->lineId()).username(), QString(256, QLatin1Char('2')));

    // AND an existing line keeps its stored password when a NUL is typed over it
    const QString id = storedLine(QStringLiteral("pbx-1"), QStringLiteral("202"));
    AccountEditForm edit(accounts.get(), centrals.get());
    edit.start(accounts->byId(id)->account(), false);
    edit.setPassword(QStringLiteral("new") + nul);
    EXPECT_EQ(await(edit.save(true)).outcome, AccountEditForm::Outcome::Invalid);
    EXPECT_EQ(edit.passwordError(), QStringLiteral("Contraseña inválida: no puede llevar el "
                                                   "carácter nulo"));
    EXPECT_EQ(await(repository->readPassword(id)), QStringLiteral("pw-202"));
}

TEST_F(FormsTest, AccountForm_CentralPreselection)
{
    // With exactly one central, a new line starts with it
    await(centrals->save(
        central(QStringLiteral("pbx-1"), QStringLiteral("a.example"), QStringLiteral("Oficina"))));
    EXPECT_EQ(newLineForm()->centralId(), QStringLiteral("pbx-1"));
    EXPECT_EQ(newLineForm()->centralHelp(), QStringLiteral("a.example:5060 · UDP"));
    // With two, none unless one is given; the items read "title · host:port" (just "host:port"
    // for a central without a name), so centrals on one host differ by their port
    Central::Fields other = central(QStringLiteral("pbx-2"), QStringLiteral("a.example")).fields();
    other.name = std::nullopt;
    other.port = 5080;
    await(centrals->save(Central(other)));
    EXPECT_EQ(newLineForm()->centralIndex(), -1);
    EXPECT_EQ(newLineForm(QStringLiteral("pbx-2"))->centralIndex(), 1);
    const QVariantList items = newLineForm()->centralItems();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].toMap().value(QStringLiteral("text")).toString(),
              QStringLiteral("Oficina · a.example:5060"));
    EXPECT_EQ(items[1].toMap().value(QStringLiteral("text")).toString(),
              QStringLiteral("a.example:5080"));
    // No central at all: the help says how to make one
    await(centrals->remove(QStringLiteral("pbx-1")));
    await(centrals->remove(QStringLiteral("pbx-2")));
    EXPECT_EQ(newLineForm()->centralHelp(),
              QStringLiteral("Todavía no hay centrales: creá una con +"));
}

TEST_F(FormsTest, AccountForm_SaveOutcomesAndTheirToasts)
{
    await(centrals->save(central(QStringLiteral("pbx-1"), QStringLiteral("pbx.example"))));

    // GIVEN a new line with a label and messy tags WHEN saved and registered
    auto form = newLineForm();
    form->setUsername(QStringLiteral(" 201 "));
    form->setPassword(QStringLiteral("pw 1"));
    form->setLabel(QStringLiteral("  Oficina "));
    form->setTags(QStringLiteral("Ventas, ,Turno noche , Ventas"));
    const auto registered = await(form->save(true));
    // THEN "Registrada: " and the title; the line carries the central and the clean tags
    EXPECT_EQ(registered.outcome, AccountEditForm::Outcome::Saved);
    EXPECT_EQ(registered.toast, QStringLiteral("Registrada: Oficina"));
    ASSERT_EQ(accounts->state().size(), 1);
    const SipAccount saved = accounts->state().first().account();
    EXPECT_EQ(saved.username(), QStringLiteral("201"));
    EXPECT_EQ(saved.domain(), QStringLiteral("pbx.example"));
    EXPECT_EQ(saved.tags(), (QStringList{QStringLiteral("Ventas"), QStringLiteral("Turno noche")}));
    EXPECT_EQ(engine.passwords().value(saved.id()), QStringLiteral("pw 1"));

    // A new line without a label is named by user, "@" and the domain it opened with (none)
    auto second = newLineForm();
    second->setUsername(QStringLiteral("202"));
    second->setPassword(QStringLiteral("pw2"));
    EXPECT_EQ(await(second->save(false)).toast, QStringLiteral("Guardada: 202@"));

    // A registration the engine refuses: saved, with the controller's message
    auto third = newLineForm();
    third->setUsername(QStringLiteral("203"));
    third->setPassword(QStringLiteral("pw3"));
    engine.failRegistrationOf(third->lineId(), SipException(QStringLiteral("Sin respuesta")));
    const auto failed = await(third->save(true));
    EXPECT_EQ(failed.outcome, AccountEditForm::Outcome::RegistrationFailed);
    EXPECT_TRUE(failed.toast.startsWith(QStringLiteral("Guardada, pero no se pudo registrar: ")))
        << failed.toast.toStdString();
    EXPECT_TRUE(accounts->byId(third->lineId()).has_value());
}

TEST_F(FormsTest, AccountForm_ExistingLine_StoredPasswordNeverEchoedAndKeptWhenLeftEmpty)
{
    await(centrals->save(central(QStringLiteral("pbx-1"), QStringLiteral("pbx.example"))));
    const QString id = storedLine(QStringLiteral("pbx-1"));

    // GIVEN the editor of a line with a stored password
    AccountEditForm form(accounts.get(), centrals.get());
    form.start(accounts->byId(id)->account(), false);
    ASSERT_TRUE(vtest::waitUntil([&] { return form.hasStoredPassword(); }, 3000));
    // THEN the field stays empty and no check asks for it
    EXPECT_EQ(form.stackTitle(), QStringLiteral("Editar cuenta"));
    EXPECT_TRUE(form.password().isEmpty());
    EXPECT_FALSE(form.passwordHelp().isEmpty());
    EXPECT_FALSE(form.passwordHelp().contains(QStringLiteral("pw-201")));
    EXPECT_EQ(form.deleteQuestion(),
              QStringLiteral("Se desregistra y se borra 201@pbx.example, con su contraseña."));

    // WHEN saved and registered with the field left empty
    const auto outcome = await(form.save(true));

    // THEN the stored password stays and registers the line
    EXPECT_EQ(outcome.toast, QStringLiteral("Registrada: 201@pbx.example"));
    EXPECT_EQ(await(repository->readPassword(id)), QStringLiteral("pw-201"));
    EXPECT_EQ(engine.passwords().value(id), QStringLiteral("pw-201"));

    // AND "Guardar sin registrar" unregisters it and clears its automatic registration
    EXPECT_EQ(await(form.save(false)).toast, QStringLiteral("Guardada: 201@pbx.example"));
    EXPECT_FALSE(accounts->byId(id)->autoRegister());
    EXPECT_TRUE(vtest::waitUntil([&] { return !controller->state().isRegistered(id); }, 3000));
}

TEST_F(FormsTest, AccountForm_KeychainRefusal_ThenPlainStorage_SavesOnRetry)
{
    // GIVEN a keychain that refuses writes
    dropHolders();
    auto plainStore = std::make_shared<MemorySecretStore>();
    makeHolders(std::make_shared<RefusingStore>(), false, plainStore);
    await(centrals->save(central(QStringLiteral("pbx-1"), QStringLiteral("pbx.example"))));
    PlainPasswordStorageNotifier plain(vault);
    auto form = newLineForm();
    form->setUsername(QStringLiteral("201"));
    form->setPassword(QStringLiteral("pw-refused"));

    // WHEN saved
    const auto refused = await(form->save(true));
    // THEN the editor is told to offer plain storage, with no toast of its own
    EXPECT_EQ(refused.outcome, AccountEditForm::Outcome::KeychainRefused);
    EXPECT_TRUE(refused.toast.isEmpty());

    // WHEN plain storage is accepted and the save runs again
    ASSERT_TRUE(await(plain.set(true)).isSuccess());
    const auto retried = await(form->save(true));
    EXPECT_EQ(retried.toast, QStringLiteral("Registrada: 201@"));
    EXPECT_TRUE(await(plainStore->read(QStringLiteral("sip_passwords")))
                    ->contains(QStringLiteral("pw-refused")));
}

TEST_F(FormsTest, AccountForm_RecordStoreFails_StorageToast)
{
    // GIVEN plain storage whose file cannot be written
    dropHolders();
    makeHolders(std::make_shared<MemorySecretStore>(), true, std::make_shared<RefusingStore>());
    await(centrals->save(central(QStringLiteral("pbx-1"), QStringLiteral("pbx.example"))));
    auto form = newLineForm();
    form->setUsername(QStringLiteral("201"));
    form->setPassword(QStringLiteral("pw"));
    // THEN "No se pudo guardar: " and the repository's message
    const auto outcome = await(form->save(true));
    EXPECT_EQ(outcome.outcome, AccountEditForm::Outcome::StorageFailed);
    EXPECT_EQ(outcome.toast, QStringLiteral("No se pudo guardar: No se pudo guardar la cuenta"));
}

TEST_F(FormsTest, AccountForm_Delete_RemovesTheLineAndRunsTheCleanup)
{
    await(centrals->save(central(QStringLiteral("pbx-1"), QStringLiteral("pbx.example"))));
    const QString id = storedLine(QStringLiteral("pbx-1"), QStringLiteral("201"), true);
    QStringList cleaned;
    AccountEditForm form(
        AccountEditForm::Sources{.accounts = accounts.get(),
                                 .centrals = centrals.get(),
                                 .lineCleanup = [&cleaned](QString lineId) -> QCoro::Task<void> {
                                     cleaned << lineId;
                                     co_return;
                                 }});
    form.start(accounts->byId(id)->account(), false);
    EXPECT_EQ(await(form.remove()), std::nullopt);
    EXPECT_FALSE(accounts->byId(id));
    EXPECT_EQ(await(repository->readPassword(id)), std::nullopt);
    EXPECT_EQ(cleaned, QStringList{id});
}

TEST_F(FormsTest, CentralForm_PortAndGatewayChecks)
{
    CentralEditForm form(centrals.get(), accounts.get());
    form.start();
    EXPECT_EQ(form.stackTitle(), QStringLiteral("Nueva central"));
    form.setDomain(QStringLiteral(" pbx.example "));
    // Refused ports: nothing stored
    for (const char *port : {"0", "65536", "", "cinco"}) {
        form.setPort(QString::fromUtf8(port));
        EXPECT_FALSE(await(form.save()).saved) << port;
        EXPECT_EQ(form.portError(), QStringLiteral("Puerto inválido")) << port;
    }
    // A host the engine could not use is refused as it would be at registration
    form.setPort(QStringLiteral("5060"));
    form.setDomain(QStringLiteral("pbx;transport=tcp"));
    EXPECT_FALSE(await(form.save()).saved);
    EXPECT_FALSE(form.domainError().isEmpty());
    form.setDomain(QStringLiteral(" "));
    EXPECT_FALSE(await(form.save()).saved);
    EXPECT_EQ(form.domainError(), QStringLiteral("Obligatorio"));
    // Hosts past the length of a DNS name are refused for their length
    for (const QString &host : {QString(254, QLatin1Char('h')), QString(10000, QLatin1Char('h'))}) {
        form.setDomain(host);
        EXPECT_FALSE(await(form.save()).saved) << host.size();
        EXPECT_EQ(form.domainError(),
                  QStringLiteral("Host o IP inválido: como máximo 253 caracteres"));
    }
    // WSS needs its gateway; back on UDP no address is stored
    form.setDomain(QStringLiteral(" pbx.example "));
    form.setTransportIndex(3);
    EXPECT_TRUE(form.needsGateway());
    form.setWsUrl(QStringLiteral("  "));
    EXPECT_FALSE(await(form.save()).saved);
    EXPECT_EQ(form.wsUrlError(), QStringLiteral("Obligatorio"));
    EXPECT_TRUE(centrals->state().isEmpty());
    form.setWsUrl(QStringLiteral("wss://gw.example"));
    form.setTransportIndex(0);
    form.setPort(QStringLiteral(" 5080 "));
    form.setName(QStringLiteral("   "));
    const auto saved = await(form.save());
    EXPECT_TRUE(saved.saved);
    EXPECT_EQ(saved.toast, QStringLiteral("Guardada: pbx.example"));
    ASSERT_EQ(centrals->state().size(), 1);
    const Central stored = centrals->state().first();
    EXPECT_EQ(stored.port(), 5080);
    EXPECT_EQ(stored.domain(), QStringLiteral("pbx.example"));
    EXPECT_EQ(stored.name(), std::nullopt);
    EXPECT_EQ(stored.wsUrl(), std::nullopt);
}

TEST_F(FormsTest, CentralForm_EditWithLines_CountsInTheToastAndDeleteRefused)
{
    await(centrals->save(central(QStringLiteral("pbx-1"), QStringLiteral("old.example"),
                                 QStringLiteral("Oficina"))));
    await(centrals->save(central(QStringLiteral("pbx-2"), QStringLiteral("two.example"))));
    const QString first = storedLine(QStringLiteral("pbx-1"), QStringLiteral("201"), true);
    storedLine(QStringLiteral("pbx-1"), QStringLiteral("202"));
    storedLine(QStringLiteral("pbx-2"), QStringLiteral("301"));

    // WHEN the central with two lines moves to another host
    CentralEditForm form(centrals.get(), accounts.get());
    form.start(QStringLiteral("pbx-1"));
    EXPECT_EQ(form.stackTitle(), QStringLiteral("Editar central"));
    form.setDomain(QStringLiteral("new.example"));
    const auto saved = await(form.save());
    // THEN both lines take it, the registered one registers again, and the toast counts them
    EXPECT_EQ(saved.toast, QStringLiteral("Guardada: Oficina (2 cuentas actualizadas)"));
    EXPECT_EQ(accounts->byId(first)->account().domain(), QStringLiteral("new.example"));
    EXPECT_EQ(engine.accounts().value(first).domain(), QStringLiteral("new.example"));

    // AND with one line the word is singular
    CentralEditForm other(centrals.get(), accounts.get());
    other.start(QStringLiteral("pbx-2"));
    EXPECT_EQ(await(other.save()).toast,
              QStringLiteral("Guardada: two.example (1 cuenta actualizadas)"));

    // AND a central with lines is not deleted
    EXPECT_EQ(other.deleteRefusal(),
              QStringLiteral("two.example tiene 1 cuenta: pasalas a otra central o borralas "
                             "primero"));
    EXPECT_FALSE(await(other.remove()));
    EXPECT_TRUE(centrals->byId(QStringLiteral("pbx-2")));

    // AND one without lines is
    await(centrals->save(central(QStringLiteral("pbx-3"), QStringLiteral("empty.example"))));
    CentralEditForm empty(centrals.get(), accounts.get());
    empty.start(QStringLiteral("pbx-3"));
    EXPECT_TRUE(empty.deleteRefusal().isEmpty());
    EXPECT_TRUE(await(empty.remove()));
    EXPECT_FALSE(centrals->byId(QStringLiteral("pbx-3")));
}

TEST_F(FormsTest, CentralFilterChip_TextsAndChoices)
{
    ValueHolder<std::optional<QString>> filter;
    CentralsQml face(centrals.get(), &filter, accounts.get());
    await(centrals->save(
        central(QStringLiteral("pbx-1"), QStringLiteral("a.example"), QStringLiteral("Oficina"))));
    await(centrals->save(central(QStringLiteral("pbx-2"), QStringLiteral("b.example"))));
    storedLine(QStringLiteral("pbx-1"));
    EXPECT_EQ(face.lineCounts().value(QStringLiteral("pbx-1")).toInt(), 1);
    EXPECT_EQ(face.filterChipText(), QStringLiteral("Central: todas"));
    EXPECT_FALSE(face.filterActive());

    face.setFilter(QStringLiteral("pbx-1"));
    EXPECT_EQ(face.filterChipText(), QStringLiteral("Central: Oficina"));
    EXPECT_TRUE(face.filterActive());
    const QVariantList choices = face.filterChoices(face.lineCounts());
    ASSERT_EQ(choices.size(), 3);
    EXPECT_EQ(choices[0].toMap().value(QStringLiteral("text")),
              QStringLiteral("Todas las centrales"));
    EXPECT_EQ(choices[1].toMap().value(QStringLiteral("text")), QStringLiteral("Oficina (1)"));
    EXPECT_TRUE(choices[1].toMap().value(QStringLiteral("current")).toBool());
    EXPECT_EQ(choices[2].toMap().value(QStringLiteral("text")), QStringLiteral("b.example (0)"));

    // The filtered central deleted: back to "todas", the filter itself kept
    await(centrals->remove(QStringLiteral("pbx-1")));
    EXPECT_EQ(face.filterChipText(), QStringLiteral("Central: todas"));
    EXPECT_EQ(face.filter(), QStringLiteral("pbx-1"));
}
