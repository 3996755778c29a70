#include "features/account/data/plain_password_storage_notifier.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include "vintor_namespace.h"

namespace vintor {

PlainPasswordStorageNotifier::PlainPasswordStorageNotifier(std::shared_ptr<PasswordVault> vault,
                                                           QObject *parent)
    : QObject(parent), _vault(std::move(vault))
{
    QCoro::connect(_vault->plainStorage(), this, [this](bool plain) { setState(plain); });
}

QCoro::Task<Result<void>> PlainPasswordStorageNotifier::set(bool plain)
{
    const QPointer<PlainPasswordStorageNotifier> self(this);
    const std::shared_ptr<PasswordVault> vault = _vault;
    auto moving = vault->setPlainStorage(plain);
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
