#include "features/account/data/password_vault.h"

#include "features/diagnostics/diagnostics.h"

#include "config/config_json.h"
#include "core/detach.h"
#include "storage/async_primitives.h"
#include "storage/json_text.h"
#include "storage/morvane_storage.h"

#include "sip_uri_check.h"

#include <exception>
#include <string>

#include "vintor_namespace.h"

namespace vintor {

namespace {

const QString passwordRefused =
    QStringLiteral("El llavero del sistema no deja guardar la contraseña");
const QString moveRefused = QStringLiteral("El llavero del sistema no deja guardar");
const QString moveFailed = QStringLiteral("No se pudo cambiar dónde se guardan las contraseñas");
/// The code of the failure of a move whose source cannot be read: it reaches the user as it is.
const QString sourceUnreadableCode = QStringLiteral("source_unreadable");

QString secretKey()
{
    return QString::fromLatin1(PasswordVault::secretName);
}

QString legacyKey(const QString &lineId)
{
    return QString::fromLatin1(PasswordVault::legacySecretPrefix) + lineId;
}

/// What the stored text holds: line id -> non-empty password. Throws for text that is not JSON;
/// a JSON value that is not an object holds nothing.
MorvaneJson decodeVault(const QString &text)
{
    const std::string bytes = text.toStdString();
    // Without exceptions: a parser message could quote the text, passwords included.
    const MorvaneJson json = parseJsonText(bytes);
    if (json.is_discarded()) {
        throw SecretStoreError(QStringLiteral("vault_unreadable"),
                               QStringLiteral("The stored password vault is not readable JSON"));
    }
    MorvaneJson vault = MorvaneJson::object();
    if (!json.is_object())
        return vault;
    for (const auto &[lineId, value] : json.items()) {
        std::string password = value.is_string() ? value.get<std::string>() : value.dump();
        if (!password.empty())
            vault[lineId] = std::move(password);
    }
    return vault;
}

/// Removes the vault's secret from a store no longer in use; nobody waits for it, and a
/// failure reaches the detached-work log.
QCoro::Task<void> dropVaultSecret(std::shared_ptr<SecretStore> store)
{
    auto removing = store->remove(secretKey());
    co_await removing;
}

} // namespace

struct PasswordVaultState
{
    enum class VaultStatus { unread, read, unreadable };

    std::shared_ptr<SecretStore> keychainStore;
    std::shared_ptr<SecretStore> plainStore;
    PasswordVault::ModeLoader modeLoader;
    PasswordVault::ModeSaver modeSaver;

    std::optional<bool> plain;
    std::shared_ptr<morvane_async::SharedCompletion<bool>> modeLoad;

    VaultStatus vaultStatus = VaultStatus::unread;
    std::exception_ptr vaultError;
    MorvaneJson vault = MorvaneJson::object();
    std::shared_ptr<morvane_async::SharedCompletion<void>> vaultLoad;

    /// Whether the last failed read was the keychain's (else the plain file's).
    bool vaultErrorInKeychain = false;

    morvane_async::FifoLock writeChain;

    /// The store an import of this run staged its passwords in, until they are committed or
    /// dropped; none means the active store.
    std::shared_ptr<SecretStore> stagedStore;

