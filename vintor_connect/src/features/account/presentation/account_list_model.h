#pragma once

#include "features/account/data/accounts_notifier.h"
#include "features/centrals/centrals.h"
#include "qml_face.h"
#include "view_object.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantList>

#include "vintor_namespace.h"

namespace vintor {

class AccountListViews;

/// "Sin registrar", "Registrando…", "Registrada", "Error: " and the message ("desconocido").
[[nodiscard]] QString registrationText(const RegistrationState &registration);

/// What the account list is made from.
struct AccountListSources
{
    AccountsNotifier *accounts = nullptr;
    CentralsNotifier *centrals = nullptr;
    ValueHolder<std::optional<QString>> *filter = nullptr;

    VINTOR_REQUIRED_SOURCES(accounts, centrals, filter)
};

class AccountListViews;

/// The account list: the shown lines (all, or the filtered central's) grouped by central in
/// the centrals' order, then "Sin central"; each entry {kind "heading", text} or
/// {kind "line", lineId, title, subtitle, status, color, hasColor}.
class AccountListModel : VINTOR_VIEW_OBJECT(AccountListViews, AccountListSources)
{
    Q_OBJECT
    QML_ELEMENT
    /// What it lists, handed over by the view that makes it (`AccountListViews`).
    Q_PROPERTY(vintor::AccountListViews *sources READ sources WRITE setSources NOTIFY sourcesChanged
                   REQUIRED)
    Q_PROPERTY(QVariantList entries READ entries NOTIFY changed)
    /// The centred text when nothing is shown; empty otherwise.
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(QString centralFilter READ centralFilter NOTIFY changed)
public:
    /// Lists nothing until its `sources` are set.
    explicit AccountListModel(QObject *parent = nullptr) : ViewObject(parent) {}
    explicit AccountListModel(Sources sources, QObject *parent = nullptr);

    [[nodiscard]] QVariantList entries() const { return _entries; }
    [[nodiscard]] QString emptyText() const { return _empty; }
    [[nodiscard]] QString centralFilter() const;

Q_SIGNALS:
    void changed();

protected:
    void wire() override;

private:
    void _refresh();

    QVariantList _entries;
    QString _empty;
};

/// What the account list is made from, as the views' singleton `AccountListViews`.
class AccountListViews : public ViewSources<AccountListModel::Sources>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using ViewSources::ViewSources;
    static AccountListViews *create(QQmlEngine *, QJSEngine *js)
    {
        return QmlInstance<AccountListViews>::forEngine(js);
    }
};

} // namespace vintor
