#pragma once

#include "core/result.h"
#include "features/backup/domain/backup_codec.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

#include "vintor_namespace.h"

namespace vintor {

class AccountsNotifier;
class CentralsNotifier;
class ContactsNotifier;
class FeatureCodesNotifier;

/// The current number of items of each section, in document order.
struct BackupCounts
{
    int centrals = 0;
    int accounts = 0;
    int contacts = 0;
    int featureCodes = 0;

    [[nodiscard]] int of(BackupPart part) const;
};

/// How an import ended: the toast's text and kind, and the lines that came without the
/// password they had because their server changed.
struct BackupImportOutcome
{
    enum class Kind { success, warning, error };
    Kind kind = Kind::success;
    QString message;
    QStringList needPassword;
};

/// Builds the export of the chosen sections from their holders and applies an imported
/// document section by section through them. Whatever leads a line to another server than the
/// one its stored password belongs to drops that password.
class BackupService : public QObject
{
    Q_OBJECT
public:
    struct Sources
    {
        AccountsNotifier &accounts;
        CentralsNotifier &centrals;
        ContactsNotifier &contacts;
        FeatureCodesNotifier &featureCodes;
    };

    explicit BackupService(Sources sources, QObject *parent = nullptr);

    [[nodiscard]] BackupCounts counts() const;

    /// The document of the chosen sections, with each line's stored password when
    /// `passwords` (a password that cannot be read travels as none).
    QCoro::Task<QString> exportText(QSet<BackupPart> chosen, bool passwords);

    /// Applies the chosen sections of `data` in document order, each merged or replacing its
    /// section; a section that cannot be stored ends the import as it was, earlier sections
    /// stay.
    QCoro::Task<BackupImportOutcome> importData(BackupData data, QSet<BackupPart> chosen,
                                                bool passwords, bool replace);

    /// "Centrales (3) · Cuentas (2) · sin contraseñas": the chosen sections with their counts.
    [[nodiscard]] static QString exportSummary(const BackupCounts &counts,
                                               const QSet<BackupPart> &chosen, bool passwords);
    /// "vintor-configuracion-" + YYYYMMDD-HHMM of the local time + ".json".
    [[nodiscard]] static QString exportFileName(const MorvaneDateTime &at = MorvaneDateTime::now());

private:
    /// The lines with a stored password whose central `imported` moves to another server.
    QCoro::Task<QList<SipAccountModel>> linesOfMovedCentrals(QList<Central> imported);
    /// Unregisters the lines and drops their passwords; gives the titles of those dropped.
    QCoro::Task<QStringList> forgetPasswords(QList<SipAccountModel> lines);
    QCoro::Task<QStringList> movedLines(QList<SipAccountModel> lines, const QSet<QString> &carried);

    QPointer<AccountsNotifier> _accounts;
    QPointer<CentralsNotifier> _centrals;
    QPointer<ContactsNotifier> _contacts;
    QPointer<FeatureCodesNotifier> _featureCodes;
};

} // namespace vintor
