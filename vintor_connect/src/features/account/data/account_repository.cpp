/*
 * Stores the lines as database records and their passwords in a separate vault, and keeps the two
 * in step. Writes and the full load run through `runGuarded`, which hands a thrown error to a
 * mapper that makes it a `Failure`. One transaction cannot span both stores, so a replacing import
 * goes in phases: passwords are staged under a fresh token, the lines and a mark bearing that
 * token are committed together, then the staged passwords are committed and the mark is cleared.
 * Recovery compares the two tokens to tell which phase a cut-short import had reached.
 */
#include "features/account/data/account_repository.h"

#include "data/morvane_data.h"
#include "features/diagnostics/diagnostics.h"
#include "sip_uri_check.h"

#include <QUuid>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "vintor_namespace.h"

namespace vintor {

AccountRepository::AccountRepository(std::shared_ptr<PasswordVault> vault)
    : _vault(std::move(vault))
{
}

// Every awaited task below is first held in a named value: GCC 12 destroys temporaries of a
// co_await expression twice.

QCoro::Task<Result<QList<SipAccountModel>>> AccountRepository::loadAll() const
{
    QList<SipAccountModel> lines;
    // Fills `lines` by reference because the guarded run gives back only success or failure; the
    // list lives in this coroutine's frame until the await below has ended.
    auto work = [&lines]() -> QCoro::Task<void> {
        // The driver skips a record that does not parse; the lines must not be shown
        // half-read, so such a record fails the whole load.
        auto rejected = std::make_shared<std::optional<std::string>>();
        // Holds the rejection through a shared pointer: the function is moved into the driver, yet
        // the reason is read here once the listing has ended.
        std::function<SipAccountModel(const MorvaneJson &)> fromJson =
            [rejected](const MorvaneJson &json) {
                try {
                    return SipAccountModel::fromJson(json);
                } catch (const std::exception &error) {
                    // Only the first reason is kept: with records 2 and 5 unreadable, the load
                    // reports that of record 2. The rethrow makes the driver skip the record, and
                    // the check after the await fails the load.
                    if (!*rejected)
                        *rejected = error.what();
                    throw;
                }
            };
        auto listing = MorvaneData::getAll<SipAccountModel>(std::move(fromJson),
                                                            SipAccountModel::fixedPolicy());
        std::vector<SipAccountModel> records = co_await listing;
        if (*rejected)
            throw std::invalid_argument(**rejected);
        // Stable, so lines created at the same time keep the listing's order: times 5, 3, 5 become
        // 3, the first 5, the second 5.
        std::stable_sort(records.begin(), records.end(),
                         [](const SipAccountModel &a, const SipAccountModel &b) {
                             return a.createdAt() < b.createdAt();
                         });
        lines = QList<SipAccountModel>(records.begin(), records.end());
    };
    GuardErrorMapper onError = [](const std::exception_ptr &thrown) -> Failure {
        return StorageFailure(QStringLiteral("No se pudieron leer las cuentas"), std::nullopt,
                              thrown);
    };
    auto guarded = runGuarded(std::move(work), std::move(onError));
    const Result<void> outcome = co_await guarded;
    if (outcome.isError())
        co_return Result<QList<SipAccountModel>>::err(outcome.failure());
    co_return Result<QList<SipAccountModel>>::ok(std::move(lines));
}

namespace {

// Takes its arguments by value, so its own frame owns them while it is suspended. The record goes
// first: if that save throws, the vault is not touched. An absent password leaves the stored one
// as it is, unlike an empty text, which is passed on to the vault.
QCoro::Task<void> saveRecordAndPassword(SipAccountModel record, std::optional<QString> password,
                                        std::shared_ptr<PasswordVault> vault)
{
    auto saving = record.save();
    co_await saving;
    if (password) {
        auto writing = vault->writePassword(record.id(), password);
        co_await writing;
    }
}

// Deletes the record before the password, so a failed deletion leaves the line complete with its
// password.
QCoro::Task<void> removeRecordAndPassword(QString lineId, std::shared_ptr<PasswordVault> vault)
{
    auto removing = MorvaneData::remove(lineId, SipAccountModel::fixedPolicy());
    co_await removing;
    auto clearing = vault->writePassword(lineId, std::nullopt);
    co_await clearing;
}

} // namespace

QCoro::Task<Result<void>> AccountRepository::save(SipAccountModel record,
                                                  std::optional<QString> password) const
{
    // Refused before the record is written, so a refused password leaves nothing half-saved.
    if (password && !isValidSipPassword(*password))
        co_return Result<void>::err(StorageFailure(invalidPasswordMessage));
    // This coroutine's own share of the vault: nothing below reads a member, so a pending save
    // does not depend on the repository.
    auto vault = _vault;
    // A plain lambda that calls a coroutine taking copies, so the task it returns holds no
    // reference to these captures.
    auto work = [&record, &password, &vault]() {
        return saveRecordAndPassword(record, password, vault);
    };
    GuardErrorMapper onError = [](const std::exception_ptr &thrown) -> Failure {
        if (auto failure = thrownFailure(thrown); failure && failure->isKeychainFailure())
            return *failure;
        return StorageFailure(QStringLiteral("No se pudo guardar la cuenta"), std::nullopt, thrown);
    };
    auto guarded = runGuarded(std::move(work), std::move(onError));
    auto outcome = co_await guarded;
    co_return outcome;
}

QCoro::Task<Result<void>> AccountRepository::remove(QString lineId) const
{
    auto vault = _vault;
    auto work = [&lineId, &vault]() { return removeRecordAndPassword(lineId, vault); };
    // Unlike in `save`, a keychain failure is not passed through here but wrapped like any other
    // error.
    GuardErrorMapper onError = [](const std::exception_ptr &thrown) -> Failure {
        return StorageFailure(QStringLiteral("No se pudo borrar la cuenta"), std::nullopt, thrown);
    };
    auto guarded = runGuarded(std::move(work), std::move(onError));
    auto outcome = co_await guarded;
    co_return outcome;
}

namespace {

// Every mark is stored under this one id, so it can be removed without knowing its token.
const QString importMarkerId = QStringLiteral("pending");

StoragePolicy importMarkerPolicy()
{
    // The database file must be the one that holds the lines: the mark is written inside their
    // transaction and has to commit or roll back with them.
    return StoragePolicy::localSqlite(QStringLiteral("sip_account_imports"), 30,
                                      QStringLiteral("vintor_settings.db"),
                                      StorageStrategy::forSettings);
}

/// Committed in the same transaction as a replacing import's lines, in the same database file:
/// while it is stored, the import's lines are in and its staged passwords are to be committed.
class ImportMarker final : public MorvaneEntity
{
public:
    explicit ImportMarker(QString token) : _token(std::move(token)) {}

