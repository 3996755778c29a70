#pragma once

#include "core/result.h"
#include "features/account/data/password_vault.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <QPointer>

#include <memory>

#include "vintor_namespace.h"

namespace vintor {

/// Whether the passwords are kept in the plain file (true) or in the system keychain (false).
/// False at creation; the stored mode replaces it once read.
class PlainPasswordStorageNotifier : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool state READ state NOTIFY stateChanged)
public:
    explicit PlainPasswordStorageNotifier(std::shared_ptr<PasswordVault> vault,
                                          QObject *parent = nullptr);

    [[nodiscard]] bool state() const { return _state; }

    /// Moves the passwords to the plain file (true) or to the keychain (false); the state
    /// follows only on success. The result is the vault's, unchanged. `unread` as in
    /// `PasswordVault::setPlainStorage`.
    QCoro::Task<Result<void>> set(bool plain,
                                  PasswordVault::Unread unread = PasswordVault::Unread::refuse);

Q_SIGNALS:
    void stateChanged();

private:
    static QCoro::Task<void> readMode(QPointer<PlainPasswordStorageNotifier> self,
                                      std::shared_ptr<PasswordVault> vault);
    void setState(bool plain);

    std::shared_ptr<PasswordVault> _vault;
    bool _state = false;
};

} // namespace vintor
