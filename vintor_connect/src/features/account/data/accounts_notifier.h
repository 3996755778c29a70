#pragma once

#include "core/result.h"
#include "features/account/data/account_repository.h"
#include "features/account/domain/sip_account_model.h"
#include "features/centrals/centrals.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

#include "vintor_namespace.h"

namespace vintor {

class CentralsNotifier;
class SipController;

/// The configured lines, in load order (oldest first; new lines at the end), replaced whole on
/// every change. Where a line is saved, deleted, registered and unregistered: it combines the
/// repository with its vault, the centrals and the call controller. A line's connection always
/// comes from its central.
class AccountsNotifier : public QObject, public CentralLines
{
    Q_OBJECT
public:
    /// The repository, the centrals and the controller must outlive the notifier.
    AccountsNotifier(AccountRepository *repository, CentralsNotifier *centrals,
                     SipController *controller, QObject *parent = nullptr);

    [[nodiscard]] const QList<SipAccountModel> &state() const { return _state; }
    /// The call controller the lines register through (none once it is gone).
    [[nodiscard]] SipController *controller() const;

    /// Finishes or undoes a replacing import that a killed run left half done, loads the lines,
    /// gives those without a valid central one, then reads the passwords of
    /// the lines marked for automatic registration and registers those that have one, all in
    /// parallel; completes when all of them have. A line whose password could not be read is
    /// shown as failed with the reason.
    QCoro::Task<void> bootstrap();

    /// Saves the account with its central's connection and the password, then registers it
    /// (`registerLine`) or unregisters it. `UnknownFailure` "No existe la central" for an
    /// unknown central; a failed save is logged and returned; else the controller's result.
    /// Without a password the stored one stays and registering uses it (`NetworkFailure`
    /// "Falta la contraseña…" when there is none).
    QCoro::Task<Result<void>> save(SipAccount account, std::optional<QString> centralId,
                                   std::optional<QString> password, bool registerLine);
    /// Unregisters the line, then deletes it with its password.
    QCoro::Task<Result<void>> remove(QString lineId);
    /// Registers the line with its stored password and marks it for automatic registration.
    /// `NetworkFailure` (code "401") "Falta la contraseña: editá la cuenta para cargarla"
    /// without a stored password, "No se pudo leer la contraseña: " and why when the stored
    /// passwords cannot be read.
    QCoro::Task<Result<void>> connect(QString lineId);
    /// Clears the line's automatic registration and unregisters it.
    QCoro::Task<Result<void>> disconnect(QString lineId);
    /// Adds a tag to the line's account; a tag it already has writes nothing.
    QCoro::Task<Result<void>> addTag(QString lineId, QString tag);

    [[nodiscard]] std::optional<SipAccountModel> byId(const QString &lineId) const;
    QCoro::Task<std::optional<QString>> savedPassword(QString lineId);
    /// Number of lines per central id; lines without a central are not counted.
    [[nodiscard]] QMap<QString, int> countByCentral() const override;

    /// Lays an edited central over its lines, saves them and registers again those that are
    /// not unregistered and whose connection changed (once their calls have ended, for a line
    /// in a call); gives the number of lines saved.
    QCoro::Task<int> applyCentral(Central central) override;
    QMetaObject::Connection onLinesChanged(QObject *context,
                                           std::function<void()> changed) override;
    /// Gives every line without an existing central one (matching or new centrals).
    QCoro::Task<void> assignMissingCentrals();
    /// Stores the given lines, with the passwords given by line id (an empty one removes it;
    /// none leaves it), assigns centrals and registers the automatic ones. A line registered
    /// with the same connection and password stays as it is; one that changed registers again,
    /// or unregisters, once its calls have ended, so that no call is cut. With `replace` the
    /// given lines and their passwords take the place of all current ones together or not at
    /// all, also when the program is killed meanwhile (`AccountRepository::replaceAll`; the
    /// next `bootstrap` finishes or undoes what was left). Gives the number of given lines, or
    /// the first failure.
    QCoro::Task<Result<int>> import(QList<SipAccountModel> lines, QHash<QString, QString> passwords,
                                    bool replace);

    /// Unregisters the line and removes its stored password; the line stays as it is.
    QCoro::Task<Result<void>> forgetPassword(QString lineId);

    static inline const QString missingPasswordMessage =
        QStringLiteral("Falta la contraseña: editá la cuenta para cargarla");

Q_SIGNALS:
    void stateChanged();

private:
    void setState(QList<SipAccountModel> lines);
    void putLine(const SipAccountModel &line);
    QCoro::Task<void> setAutoRegister(SipAccountModel line, bool autoRegister);
    QCoro::Task<void> registerWithStoredPassword(SipAccount account);
    QCoro::Task<void> registerAll(QList<SipAccountModel> lines);
    QCoro::Task<Result<void>> replaceWith(QList<SipAccountModel> lines,
                                          QHash<QString, QString> passwords);
    /// Brings the line's registration to what `account` and `registerLine` ask: nothing while
    /// it is registered (or registering) with the same connection and the same password as
    /// `passwordBefore`; else registered again (or unregistered without a password or when
    /// not asked), at once, or once the line's calls have ended.
    QCoro::Task<void> settleRegistration(SipAccount account, bool registerLine,
                                         std::optional<QString> passwordBefore);
    /// Registers the line again with its current record and stored password (`registerLine`)
    /// or unregisters it, now when it has no live call, else once its calls have ended.
    QCoro::Task<void> reRegisterWhenIdle(QString lineId, bool registerLine);
    QCoro::Task<void> reRegisterNow(QString lineId, bool registerLine);
    /// Starts what waits for lines whose calls have all ended.
    void runAfterCalls();

    AccountRepository *_repository;
    QPointer<CentralsNotifier> _centrals;
    QPointer<SipController> _controller;
    QList<SipAccountModel> _state;
    /// Lines to register again (true) or unregister (false) once their calls have ended.
    QHash<QString, bool> _afterCalls;
};

} // namespace vintor
