#pragma once

#include "features/account/data/accounts_notifier.h"
#include "qml_face.h"
#include "snapshot_list_model.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>

#include <QCoroQmlTask>

#include "vintor_namespace.h"

namespace vintor {

/// The configured lines as views see them, and the line actions that need no editor.
class AccountsQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Accounts)
    QML_SINGLETON
    /// The lines in their stored order, keyed by line id (rows: `SipAccountModel`).
    Q_PROPERTY(vintor::SnapshotListModel *lines READ lines CONSTANT)
public:
    explicit AccountsQml(AccountsNotifier *accounts, QObject *parent = nullptr);

    static AccountsQml *create(QQmlEngine *qml, QJSEngine *js);

    [[nodiscard]] SnapshotListModel *lines() { return &_lines; }
    [[nodiscard]] AccountsNotifier *notifier() const { return _accounts; }

    /// The line (a `SipAccountModel`), or nothing.
    Q_INVOKABLE QVariant line(const QString &lineId) const;

    Q_INVOKABLE QCoro::QmlTask connectLine(const QString &lineId);
    Q_INVOKABLE QCoro::QmlTask disconnectLine(const QString &lineId);
    Q_INVOKABLE QCoro::QmlTask remove(const QString &lineId);
    Q_INVOKABLE QCoro::QmlTask addTag(const QString &lineId, const QString &tag);

Q_SIGNALS:
    void stateChanged();

private:
    void _refresh();
    [[nodiscard]] QCoro::QmlTask _gone() const;

    QPointer<AccountsNotifier> _accounts;
    GadgetListModel<SipAccountModel> _lines;
};

} // namespace vintor
