#include "features/centrals/presentation/centrals_qml.h"

#include "vintor_namespace.h"

namespace vintor {

CentralsNotifierQml::CentralsNotifierQml(CentralsNotifier *centrals, CentralFilterNotifier *filter,
                                         QObject *parent)
    : QObject(parent), _notifier(centrals), _filter(filter)
{
    QmlInstance<CentralsNotifierQml>::install(this);
    QObject::connect(centrals, &CentralsNotifier::stateChanged, this,
                     &CentralsNotifierQml::_refresh);
    QObject::connect(filter, &CentralFilterNotifier::stateChanged, this,
                     &CentralsNotifierQml::filterChanged);
    _refresh();
}

CentralsNotifierQml *CentralsNotifierQml::create(QQmlEngine *, QJSEngine *js)
{
    return QmlInstance<CentralsNotifierQml>::forEngine(js);
}

void CentralsNotifierQml::_refresh()
{
    if (!_notifier)
        return;
    _centrals.applyValues(_notifier->state(), [](const Central &central) { return central.id(); });
    Q_EMIT stateChanged();
}

QString CentralsNotifierQml::filter() const
{
    return _filter ? _filter->state().value_or(QString()) : QString();
}

void CentralsNotifierQml::setFilter(const QString &centralId)
{
    if (!_filter)
        return;
    _filter->set(centralId.isEmpty() ? std::nullopt : std::optional<QString>(centralId));
}

QVariant CentralsNotifierQml::central(const QString &id) const
{
    return _centrals.get(id);
}

QCoro::QmlTask CentralsNotifierQml::remove(const QString &id)
{
    QPointer<CentralsNotifier> notifier = _notifier;
    return [](QPointer<CentralsNotifier> notifier, QString id) -> QCoro::Task<QVariant> {
        auto removed = runGuarded([notifier, id]() -> QCoro::Task<void> {
            if (!notifier)
                throw std::runtime_error("Las centrales ya no están disponibles");
            auto removeTask = notifier->remove(id);
            co_await removeTask;
        });
        Result<void> result = co_await removed;
        co_return QVariant::fromValue(ActionResult::of(result));
    }(notifier, id);
}

} // namespace vintor