    [[nodiscard]] std::shared_ptr<SecretStore> activeStore() const
    {
        return plain.value_or(false) ? plainStore : keychainStore;
    }
};

namespace {

using State = PasswordVaultState;

QCoro::Task<void> loadMode(std::shared_ptr<State> s,
                           std::shared_ptr<morvane_async::SharedCompletion<bool>> pending)
{
    bool plain = false;
    try {
        auto loading = s->modeLoader();
        plain = co_await loading;
    } catch (...) {
        plain = false;
    }
    if (!s->plain)
        s->plain = plain;
    s->modeLoad.reset();
    pending->complete(*s->plain);
}

QCoro::Task<bool> ensureMode(std::shared_ptr<State> s)
{
    if (s->plain)
        co_return *s->plain;
    // Every caller, the first included, waits on the shared load, so callers go on in the
    // order they asked.
    if (!s->modeLoad) {
        s->modeLoad = morvane_async::SharedCompletion<bool>::create();
        detach(loadMode(s, s->modeLoad),
               QStringLiteral("Lectura de dónde se guardan las contraseñas"));
    }
    const auto pending = s->modeLoad;
    if (!pending)
        co_return *s->plain;
    auto waiting = pending->wait();
    co_return co_await waiting;
}

QCoro::Task<void> loadVault(std::shared_ptr<State> s,
                            std::shared_ptr<morvane_async::SharedCompletion<void>> pending)
{
    using Status = State::VaultStatus;
    std::exception_ptr error;
    MorvaneJson vault = MorvaneJson::object();
    bool inKeychain = false;
    try {
        auto mode = ensureMode(s);
        co_await mode;
        const std::shared_ptr<SecretStore> store = s->activeStore();
        inKeychain = store == s->keychainStore;
        auto reading = store->read(secretKey());
        const std::optional<QString> text = co_await reading;
        if (text)
            vault = decodeVault(*text);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        s->vaultStatus = Status::unreadable;
        s->vaultError = error;
        s->vaultErrorInKeychain = inKeychain;
        s->vault = MorvaneJson::object();
    } else {
        s->vaultStatus = Status::read;
        s->vaultError = nullptr;
        s->vault = std::move(vault);
    }
    s->vaultLoad.reset();
    pending->complete();
}

/// Loads the vault when it was never read, or — with `retryUnreadable` — when its last read
/// failed. Concurrent callers share one read and go on in the order they asked.
QCoro::Task<void> ensureVault(std::shared_ptr<State> s, bool retryUnreadable)
{
    using Status = State::VaultStatus;
    if (!s->vaultLoad) {
        if (s->vaultStatus == Status::read)
            co_return;
        if (s->vaultStatus == Status::unreadable && !retryUnreadable)
            co_return;
        s->vaultLoad = morvane_async::SharedCompletion<void>::create();
        detach(loadVault(s, s->vaultLoad), QStringLiteral("Lectura de las contraseñas"));
    }
    const auto pending = s->vaultLoad;
    if (!pending)
        co_return;
    auto waiting = pending->wait();
    co_await waiting;
}

/// Writes the whole vault into `store` (deleting its secret when the vault is empty). The
/// caller holds its turn in the write chain.
QCoro::Task<void> storeVault(std::shared_ptr<State> s, std::shared_ptr<SecretStore> store)
{
    std::exception_ptr error;
    try {
        if (s->vault.empty()) {
            auto removing = store->remove(secretKey());
            co_await removing;
        } else {
            auto writing = store->write(secretKey(), QString::fromStdString(s->vault.dump()));
            co_await writing;
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (!error)
        co_return;
    if (store == s->keychainStore)
        throw KeychainFailure(passwordRefused, std::nullopt, error);
    std::rethrow_exception(error);
}

/// Stores the whole vault, as it stands when its turn in the write chain comes, in the store
/// active at that moment.
QCoro::Task<void> persistVault(std::shared_ptr<State> s)
{
    auto acquireTask = s->writeChain.acquire();
    const auto turn = co_await acquireTask;
    auto storing = storeVault(s, s->activeStore());
    co_await storing;
}

/// Why a store's vault cannot be read, as the user is told it.
QString unreadableReason(const std::exception_ptr &error, bool inKeychain)
{
    if (!inKeychain)
        return QStringLiteral("no se pudo leer el archivo de contraseñas");
    try {
        std::rethrow_exception(error);
    } catch (const SecretStoreError &thrown) {
        if (thrown.code() == QLatin1String("keychain_unavailable"))
            return QStringLiteral("no hay llavero del sistema en esta sesión");
        if (thrown.code() == QLatin1String("keychain_locked"))
            return QStringLiteral("el llavero del sistema está bloqueado");
    } catch (...) {
    }
    return QStringLiteral("el llavero del sistema no responde");
}

/// Why the stored vault cannot be read now, as the user is told it.
QString unreadableReason(const State &s)
{
    return unreadableReason(s.vaultError, s.vaultErrorInKeychain);
}

/// The failure of a move or a gathering whose source cannot be read: nothing was moved.
StorageFailure sourceUnreadable(const std::exception_ptr &error, bool inKeychain)
{
    return StorageFailure(
        (inKeychain
             ? QStringLiteral("No se pudieron leer las contraseñas del llavero del sistema: ")
             : QStringLiteral("No se pudieron leer las contraseñas del archivo sin "
                              "cifrar: ")) +
            unreadableReason(error, inKeychain),
        sourceUnreadableCode, error);
}

std::shared_ptr<SecretStore> otherStore(const State &s)
{
    return s.activeStore() == s.keychainStore ? s.plainStore : s.keychainStore;
}

/// The vault the store holds; throws when it cannot be read.
QCoro::Task<MorvaneJson> readStoredVault(std::shared_ptr<SecretStore> store)
{
    auto reading = store->read(secretKey());
    const std::optional<QString> text = co_await reading;
    co_return text ? decodeVault(*text) : MorvaneJson::object();
}

/// The vault of the store not in use; none when it cannot be read.
QCoro::Task<std::optional<MorvaneJson>> readOtherVault(std::shared_ptr<State> s)
{
    try {
        auto reading = readStoredVault(otherStore(*s));
        MorvaneJson vault = co_await reading;
        co_return vault;
    } catch (...) {
        co_return std::nullopt;
    }
}

/// Refuses to go on while the stored vault could not be read: storing now would replace the
/// passwords nobody read.
void requireReadVault(const std::shared_ptr<State> &s)
{
    if (s->vaultStatus == State::VaultStatus::read)
        return;
    if (s->activeStore() == s->keychainStore)
        throw KeychainFailure(passwordRefused, std::nullopt, s->vaultError);
    std::rethrow_exception(s->vaultError);
}

QCoro::Task<void> writeLinePassword(std::shared_ptr<State> s, QString lineId,
                                    std::optional<QString> password)
{
    // The SIP stack would register with the text before the NUL: the vault would hold another
    // password than the registrar sees.
    if (password && !isValidSipPassword(*password))
        throw StorageFailure(invalidPasswordMessage);
    auto loading = ensureVault(s, true);
    co_await loading;
    requireReadVault(s);
    if (password && !password->isEmpty())
        s->vault[lineId.toStdString()] = password->toStdString();
    else
        s->vault.erase(lineId.toStdString());
    auto persisting = persistVault(s);
    co_await persisting;
    try {
        auto removing = s->activeStore()->remove(legacyKey(lineId));
        co_await removing;
    } catch (...) {
        // The vault already holds the truth; a leftover legacy secret is never read again.
    }
    if (password && !password->isEmpty())
        co_return;
    // A password the other store still holds would be read from there again.
    auto acquireTask = s->writeChain.acquire();
    const auto turn = co_await acquireTask;
    try {
        const std::shared_ptr<SecretStore> other = otherStore(*s);
        auto reading = readStoredVault(other);
        MorvaneJson held = co_await reading;
        if (held.erase(lineId.toStdString()) == 0)
            co_return;
        if (held.empty()) {
            auto removing = other->remove(secretKey());
            co_await removing;
        } else {
            auto writing = other->write(secretKey(), QString::fromStdString(held.dump()));
            co_await writing;
        }
    } catch (...) {
        // A store that cannot be read now (the keychain away) keeps it; the line is gone from
        // the store in use, which is read first.
    }
}

/// Refuses the whole change when any password in it could not reach the SIP stack.
void requireValidPasswords(const PasswordVault::Entries &changes)
{
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        if (it.value() && !isValidSipPassword(*it.value()))
            throw StorageFailure(invalidPasswordMessage);
    }
}

QCoro::Task<PasswordVault::Entries> writeLinePasswords(std::shared_ptr<State> s,
                                                       PasswordVault::Entries changes)
{
    requireValidPasswords(changes);
    // The turn is held from before the change until it is stored, so that no other persist
    // carries a change that is then taken back.
    auto acquireTask = s->writeChain.acquire();
    const auto turn = co_await acquireTask;
    auto loading = ensureVault(s, true);
    co_await loading;
    requireReadVault(s);
    PasswordVault::Entries before;
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        const std::string id = it.key().toStdString();
        const auto found = s->vault.find(id);
        before.insert(it.key(), found != s->vault.end()
                                    ? std::optional<QString>(
                                          QString::fromStdString(found->get<std::string>()))
                                    : std::nullopt);
        if (it.value() && !it.value()->isEmpty())
            s->vault[id] = it.value()->toStdString();
        else
            s->vault.erase(id);
    }
    std::exception_ptr error;
    try {
        auto storing = storeVault(s, s->activeStore());
        co_await storing;
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        // All or nothing: the vault in memory goes back to what the store still holds.
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            if (it.value())
                s->vault[it.key().toStdString()] = it.value()->toStdString();
            else
                s->vault.erase(it.key().toStdString());
        }
        std::rethrow_exception(error);
    }
    co_return before;
}

QString stagedKey()
{
    return QString::fromLatin1(PasswordVault::stagedSecretName);
}

/// What an import staged: {"import": token, "passwords": {line id: password, or null to
/// remove it}}.
struct StagedChanges
{
    QString token;
    PasswordVault::Entries changes;
};

/// Staged text that cannot be decoded counts as staged under no import's token, so that it is
/// dropped rather than applied.
StagedChanges decodeStaged(const QString &text)
{
    // Without exceptions: a parser message could quote the text, passwords included.
    const MorvaneJson json = parseJsonText(text.toStdString());
    StagedChanges staged;
    if (json.is_discarded() || !json.is_object())
        return staged;
    const auto token = json.find("import");
    const auto passwords = json.find("passwords");
    if (token == json.end() || !token->is_string() || passwords == json.end() ||
        !passwords->is_object())
        return staged;
    for (const auto &[lineId, value] : passwords->items()) {
        staged.changes.insert(QString::fromStdString(lineId),
                              value.is_string() ? std::optional<QString>(QString::fromStdString(
                                                      value.get<std::string>()))
                                                : std::nullopt);
    }
    staged.token = QString::fromStdString(token->get<std::string>());
    return staged;
}

std::shared_ptr<SecretStore> stagingStore(const State &s)
{
    return s.stagedStore ? s.stagedStore : s.activeStore();
}

QCoro::Task<void> stageLineChanges(std::shared_ptr<State> s, QString token,
                                   PasswordVault::Entries changes)
{
    requireValidPasswords(changes);
    auto acquireTask = s->writeChain.acquire();
    const auto turn = co_await acquireTask;
    auto loading = ensureVault(s, true);
    co_await loading;
    // Staged over a vault nobody read, the commit could not be laid over it.
    requireReadVault(s);
    MorvaneJson passwords = MorvaneJson::object();
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        if (it.value() && !it.value()->isEmpty())
            passwords[it.key().toStdString()] = it.value()->toStdString();
        else
            passwords[it.key().toStdString()] = nullptr;
    }
    MorvaneJson staged = MorvaneJson::object();
    staged["import"] = token.toStdString();
    staged["passwords"] = std::move(passwords);
    const std::shared_ptr<SecretStore> store = s->activeStore();
    std::exception_ptr error;
    try {
        auto writing = store->write(stagedKey(), QString::fromStdString(staged.dump()));
        co_await writing;
    } catch (...) {
        error = std::current_exception();
    }
    if (error && store == s->keychainStore)
        throw KeychainFailure(passwordRefused, std::nullopt, error);
    if (error)
        std::rethrow_exception(error);
    s->stagedStore = store;
}