    [[nodiscard]] QString id() const override { return importMarkerId; }
    [[nodiscard]] MorvaneDateTime updatedAt() const override { return _at; }
    [[nodiscard]] StoragePolicy storagePolicy() const override { return importMarkerPolicy(); }
    [[nodiscard]] MorvaneJson toJson() const override
    {
        MorvaneJson json = MorvaneJson::object();
        json["id"] = importMarkerId.toStdString();
        json["import"] = _token.toStdString();
        return json;
    }

private:
    QString _token;
    MorvaneDateTime _at = MorvaneDateTime::now();
};

QCoro::Task<std::optional<QString>> readImportMarker()
{
    std::function<QString(const MorvaneJson &)> fromJson = [](const MorvaneJson &json) {
        const auto token = json.find("import");
        // A mark without a text token is rejected here, and as the driver skips records that do
        // not parse, it counts as no mark.
        if (token == json.end() || !token->is_string())
            throw std::invalid_argument("import mark without its token");
        return QString::fromStdString(token->get<std::string>());
    };
    auto listing = MorvaneData::getAll<QString>(std::move(fromJson), importMarkerPolicy());
    const std::vector<QString> tokens = co_await listing;
    if (tokens.empty())
        co_return std::nullopt;
    co_return tokens.front();
}

QCoro::Task<void> clearImportMarker()
{
    auto removing = MorvaneData::remove(importMarkerId, importMarkerPolicy());
    co_await removing;
}

/// What a run cut short in a replacing import left: committed lines get their staged
/// passwords, uncommitted ones lose them; the mark goes last.
QCoro::Task<void> recoverLeftImport(std::shared_ptr<PasswordVault> vault)
{
    auto marking = readImportMarker();
    const std::optional<QString> marker = co_await marking;
    auto asking = vault->stagedToken();
    const std::optional<QString> staged = co_await asking;
    // With token A staged and mark A stored, the lines got in, so their passwords follow. With A
    // staged and no mark, or another token in it, those lines were not committed, so the passwords
    // are dropped. A mark with nothing staged only needs removing.
    if (staged && marker && *staged == *marker) {
        auto committing = vault->commitStaged(*marker);
        co_await committing;
        qCInfo(lcAccounts) << "Importación anterior terminada: sus contraseñas, guardadas";
    } else if (staged) {
        auto dropping = vault->dropStaged();
        co_await dropping;
        qCInfo(lcAccounts) << "Importación anterior deshecha: sus cuentas no llegaron a guardarse";
    }
    // Removed only after the commit has succeeded: if it went earlier and the run stopped in
    // between, the next recovery would take the staged passwords for uncommitted ones and drop
    // them.
    if (marker) {
        auto clearing = clearImportMarker();
        co_await clearing;
    }
}

QCoro::Task<void> replaceRecords(QList<SipAccountModel> records, std::optional<QString> token)
{
    // Captures copies, since the body is moved into the transaction and must own what it reads
    // across its awaits.
    auto body = [records, token](MorvaneTransaction &transaction) -> QCoro::Task<void> {
        // Clearing first removes the lines that `records` no longer holds; being in the same
        // transaction, it is undone if a later save throws.
        auto clearing = transaction.clear(SipAccountModel::fixedPolicy());
        co_await clearing;
        for (const SipAccountModel &record : records) {
            auto saving = transaction.save(record);
            co_await saving;
        }
        // Without a token nothing was staged, so a later run has nothing to finish and no mark is
        // written.
        if (token) {
            auto marking =
                transaction.saveEntity(ImportMarker(*token), QStringLiteral("ImportMarker"));
            co_await marking;
        }
    };
    auto replacing = MorvaneData::transaction(SipAccountModel::fixedPolicy(), std::move(body));
    co_await replacing;
}

// Passes two failures through unchanged: the keychain's, and the refusal of an invalid password,
// which is recognised by its message alone. Anything else, including an exception that carries no
// `Failure`, is wrapped with the original attached.
Failure passwordWriteFailure(const std::exception_ptr &thrown)
{
    if (auto failure = thrownFailure(thrown); failure && failure->isKeychainFailure())
        return *failure;
    if (auto failure = thrownFailure(thrown);
        failure && failure->message() == invalidPasswordMessage)
        return *failure;
    return StorageFailure(QStringLiteral("No se pudo guardar la contraseña"), std::nullopt, thrown);
}

/// Counts an import as under way for as long as it lives.
class ImportUnderWay
{
public:
    explicit ImportUnderWay(std::shared_ptr<int> count) : _count(std::move(count)) { ++*_count; }
    // A copy would lower the count twice for one raise, taking it from 1 to -1.
    ImportUnderWay(const ImportUnderWay &) = delete;
    ImportUnderWay &operator=(const ImportUnderWay &) = delete;
    ~ImportUnderWay() { --*_count; }

private:
    // Shared with the repository, so the destructor still has a count to lower if the repository
    // has gone by then.
    std::shared_ptr<int> _count;
};

} // namespace

QCoro::Task<Result<void>> AccountRepository::recoverImport() const
{
    // The staged passwords of a running import look just like those of one cut short before its
    // commit; recovering now would drop them under it.
    if (*_importsUnderWay > 0)
        co_return Result<void>::ok();
    auto vault = _vault;
    auto work = [&vault]() { return recoverLeftImport(vault); };
    GuardErrorMapper onError = [](const std::exception_ptr &thrown) -> Failure {
        return StorageFailure(QStringLiteral("No se pudo terminar la importación anterior"),
                              std::nullopt, thrown);
    };
    auto guarded = runGuarded(std::move(work), std::move(onError));
    auto outcome = co_await guarded;
    co_return outcome;
}

QCoro::Task<Result<void>> AccountRepository::replaceAll(QList<SipAccountModel> records,
                                                        PasswordVault::Entries changes) const
{
    auto vault = _vault;
    // What an earlier run left goes first: its staged passwords would be replaced by these.
    auto recovering = recoverImport();
    const Result<void> recovered = co_await recovering;
    // Going on would stage new passwords over those that lines already committed may still be
    // waiting for.
    if (recovered.isError())
        co_return recovered;
    // Made only after the recovery above: with the count already at 1, `recoverImport` would
    // return at once and leave the leftover in place. It is lowered on every way out of this
    // coroutine.
    const ImportUnderWay underWay(_importsUnderWay);

    std::optional<QString> token;
    if (!changes.isEmpty()) {
        // A fresh token for each import lets recovery match a staged set to its own mark and to no
        // other.
        token = QUuid::createUuid().toString(QUuid::WithoutBraces);
        auto stage = [&vault, &token, &changes]() { return vault->stageChanges(*token, changes); };
        auto staging = runGuarded(std::move(stage), GuardErrorMapper(passwordWriteFailure));
        const Result<void> staged = co_await staging;
        // No line has been touched yet, so returning here keeps the stored ones as they were.
        if (staged.isError())
            co_return staged;
    }

    auto work = [&records, &token]() { return replaceRecords(records, token); };
    GuardErrorMapper onError = [](const std::exception_ptr &thrown) -> Failure {
        return StorageFailure(QStringLiteral("No se pudieron reemplazar las cuentas"), std::nullopt,
                              thrown);
    };
    auto guarded = runGuarded(std::move(work), std::move(onError));
    const Result<void> replaced = co_await guarded;
    // With no password changes the transaction was the whole import, so its outcome is the answer,
    // good or bad.
    if (!token)
        co_return replaced;
    if (replaced.isError()) {
        auto drop = [&vault]() { return vault->dropStaged(); };
        auto dropping = runGuarded(std::move(drop), GuardErrorMapper(passwordWriteFailure));
        // Left staged, the passwords are dropped at the next start: the mark is not there.
        if (const Result<void> dropped = co_await dropping; dropped.isError())
            qCWarning(lcAccounts).noquote()
                << QStringLiteral("No se borraron las contraseñas de una importación que no se "
                                  "guardó: %1")
                       .arg(dropped.failure().message());
        // Reports why the lines were not replaced; a failed clean-up is only logged.
        co_return replaced;
    }

    // The lines are in: from here on the import is whole, at worst once the next start has
    // committed its passwords.
    auto commit = [&vault, &token]() -> QCoro::Task<void> {
        // Same order as in recovery. If this commit throws, the mark stays, and the next recovery
        // finds equal tokens and finishes the work.
        auto committing = vault->commitStaged(*token);
        co_await committing;
        auto clearing = clearImportMarker();
        co_await clearing;
    };
    auto committing = runGuarded(std::move(commit), GuardErrorMapper(passwordWriteFailure));
    if (const Result<void> committed = co_await committing; committed.isError())
        qCWarning(lcAccounts).noquote()
            << QStringLiteral("Las contraseñas importadas quedan para el próximo inicio: %1")
                   .arg(committed.failure().message());
    // Success even when the password commit failed: the old lines are already gone, and an error
    // would tell the caller that they are still stored.
    co_return Result<void>::ok();
}

QCoro::Task<Result<void>> AccountRepository::writePassword(QString lineId,
                                                           std::optional<QString> password) const
{
    // An absent password means removal, so there is no text to check.
    if (password && !isValidSipPassword(*password))
        co_return Result<void>::err(StorageFailure(invalidPasswordMessage));
    auto vault = _vault;
    auto work = [&lineId, &password, &vault]() { return vault->writePassword(lineId, password); };
    GuardErrorMapper onError = [](const std::exception_ptr &thrown) -> Failure {
        if (auto failure = thrownFailure(thrown); failure && failure->isKeychainFailure())
            return *failure;
        return StorageFailure(QStringLiteral("No se pudo guardar la contraseña"), std::nullopt,
                              thrown);
    };
    auto guarded = runGuarded(std::move(work), std::move(onError));
    auto outcome = co_await guarded;
    co_return outcome;
}

QCoro::Task<Result<PasswordVault::Entries>>
AccountRepository::writePasswords(PasswordVault::Entries changes) const
{
    auto vault = _vault;
    PasswordVault::Entries before;
    auto work = [&changes, &vault, &before]() -> QCoro::Task<void> {
        auto writing = vault->writePasswords(changes);
        // Handed out through the captured reference, as the guarded run itself carries no value.
        before = co_await writing;
    };
    GuardErrorMapper onError = [](const std::exception_ptr &thrown) -> Failure {
        if (auto failure = thrownFailure(thrown); failure && failure->isKeychainFailure())
            return *failure;
        // This method does not check the texts beforehand as `writePassword` does, so a refusal
        // raised during the vault's write is recognised by its message and passed on unchanged.
        if (auto failure = thrownFailure(thrown);
            failure && failure->message() == invalidPasswordMessage)
            return *failure;
        return StorageFailure(QStringLiteral("No se pudo guardar la contraseña"), std::nullopt,
                              thrown);
    };
    auto guarded = runGuarded(std::move(work), std::move(onError));
    const Result<void> outcome = co_await guarded;
    if (outcome.isError())
        co_return Result<PasswordVault::Entries>::err(outcome.failure());
    co_return Result<PasswordVault::Entries>::ok(std::move(before));
}

// This and the three operations after it go straight to the vault without `runGuarded`, so
// whatever the vault throws reaches the awaiting caller.
QCoro::Task<std::optional<QString>> AccountRepository::readProblem() const
{
    auto vault = _vault;
    auto asking = vault->readProblem();
    auto outcome = co_await asking;
    co_return outcome;
}

QCoro::Task<std::optional<QString>> AccountRepository::readPassword(QString lineId) const
{
    auto vault = _vault;
    auto reading = vault->readPassword(std::move(lineId));
    auto outcome = co_await reading;
    co_return outcome;
}

QCoro::Task<bool> AccountRepository::plainStorage() const
{
    auto vault = _vault;
    auto reading = vault->plainStorage();
    auto outcome = co_await reading;
    co_return outcome;
}

QCoro::Task<Result<void>> AccountRepository::setPlainStorage(bool plain,
                                                             PasswordVault::Unread unread) const
{
    auto vault = _vault;
    // The vault already answers with a `Result`, which is returned with its own failure and no
    // message added here.
    auto moving = vault->setPlainStorage(plain, unread);
    auto outcome = co_await moving;
    co_return outcome;
}

} // namespace vintor
