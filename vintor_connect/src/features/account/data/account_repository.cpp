#include "features/account/data/account_repository.h"

#include "data/morvane_data.h"
#include "sip_uri_check.h"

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
    auto work = [&lines]() -> QCoro::Task<void> {
        // The driver skips a record that does not parse; the lines must not be shown
        // half-read, so such a record fails the whole load.
        auto rejected = std::make_shared<std::optional<std::string>>();
        std::function<SipAccountModel(const MorvaneJson &)> fromJson =
            [rejected](const MorvaneJson &json) {
                try {
                    return SipAccountModel::fromJson(json);
                } catch (const std::exception &error) {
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
    auto vault = _vault;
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
    GuardErrorMapper onError = [](const std::exception_ptr &thrown) -> Failure {
        return StorageFailure(QStringLiteral("No se pudo borrar la cuenta"), std::nullopt, thrown);
    };
    auto guarded = runGuarded(std::move(work), std::move(onError));
    auto outcome = co_await guarded;
    co_return outcome;
}

namespace {

QCoro::Task<void> replaceRecords(QList<SipAccountModel> records)
{
    auto body = [records](MorvaneTransaction &transaction) -> QCoro::Task<void> {
        auto clearing = transaction.clear(SipAccountModel::fixedPolicy());
        co_await clearing;
        for (const SipAccountModel &record : records) {
            auto saving = transaction.save(record);
            co_await saving;
        }
    };
    auto replacing = MorvaneData::transaction(SipAccountModel::fixedPolicy(), std::move(body));
    co_await replacing;
}

} // namespace

QCoro::Task<Result<void>> AccountRepository::replaceAll(QList<SipAccountModel> records) const
{
    auto work = [&records]() { return replaceRecords(records); };
    GuardErrorMapper onError = [](const std::exception_ptr &thrown) -> Failure {
        return StorageFailure(QStringLiteral("No se pudieron reemplazar las cuentas"), std::nullopt,
                              thrown);
    };
    auto guarded = runGuarded(std::move(work), std::move(onError));
    auto outcome = co_await guarded;
    co_return outcome;
}

QCoro::Task<Result<void>> AccountRepository::writePassword(QString lineId,
                                                           std::optional<QString> password) const
{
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
        before = co_await writing;
    };
    GuardErrorMapper onError = [](const std::exception_ptr &thrown) -> Failure {
        if (auto failure = thrownFailure(thrown); failure && failure->isKeychainFailure())
            return *failure;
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
    auto moving = vault->setPlainStorage(plain, unread);
    auto outcome = co_await moving;
    co_return outcome;
}

} // namespace vintor
