/*
 * Exposes the call account, the selected line and the password storage choice to views by reading
 * three notifiers on demand. It keeps no copy of their state: each notifier's change signal is
 * forwarded as this object's own, and views then read again. The notifiers may go away first, so
 * each access checks its pointer.
 */
#include "features/account/presentation/call_account_qml.h"

#include "vintor_namespace.h"

namespace vintor {

CallAccountQml::CallAccountQml(CallAccountNotifier *account, SelectedCallAccountNotifier *selected,
                               PlainPasswordStorageNotifier *plain, QObject *parent)
    : QObject(parent), _account(account), _selected(selected), _plain(plain)
{
    QObject::connect(account, &CallAccountNotifier::stateChanged, this,
                     &CallAccountQml::accountChanged);
    QObject::connect(selected, &SelectedCallAccountNotifier::stateChanged, this,
                     &CallAccountQml::selectedChanged);
    QObject::connect(plain, &PlainPasswordStorageNotifier::stateChanged, this,
                     &CallAccountQml::plainChanged);
}

CallAccountQml *CallAccountQml::create(QQmlEngine *, QJSEngine *js)
{
    return QmlInstance<CallAccountQml>::forEngine(js);
}

// A missing notifier and an empty state both give an invalid QVariant, which QML sees as
// undefined.
QVariant CallAccountQml::account() const
{
    if (!_account || !_account->state())
        return {};
    return QVariant::fromValue(*_account->state());
}

QString CallAccountQml::selectedLineId() const
{
    return _selected ? _selected->state().value_or(QString()) : QString();
}

void CallAccountQml::select(const QString &lineId)
{
    if (_selected)
        _selected->select(lineId);
}

// Reads as false when the notifier is gone.
bool CallAccountQml::plainPasswordStorage() const
{
    return _plain && _plain->state();
}

// The text is fixed at compile time by the target platform.
QString CallAccountQml::keychainStorageText()
{
#if defined(Q_OS_MACOS)
    return QStringLiteral("Sí: cifradas en el Llavero de macOS");
#elif defined(Q_OS_WIN)
    return QStringLiteral("Sí: cifradas en el Administrador de credenciales de Windows");
#else
    // Elsewhere the keychain is whatever answers the Secret Service on the session bus.
    return QStringLiteral("Sí: cifradas por el Secret Service (GNOME Keyring o KWallet)");
#endif
}

QCoro::QmlTask CallAccountQml::setPlainPasswordStorage(bool plain, bool leaveUnread)
{
    if (!_plain) {
        return failedAction(QStringLiteral("Las líneas ya no están disponibles"));
    }
    // `leaveUnread` decides what is passed on for passwords that cannot be read: true gives
    // `leave`, false gives `refuse`.
    return toActionResult(_plain->set(plain, leaveUnread ? PasswordVault::Unread::leave
                                                         : PasswordVault::Unread::refuse));
}

} // namespace vintor
