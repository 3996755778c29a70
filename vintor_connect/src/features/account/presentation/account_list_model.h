#pragma once

#include "features/account/data/accounts_notifier.h"
#include "features/centrals/centrals.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantList>

#include "vintor_namespace.h"

namespace vintor {

/// "Sin registrar", "Registrando…", "Registrada", "Error: " and the message ("desconocido").
[[nodiscard]] QString registrationText(const RegistrationState &registration);

/// The account list: the shown lines (all, or the filtered central's) grouped by central in
/// the centrals' order, then "Sin central"; each entry {kind "heading", text} or
/// {kind "line", lineId, title, subtitle, status, color, hasColor}.
class AccountListModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList entries READ entries NOTIFY changed)
    /// The centred text when nothing is shown; empty otherwise.
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(QString centralFilter READ centralFilter NOTIFY changed)
public:
    struct Sources
    {
        AccountsNotifier *accounts = nullptr;
        CentralsNotifier *centrals = nullptr;
        CentralFilterNotifier *filter = nullptr;
    };

    /// Over the sources handed to the views (`ViewSources<AccountListModel::Sources>`).
    explicit AccountListModel(QObject *parent = nullptr);
    AccountListModel(AccountsNotifier *accounts, CentralsNotifier *centrals,
                     CentralFilterNotifier *filter, QObject *parent = nullptr);

    [[nodiscard]] QVariantList entries() const { return _entries; }
    [[nodiscard]] QString emptyText() const { return _empty; }
    [[nodiscard]] QString centralFilter() const;

Q_SIGNALS:
    void changed();

private:
    void _connect();
    void _refresh();

    QPointer<AccountsNotifier> _accounts;
    QPointer<CentralsNotifier> _centrals;
    QPointer<CentralFilterNotifier> _filter;
    QVariantList _entries;
    QString _empty;
};

} // namespace vintor
