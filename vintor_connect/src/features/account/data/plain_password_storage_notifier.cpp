/*
 * Mirrors the vault's storage mode as an observable boolean. The constructor starts a read of the
 * stored mode, set() asks the vault to change it, and both publish through setState, which signals
 * only a real change. Either coroutine may resume after the notifier is gone, so each holds the
 * vault by shared pointer and checks a QPointer before touching the object.
 */
#include "features/account/data/plain_password_storage_notifier.h"

#include "core/detach.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include "vintor_namespace.h"

namespace vintor {

PlainPasswordStorageNotifier::PlainPasswordStorageNotifier(std::shared_ptr<PasswordVault> vault,
                                                           QObject *parent)
    : QObject(parent), _vault(std::move(vault))
{
    // Passes the member, because the parameter `vault` was already moved from in the initializer
    // list.
    detach(readMode(this, _vault), QStringLiteral("Lectura de dónde se guardan las contraseñas"));
}

QCoro::Task<void>
PlainPasswordStorageNotifier::readMode(QPointer<PlainPasswordStorageNotifier> self,
                                       std::shared_ptr<PasswordVault> vault)
{
    auto reading = vault->plainStorage();
    const bool plain = co_await reading;
    if (self)
        self->setState(plain);
}

QCoro::Task<Result<void>> PlainPasswordStorageNotifier::set(bool plain,
                                                            PasswordVault::Unread unread)
{
    const QPointer<PlainPasswordStorageNotifier> self(this);
    // The frame needs its own share: `_vault` dies with the notifier, possibly while the move is
    // still running.
    const std::shared_ptr<PasswordVault> vault = _vault;
    auto moving = vault->setPlainStorage(plain, unread);
    Result<void> result = co_await moving;
    if (self && result.isSuccess())
        self->setState(plain);
    co_return result;
}

void PlainPasswordStorageNotifier::setState(bool plain)
{
    if (_state == plain)
        return;
    _state = plain;
    Q_EMIT stateChanged();
}

} // namespace vintor
