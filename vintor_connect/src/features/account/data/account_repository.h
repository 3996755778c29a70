#pragma once

#include "core/result.h"
#include "features/account/data/password_vault.h"
#include "features/account/domain/sip_account_model.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "vintor_namespace.h"

namespace vintor {

/// The stored lines ("sip_accounts" in "vintor_settings.db") and their passwords in the vault.
/// Record operations never throw: each gives a `Result`. Pending operations do not need the
/// repository to stay alive.
class AccountRepository
{
public:
    explicit AccountRepository(std::shared_ptr<PasswordVault> vault);

    /// Every stored line, oldest `createdAt` first. Fails with `StorageFailure` "No se pudieron
    /// leer las cuentas" when the records cannot be read or one of them does not parse.
    QCoro::Task<Result<QList<SipAccountModel>>> loadAll() const;
    /// Saves the record through its own policy; then, only when `password` is given, writes
    /// it into the vault (an empty one removes the line's password). A `KeychainFailure`
    /// passes through; any other error is `StorageFailure` "No se pudo guardar la cuenta". A
    /// password holding NUL is refused before anything is written, with `StorageFailure`
    /// "Contraseña inválida: no puede llevar el carácter nulo".
    QCoro::Task<Result<void>> save(SipAccountModel record,
                                   std::optional<QString> password = std::nullopt) const;
    /// Deletes the record and the line's password; `StorageFailure` "No se pudo borrar la
    /// cuenta" on any error.
    QCoro::Task<Result<void>> remove(QString lineId) const;
    /// Replaces every stored line by `records` and makes the password `changes` (as
    /// `writePasswords` takes them) with them: afterwards, and after a crash at any point, the
    /// lines before with their passwords are stored, or `records` with theirs, never a mix.
    /// The changes are first staged beside the vault, then the lines are replaced in one
    /// transaction that also marks the import as committed, then the staged changes are laid
    /// over the vault and the mark is removed; `recoverImport` finishes or undoes what a run
    /// cut short left. A failure of the staging is the password write's (as in
    /// `writePasswords`), one of the transaction `StorageFailure` "No se pudieron reemplazar
    /// las cuentas"; either leaves lines and passwords as they were. Once the lines are
    /// committed the import succeeds: passwords the store refused then are held for the run
    /// and committed at the next start.
    QCoro::Task<Result<void>> replaceAll(QList<SipAccountModel> records,
                                         PasswordVault::Entries changes = {}) const;
    /// Finishes a replacing import whose lines were committed (its staged passwords go into
    /// the vault) or undoes one whose lines were not (its staged passwords are dropped), as a
    /// run cut short left them. Nothing happens without such a leftover, nor while an import
    /// of this repository is under way. `StorageFailure` "No se pudo terminar la importación
    /// anterior" when the stores cannot be read or written now; the leftover then stays for
    /// the next try.
    QCoro::Task<Result<void>> recoverImport() const;
    /// Sets (a non-empty text) or removes (nothing or an empty text) the line's password alone.
    /// A password holding NUL is refused as in `save`; a `KeychainFailure` passes through; any
    /// other error is `StorageFailure` "No se pudo guardar la contraseña".
    QCoro::Task<Result<void>> writePassword(QString lineId, std::optional<QString> password) const;
    /// Sets or removes the passwords of several lines in one write: all of them, or none
    /// (`PasswordVault::writePasswords`). Gives what the lines had before. Failures as in
    /// `writePassword`.
    QCoro::Task<Result<PasswordVault::Entries>>
    writePasswords(PasswordVault::Entries changes) const;
    /// The line's stored password, or nothing.
    QCoro::Task<std::optional<QString>> readPassword(QString lineId) const;
    /// Why the stored passwords cannot be read now; none when they can.
    QCoro::Task<std::optional<QString>> readProblem() const;

    /// Whether the passwords are kept in the plain file.
    QCoro::Task<bool> plainStorage() const;
    /// Moves the passwords between the keychain and the plain file.
    QCoro::Task<Result<void>>
    setPlainStorage(bool plain, PasswordVault::Unread unread = PasswordVault::Unread::refuse) const;

    [[nodiscard]] const std::shared_ptr<PasswordVault> &vault() const { return _vault; }

private:
    std::shared_ptr<PasswordVault> _vault;
    /// Replacing imports under way, shared with their pending work.
    std::shared_ptr<int> _importsUnderWay = std::make_shared<int>(0);
};

} // namespace vintor
