#pragma once

#include "features/account/account_types.h"
#include "features/centrals/centrals_types.h"
#include "features/codes/codes_types.h"
#include "features/contacts/contacts_types.h"
#include "storage/date_time.h"

#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

#include "vintor_namespace.h"

namespace vintor {

/// The sections of a configuration export, in their document order.
enum class BackupPart { centrals, accounts, contacts, featureCodes };

/// Every section, in document order.
[[nodiscard]] const QList<BackupPart> &allBackupParts();
/// The section's key in the document ("centrals", "accounts", "contacts", "featureCodes").
[[nodiscard]] QString backupPartKey(BackupPart part);
/// The section's label for the user ("Centrales", "Cuentas", "Agenda", "Códigos de la central").
[[nodiscard]] QString backupPartLabel(BackupPart part);

/// One line of an export, with its password when it travels with it.
struct AccountBackup
{
    SipAccountModel account;
    std::optional<QString> password;
};

/// What a document carries: each section absent when the document does not have it, present
/// (maybe empty) when it does.
struct BackupData
{
    std::optional<QList<Central>> centrals;
    std::optional<QList<AccountBackup>> accounts;
    std::optional<QList<Contact>> contacts;
    std::optional<QList<FeatureCode>> featureCodes;

    /// The number of items of the section; nothing when it is absent.
    [[nodiscard]] std::optional<int> count(BackupPart part) const;
    [[nodiscard]] bool has(BackupPart part) const { return count(part).has_value(); }
    /// No section holds an item.
    [[nodiscard]] bool isEmpty() const;
    /// Some line carries a password.
    [[nodiscard]] bool hasPasswords() const;
};

/// A document refused; `message()` is for the user.
class BackupFormatException : public std::runtime_error
{
public:
    explicit BackupFormatException(QString message);
    [[nodiscard]] const QString &message() const { return _message; }

private:
    QString _message;
};

/// Writes and reads the configuration export ("vintor-connect/backup", version 2) and reads
/// the older single-section documents. Reading changes nothing stored.
class BackupCodec
{
public:
    BackupCodec() = delete;

    /// Texts above this many bytes are refused before they are parsed.
    static constexpr qsizetype maxDocumentBytes = 4 * 1024 * 1024;
    static inline const QString tooLargeMessage =
        QStringLiteral("El archivo es demasiado grande: una exportación no pasa de 4 MiB");

    /// The document of the given sections (an absent list leaves its section out), indented
    /// with two spaces, keys in the document order.
    [[nodiscard]] static QString encode(const std::optional<QList<AccountBackup>> &accounts,
                                        const std::optional<QList<Central>> &centrals,
                                        const std::optional<QList<Contact>> &contacts,
                                        const std::optional<QList<FeatureCode>> &featureCodes,
                                        const MorvaneDateTime &exportedAt = MorvaneDateTime::now());

    /// Reads a document, checking every entry and giving fresh ids where ids are missing or
    /// repeated. Throws `BackupFormatException` with the first problem found.
    [[nodiscard]] static BackupData decode(const QString &text,
                                           std::optional<qint64> nowMicros = std::nullopt);
};

} // namespace vintor
