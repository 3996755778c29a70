#pragma once

#include "features/centrals/data/centrals_notifier.h"
#include "qml_face.h"
#include "snapshot_list_model.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>

#include <QCoroQmlTask>

#include "vintor_namespace.h"

namespace vintor {

/// The centrals and the central filter as views see them.
class CentralsNotifierQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(CentralsNotifier)
    QML_SINGLETON
    /// The centrals in their stored order, keyed by id (rows: `Central`).
    Q_PROPERTY(vintor::SnapshotListModel *centrals READ centrals CONSTANT)
    /// The central whose lines are shown; empty for all.
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged)
public:
    CentralsNotifierQml(CentralsNotifier *centrals, CentralFilterNotifier *filter,
                        QObject *parent = nullptr);

    static CentralsNotifierQml *create(QQmlEngine *qml, QJSEngine *js);

    [[nodiscard]] SnapshotListModel *centrals() { return &_centrals; }
    [[nodiscard]] QString filter() const;
    void setFilter(const QString &centralId);

    /// The central (a `Central`), or nothing.
    Q_INVOKABLE QVariant central(const QString &id) const;
    Q_INVOKABLE QCoro::QmlTask remove(const QString &id);

Q_SIGNALS:
    void stateChanged();
    void filterChanged();

private:
    void _refresh();

    QPointer<CentralsNotifier> _notifier;
    QPointer<CentralFilterNotifier> _filter;
    GadgetListModel<Central> _centrals;
};

} // namespace vintor
