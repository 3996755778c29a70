#include "features/account/presentation/accounts_qml.h"

#include "vintor_namespace.h"

namespace vintor {

AccountsNotifierQml::AccountsNotifierQml(AccountsNotifier *accounts, QObject *parent)
    : QObject(parent), _accounts(accounts)
{
    QObject::connect(accounts, &AccountsNotifier::stateChanged, this,
                     &AccountsNotifierQml::_refresh);
    _refresh();
}

AccountsNotifierQml *AccountsNotifierQml::create(QQmlEngine *, QJSEngine *js)
{
    return QmlInstance<AccountsNotifierQml>::forEngine(js);
}

void AccountsNotifierQml::_refresh()
{
    if (!_accounts)
        return;
    _lines.applyValues(_accounts->state(), [](const SipAccountModel &line) { return line.id(); });
    Q_EMIT stateChanged();
}

QVariant AccountsNotifierQml::line(const QString &lineId) const
{
    return _lines.get(lineId);
}

QCoro::QmlTask AccountsNotifierQml::_gone() const
{
    return failedAction(QStringLiteral("Las líneas ya no están disponibles"));
}

QCoro::QmlTask AccountsNotifierQml::connectLine(const QString &lineId)
{
    if (!_accounts)
        return _gone();
    return toActionResult(_accounts->connect(lineId));
}

QCoro::QmlTask AccountsNotifierQml::disconnectLine(const QString &lineId)
{
    if (!_accounts)
        return _gone();
    return toActionResult(_accounts->disconnect(lineId));
}

QCoro::QmlTask AccountsNotifierQml::remove(const QString &lineId)
{
    if (!_accounts)
        return _gone();
    return toActionResult(_accounts->remove(lineId));
}

QCoro::QmlTask AccountsNotifierQml::addTag(const QString &lineId, const QString &tag)
{
    if (!_accounts)
        return _gone();
    return toActionResult(_accounts->addTag(lineId, tag));
}

} // namespace vintor