QCoro::Task<std::optional<QString>> readStagedToken(std::shared_ptr<State> s)
{
    auto mode = ensureMode(s);
    co_await mode;
    auto reading = stagingStore(*s)->read(stagedKey());
    const std::optional<QString> text = co_await reading;
    if (!text)
        co_return std::nullopt;
    co_return decodeStaged(*text).token;
}

QCoro::Task<void> commitStagedChanges(std::shared_ptr<State> s, QString token)
{
    auto acquireTask = s->writeChain.acquire();
    const auto turn = co_await acquireTask;
    auto loading = ensureVault(s, true);
    co_await loading;
    requireReadVault(s);
    const std::shared_ptr<SecretStore> store = stagingStore(*s);
    auto reading = store->read(stagedKey());
    const std::optional<QString> text = co_await reading;
    if (!text)
        co_return;
    const StagedChanges staged = decodeStaged(*text);
    if (staged.token.isEmpty() || staged.token != token)
        co_return;
    for (auto it = staged.changes.cbegin(); it != staged.changes.cend(); ++it) {
        if (it.value() && !it.value()->isEmpty()) {
            rememberSecret(*it.value());
            s->vault[it.key().toStdString()] = it.value()->toStdString();
        } else {
            s->vault.erase(it.key().toStdString());
        }
    }
    // A vault that cannot be stored keeps the changes in memory for this run; they stay
    // staged, and the next start commits them again.
    auto storing = storeVault(s, s->activeStore());
    co_await storing;
    auto removing = store->remove(stagedKey());
    co_await removing;
    s->stagedStore.reset();
}

