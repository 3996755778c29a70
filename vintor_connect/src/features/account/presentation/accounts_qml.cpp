/*
 * Mirrors the notifier's lines into a list model keyed by line id and turns the line actions into
 * results a view can await. The constructor subscribes and then fills the model once; later state
 * changes run the same refresh. The notifier is held weakly: once it is destroyed, the model keeps
 * its last rows and the actions return a failed result.
 */
#include "features/account/presentation/accounts_qml.h"

#include "vintor_namespace.h"

namespace vintor {

AccountsQml::AccountsQml(AccountsNotifier *accounts, QObject *parent)
    : QObject(parent), _accounts(accounts)
{
    QObject::connect(accounts, &AccountsNotifier::stateChanged, this, &AccountsQml::_refresh);
    _refresh();
}

AccountsQml *AccountsQml::create(QQmlEngine *, QJSEngine *js)
{
    return QmlInstance<AccountsQml>::forEngine(js);
}

void AccountsQml::_refresh()
{
    if (!_accounts)
        return;
    _lines.applyValues(_accounts->state(), [](const SipAccountModel &line) { return line.id(); });
    Q_EMIT stateChanged();
}

QVariant AccountsQml::line(const QString &lineId) const
{
    return _lines.get(lineId);
}

// Shared answer for the actions when the notifier is gone, so a waiting view gets a message.
QCoro::QmlTask AccountsQml::_gone() const
{
    return failedAction(QStringLiteral("Las líneas ya no están disponibles"));
}

QCoro::QmlTask AccountsQml::connectLine(const QString &lineId)
{
    if (!_accounts)
        return _gone();
    return toActionResult(_accounts->connect(lineId));
}

QCoro::QmlTask AccountsQml::disconnectLine(const QString &lineId)
{
    if (!_accounts)
        return _gone();
    return toActionResult(_accounts->disconnect(lineId));
}

QCoro::QmlTask AccountsQml::remove(const QString &lineId)
{
    if (!_accounts)
        return _gone();
    return toActionResult(_accounts->remove(lineId));
}

QCoro::QmlTask AccountsQml::addTag(const QString &lineId, const QString &tag)
{
    if (!_accounts)
        return _gone();
    return toActionResult(_accounts->addTag(lineId, tag));
}

} // namespace vintor
