#pragma once

#include "features/account/data/call_account_notifiers.h"
#include "features/account/data/plain_password_storage_notifier.h"
#include "qml_face.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariant>

#include <QCoroQmlTask>

#include "vintor_namespace.h"

namespace vintor {

/// The line used for outgoing calls, the user's choice of it, and where passwords are kept.
class CallAccountQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(CallAccount)
    QML_SINGLETON
    /// The account outgoing calls use (a `SipAccount`), or nothing.
    Q_PROPERTY(QVariant account READ account NOTIFY accountChanged)
    /// The line the user chose; empty when none.
    Q_PROPERTY(QString selectedLineId READ selectedLineId WRITE select NOTIFY selectedChanged)
    /// The passwords are kept in the plain file rather than the system keychain.
    Q_PROPERTY(bool plainPasswordStorage READ plainPasswordStorage NOTIFY plainChanged)
    /// What the keychain switch's subtitle says while it is on: the keychain this platform has.
    Q_PROPERTY(QString keychainStorageText READ keychainStorageText CONSTANT)
public:
    CallAccountQml(CallAccountNotifier *account, SelectedCallAccountNotifier *selected,
                   PlainPasswordStorageNotifier *plain, QObject *parent = nullptr);

    static CallAccountQml *create(QQmlEngine *qml, QJSEngine *js);

    [[nodiscard]] QVariant account() const;
    [[nodiscard]] QString selectedLineId() const;
    void select(const QString &lineId);
    [[nodiscard]] bool plainPasswordStorage() const;
    [[nodiscard]] static QString keychainStorageText();

    /// Moves the passwords to the plain file (true) or back to the keychain (false). A store
    /// that cannot be read fails the move, unless `leaveUnread`: then the mode changes and its
    /// passwords stay where they are (the editor keeping a new password while the keychain is
    /// away).
    Q_INVOKABLE QCoro::QmlTask setPlainPasswordStorage(bool plain, bool leaveUnread = false);

Q_SIGNALS:
    void accountChanged();
    void selectedChanged();
    void plainChanged();

private:
    QPointer<CallAccountNotifier> _account;
    QPointer<SelectedCallAccountNotifier> _selected;
    QPointer<PlainPasswordStorageNotifier> _plain;
};

} // namespace vintor