QCoro::Task<void> dropStagedChanges(std::shared_ptr<State> s)
{
    auto acquireTask = s->writeChain.acquire();
    const auto turn = co_await acquireTask;
    auto mode = ensureMode(s);
    co_await mode;
    auto removing = stagingStore(*s)->remove(stagedKey());
    co_await removing;
    s->stagedStore.reset();
}

QCoro::Task<std::optional<QString>> readLinePassword(std::shared_ptr<State> s, QString lineId)
{
    try {
        // A vault that could not be read is read again: the keychain may have come up or been
        // unlocked since.
        auto loading = ensureVault(s, true);
        co_await loading;
        const auto it = s->vault.find(lineId.toStdString());
        if (it != s->vault.end())
            co_return QString::fromStdString(it->get<std::string>());
        std::optional<QString> legacy;
        try {
            auto reading = s->activeStore()->read(legacyKey(lineId));
            legacy = co_await reading;
        } catch (...) {
            legacy = std::nullopt;
        }
        if (legacy && !legacy->isEmpty()) {
            auto moving = writeLinePassword(s, lineId, legacy);
            co_await moving;
            co_return legacy;
        }
        // A change of mode that could not read the store it left keeps the passwords there:
        // the line still has its password, in the other store.
        auto readingOther = readOtherVault(s);
        const std::optional<MorvaneJson> other = co_await readingOther;
        if (other) {
            const auto found = other->find(lineId.toStdString());
            if (found != other->end())
                co_return QString::fromStdString(found->get<std::string>());
        }
        co_return legacy;
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<void> moveVault(std::shared_ptr<State> s, bool plain, PasswordVault::Unread unread)
{
    auto mode = ensureMode(s);
    if (co_await mode == plain)
        co_return;
    // Held for the whole move: a password written meanwhile waits and then lands in the new
    // store, never in the old one after the copy was taken.
    auto acquireTask = s->writeChain.acquire();
    const auto turn = co_await acquireTask;
    if (s->plain == plain)
        co_return;
    auto loading = ensureVault(s, true);
    co_await loading;
    const std::shared_ptr<SecretStore> oldStore = s->activeStore();
    const std::shared_ptr<SecretStore> newStore = plain ? s->plainStore : s->keychainStore;
    // A vault that cannot be read (no keychain service, a locked one) is not moved: the move
    // fails, or — asked to leave it — goes on with nothing to copy, and the old store keeps
    // what nobody read, to be read from there once it can be.
    const bool oldRead = s->vaultStatus == State::VaultStatus::read;
    if (!oldRead && unread == PasswordVault::Unread::refuse)
        throw sourceUnreadable(s->vaultError, s->vaultErrorInKeychain);
    MorvaneJson vault = MorvaneJson::object();
    std::exception_ptr error;
    try {
        // The new store may hold passwords already, left there by a run that could not read
        // it: they are kept, with the vault laid over them. A store that cannot be read is
        // not written over.
        auto reading = newStore->read(secretKey());
        const std::optional<QString> text = co_await reading;
        const MorvaneJson stored = text ? decodeVault(*text) : MorvaneJson::object();
        vault = stored;
        if (oldRead) {
            for (const auto &[lineId, password] : s->vault.items())
                vault[lineId] = password;
        }
        if (vault != stored) {
            auto writing = newStore->write(secretKey(), QString::fromStdString(vault.dump()));
            co_await writing;
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (error && !plain)
        throw KeychainFailure(moveRefused, std::nullopt, error);
    if (error)
        std::rethrow_exception(error);
    auto saving = s->modeSaver(plain);
    co_await saving;
    s->plain = plain;
    s->vault = std::move(vault);
    s->vaultStatus = State::VaultStatus::read;
    s->vaultError = nullptr;
    if (oldRead) {
        detach(dropVaultSecret(oldStore),
               QStringLiteral("Borrado de las contraseñas del almacén que ya no se usa"));
    }
}

QCoro::Task<PasswordVault::OtherStore> tidyOther(std::shared_ptr<State> s)
{
    PasswordVault::OtherStore found;
    auto mode = ensureMode(s);
    co_await mode;
    // In turn with the writes: the stores compared are those a write or a move leaves.
    auto acquireTask = s->writeChain.acquire();
    const auto turn = co_await acquireTask;
    auto loading = ensureVault(s, true);
    co_await loading;
    if (s->vaultStatus != State::VaultStatus::read)
        co_return found;
    auto reading = readOtherVault(s);
    const std::optional<MorvaneJson> other = co_await reading;
    if (!other || other->empty())
        co_return found;
    for (const auto &[lineId, password] : other->items()) {
        if (!s->vault.contains(lineId))
            ++found.onlyThere;
    }
    if (found.onlyThere > 0)
        co_return found;
    // Every password it holds is in the store in use: what a move left behind.
    try {
        auto removing = otherStore(*s)->remove(secretKey());
        co_await removing;
    } catch (const std::exception &error) {
        found.leftover = true;
        qCWarning(lcAccounts).noquote()
            << QStringLiteral("No se pudieron borrar las contraseñas del almacén que ya no se "
                              "usa: %1")
                   .arg(QString::fromUtf8(error.what()));
    } catch (...) {
        found.leftover = true;
    }
    co_return found;
}

QCoro::Task<void> gatherInActive(std::shared_ptr<State> s)
{
    auto mode = ensureMode(s);
    co_await mode;
    auto acquireTask = s->writeChain.acquire();
    const auto turn = co_await acquireTask;
    auto loading = ensureVault(s, true);
    co_await loading;
    const std::shared_ptr<SecretStore> active = s->activeStore();
    const std::shared_ptr<SecretStore> other = otherStore(*s);
    if (s->vaultStatus != State::VaultStatus::read)
        throw sourceUnreadable(s->vaultError, s->vaultErrorInKeychain);
    MorvaneJson vault;
    try {
        auto reading = readStoredVault(other);
        vault = co_await reading;
    } catch (...) {
        throw sourceUnreadable(std::current_exception(), other == s->keychainStore);
    }
    if (vault.empty())
        co_return;
    // The passwords of the store in use are the newer ones: they win.
    for (const auto &[lineId, password] : s->vault.items())
        vault[lineId] = password;
    if (vault != s->vault) {
        std::exception_ptr error;
        try {
            auto writing = active->write(secretKey(), QString::fromStdString(vault.dump()));
            co_await writing;
        } catch (...) {
            error = std::current_exception();
        }
        if (error && active == s->keychainStore)
            throw KeychainFailure(moveRefused, std::nullopt, error);
        if (error)
            std::rethrow_exception(error);
        s->vault = std::move(vault);
    }
    // Every password is in the store in use now; a removal that fails is tried again by the
    // next look at the other store.
    try {
        auto removing = other->remove(secretKey());
        co_await removing;
    } catch (const std::exception &error) {
        qCWarning(lcAccounts).noquote()
            << QStringLiteral("No se pudieron borrar las contraseñas del almacén que ya no se "
                              "usa: %1")
                   .arg(QString::fromUtf8(error.what()));
    } catch (...) {
    }
}

Failure moveFailure(const std::exception_ptr &thrown)
{
    if (const std::optional<Failure> failure = thrownFailure(thrown);
        failure && (failure->isKeychainFailure() || failure->code() == sourceUnreadableCode)) {
        return *failure;
    }
    return StorageFailure(moveFailed, std::nullopt, thrown);
}

} // namespace

PasswordVault::ModeLoader PasswordVault::storedModeLoader()
{
    return []() -> QCoro::Task<bool> {
        // Named, not temporary: GCC 12 destroys temporaries of a co_await expression too early.
        auto reading = MorvaneStorage::getJson(QString::fromLatin1(storageModeKey));
        const std::optional<MorvaneJson> stored = co_await reading;
        if (!stored)
            co_return false;
        const auto plain = stored->find("plain");
        co_return plain != stored->end() && plain->is_boolean() && plain->get<bool>();
    };
}

PasswordVault::ModeSaver PasswordVault::storedModeSaver()
{
    return [](bool plain) -> QCoro::Task<void> {
        MorvaneJson json = MorvaneJson::object();
        json["plain"] = plain;
        auto writing =
            MorvaneStorage::setJson(QString::fromLatin1(storageModeKey), std::move(json));
        co_await writing;
    };
}

PasswordVault::PasswordVault(std::shared_ptr<SecretStore> keychainStore,
                             std::shared_ptr<SecretStore> plainStore, ModeLoader modeLoader,
                             ModeSaver modeSaver)
    : _state(std::make_shared<State>())
{
    _state->keychainStore = std::move(keychainStore);
    _state->plainStore = plainStore ? std::move(plainStore) : std::make_shared<MemorySecretStore>();
    _state->modeLoader = std::move(modeLoader);
    _state->modeSaver = std::move(modeSaver);
}

QCoro::Task<std::optional<QString>> PasswordVault::readPassword(QString lineId) const
{
    auto reading = readLinePassword(_state, std::move(lineId));
    std::optional<QString> password = co_await reading;
    if (password)
        rememberSecret(*password);
    co_return password;
}

QCoro::Task<void> PasswordVault::writePassword(QString lineId,
                                               std::optional<QString> password) const
{
    // Remembered before anything can fail: a password the program was given stays hidden
    // from its logs whatever happens to it next.
    if (password)
        rememberSecret(*password);
    return writeLinePassword(_state, std::move(lineId), std::move(password));
}

QCoro::Task<PasswordVault::Entries> PasswordVault::writePasswords(Entries changes) const
{
    for (const std::optional<QString> &password : std::as_const(changes)) {
        if (password)
            rememberSecret(*password);
    }
    return writeLinePasswords(_state, std::move(changes));
}

QCoro::Task<std::optional<QString>> PasswordVault::readProblem() const
{
    const std::shared_ptr<State> s = _state;
    auto loading = ensureVault(s, true);
    co_await loading;
    if (s->vaultStatus == State::VaultStatus::read)
        co_return std::nullopt;
    co_return unreadableReason(*s);
}

QCoro::Task<bool> PasswordVault::plainStorage() const
{
    return ensureMode(_state);
}

QCoro::Task<Result<void>> PasswordVault::setPlainStorage(bool plain, Unread unread) const
{
    const std::shared_ptr<State> s = _state;
    return runGuarded([s, plain, unread] { return moveVault(s, plain, unread); }, moveFailure);
}

QCoro::Task<PasswordVault::OtherStore> PasswordVault::tidyOtherStore() const
{
    auto tidying = tidyOther(_state);
    co_return co_await tidying;
}

QCoro::Task<Result<void>> PasswordVault::gatherPasswords() const
{
    const std::shared_ptr<State> s = _state;
    return runGuarded([s] { return gatherInActive(s); }, moveFailure);
}

QCoro::Task<void> PasswordVault::stageChanges(QString token, Entries changes) const
{
    for (const std::optional<QString> &password : std::as_const(changes)) {
        if (password)
            rememberSecret(*password);
    }
    return stageLineChanges(_state, std::move(token), std::move(changes));
}

QCoro::Task<std::optional<QString>> PasswordVault::stagedToken() const
{
    return readStagedToken(_state);
}

QCoro::Task<void> PasswordVault::commitStaged(QString token) const
{
    return commitStagedChanges(_state, std::move(token));
}

QCoro::Task<void> PasswordVault::dropStaged() const
{
    return dropStagedChanges(_state);
}

} // namespace vintor
