#pragma once

#include "core/result.h"
#include "features/account/data/secret_store.h"

#include <QHash>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "vintor_namespace.h"

namespace vintor {

struct PasswordVaultState;

/// The SIP passwords of all lines: one map from line id to password, kept as the JSON text of
/// one secret "sip_passwords" in the active store — the system keychain, or the plain file
/// when the user chose plain storage (setting `vintor_password_storage`).
///
/// The mode is read once and then held; so is the vault, once it reads. A vault whose read
/// failed counts as empty and is read again at the next read or write; while it cannot be
/// read, writes fail, so a stored vault is never replaced by a partial one. Every write stores
/// the whole vault, and writes run one after another in the order they were started. A move
/// between the stores lays the vault over what the new store holds already (never writing over
/// a store it cannot read), and is refused when the old store cannot be read, unless asked to
/// leave what it holds there. A line without a password in the store in use is read from the
/// other store.
/// Passwords appear in no failure, log or debug line.
///
/// The object may be destroyed while operations are pending: they keep its state alive.
class PasswordVault
{
public:
    static constexpr auto secretName = "sip_passwords";
    static constexpr auto legacySecretPrefix = "sip_password_";
    static constexpr auto storageModeKey = "vintor_password_storage";
    /// The secret, beside the vault in the same store, that holds a replacing import's
    /// passwords until its lines are committed.
    static constexpr auto stagedSecretName = "sip_passwords_import";

    /// Passwords by line id; nothing for no password.
    using Entries = QHash<QString, std::optional<QString>>;

    /// What a change of mode does with passwords the store in use cannot give now.
    enum class Unread {
        /// The change fails and nothing changes: nothing may be reported moved that was not.
        refuse,
        /// The mode changes all the same; what could not be read stays where it is and is
        /// read from there once it can be (a new password kept while the keychain is away).
        leave
    };

    /// The store not in use, compared with the one in use.
    struct OtherStore
    {
        /// Passwords that only that store holds (for lines the store in use has none for).
        int onlyThere = 0;
        /// It still holds passwords that the store in use holds too (a move whose removal
        /// failed), and removing them failed again.
        bool leftover = false;

        friend bool operator==(const OtherStore &, const OtherStore &) = default;
    };

    /// Reads the mode: true for plain storage. A failure counts as the keychain.
    using ModeLoader = std::function<QCoro::Task<bool>()>;
    /// Stores the mode.
    using ModeSaver = std::function<QCoro::Task<void>(bool plain)>;

    /// Reads `vintor_password_storage` from the settings store: plain only when its member
    /// "plain" is the JSON truth value true.
    static ModeLoader storedModeLoader();
    /// Writes {"plain": plain} under `vintor_password_storage`.
    static ModeSaver storedModeSaver();

    /// `keychainStore` is required; without `plainStore` a `MemorySecretStore` stands in.
    PasswordVault(std::shared_ptr<SecretStore> keychainStore,
                  std::shared_ptr<SecretStore> plainStore,
                  ModeLoader modeLoader = storedModeLoader(),
                  ModeSaver modeSaver = storedModeSaver());

    /// The line's password, or nothing. A password found only in the line's legacy secret
    /// ("sip_password_" + id) is moved into the vault. A line the store in use has no password
    /// for is read from the other store, where a change of mode may have left it. Never fails:
    /// any error reads as nothing.
    QCoro::Task<std::optional<QString>> readPassword(QString lineId) const;

    /// Sets (a non-empty text) or removes (nothing or an empty text) the line's password and
    /// stores the vault, then drops the line's legacy secret. A removed password is also
    /// removed from the other store, when that can be read. A password holding NUL is
    /// refused with `StorageFailure` "Contraseña inválida: no puede llevar el carácter nulo",
    /// the vault unchanged.
    /// Throws `KeychainFailure` "El llavero del sistema no deja guardar la contraseña" when the
    /// keychain refuses (or its vault cannot be read), the store's `SecretStoreError` when the
    /// plain file cannot be read or written.
    QCoro::Task<void> writePassword(QString lineId, std::optional<QString> password) const;

    /// Sets or removes the passwords of several lines (each as `writePassword` does) and
    /// stores them in one write: either all of them are stored, or the vault stays as it was
    /// (the write's failure is thrown as `writePassword` throws it). Gives what the lines had
    /// before, so that the change can be taken back.
    QCoro::Task<Entries> writePasswords(Entries changes) const;

    /// Why the stored passwords cannot be read now, in a few words for the user ("no hay
    /// llavero del sistema en esta sesión"); none when they can. Reads the vault again when
    /// its last read failed.
    QCoro::Task<std::optional<QString>> readProblem() const;

    /// Whether the passwords are kept in the plain file.
    QCoro::Task<bool> plainStorage() const;

    /// Moves the vault into the other store, over what that store holds already, and remembers
    /// the mode. Nothing happens when the mode is already `plain`. A vault that cannot be read
    /// fails the move with `StorageFailure` "No se pudieron leer las contraseñas del llavero
    /// del sistema: " and why (or "… del archivo sin cifrar"); with `Unread::leave` the mode
    /// changes all the same and the unread vault stays where it is. A new store that cannot be
    /// read fails the move. Fails with `KeychainFailure` "El llavero del sistema no deja
    /// guardar" when the keychain refuses the vault, else with `StorageFailure` "No se pudo
    /// cambiar dónde se guardan las contraseñas"; mode and stores are then unchanged. The old
    /// store is emptied afterwards without waiting; when that fails, `tidyOtherStore` tries
    /// again.
    QCoro::Task<Result<void>> setPlainStorage(bool plain, Unread unread = Unread::refuse) const;

    /// Compares the store not in use with the one in use, and empties it when the store in use
    /// holds every password it has (what a move whose removal failed leaves). Nothing is known
    /// (an empty answer) while either of them cannot be read.
    QCoro::Task<OtherStore> tidyOtherStore() const;

    /// Moves the passwords that only the store not in use holds into the one in use (its own
    /// passwords win over the other's), then empties the other store. Fails as
    /// `setPlainStorage` does when either store cannot be read or the one in use refuses.
    QCoro::Task<Result<void>> gatherPasswords() const;

    /// Stores `changes` (as `writePasswords` takes them) beside the vault under `token`, in the
    /// active store, replacing what an earlier import staged there; the vault itself stays as
    /// it is. Fails as `writePasswords` does, and while the vault cannot be read.
    QCoro::Task<void> stageChanges(QString token, Entries changes) const;
    /// The token of the changes staged in the store, or nothing. Throws the store's failure
    /// when it cannot be read.
    QCoro::Task<std::optional<QString>> stagedToken() const;
    /// Lays the changes staged under `token` over the vault and stores it, then removes the
    /// staged secret. Nothing happens when no changes are staged under `token`. Applying the
    /// same changes again gives the same vault, so a commit cut short can simply run again.
    /// When the vault cannot be stored the changes stay in memory for the run (and staged,
    /// for the next start) and the store's failure is thrown.
    QCoro::Task<void> commitStaged(QString token) const;
    /// Removes the staged changes, whatever their token.
    QCoro::Task<void> dropStaged() const;

private:
    std::shared_ptr<PasswordVaultState> _state;
};

} // namespace vintor
