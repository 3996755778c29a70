#include "features/centrals/data/centrals_notifier.h"

#include "storage/morvane_storage.h"

#include <QDebug>
#include <QPointer>
#include <QSet>

#include <exception>

#include "vintor_namespace.h"

namespace vintor {

CentralsNotifier::CentralsNotifier(QObject *parent)
    : QObject(parent), _loaded(morvane_async::SharedCompletion<void>::create())
{
    // Started at once and never awaited here: callers that need the stored list await loaded().
    load();
}

QCoro::Task<void> CentralsNotifier::loaded() const
{
    // Awaited as a named value: GCC 12 destroys temporaries of a co_await expression twice.
    auto completion = _loaded;
    auto waiting = completion->wait();
    co_await waiting;
}

QCoro::Task<void> CentralsNotifier::load()
{
    QPointer<CentralsNotifier> self(this);
    auto completion = _loaded;
    try {
        auto reading = MorvaneStorage::getJson(QString::fromLatin1(storageKey));
        const std::optional<MorvaneJson> stored = co_await reading;
        if (self && stored && stored->is_object()) {
            const auto list = stored->find("centrals");
            if (list != stored->end() && list->is_array()) {
                QList<Central> centrals;
                for (const MorvaneJson &item : *list) {
                    if (item.is_object())
                        centrals.append(Central::fromJson(item));
                }
                self->setState(std::move(centrals));
            }
        }
    } catch (const std::exception &error) {
        // One unreadable central leaves the list as it is: nothing half-read is shown.
        qWarning().noquote() << QStringLiteral("[Vintor Centrales] No se pudieron leer las "
                                               "centrales guardadas: %1")
                                    .arg(QString::fromUtf8(error.what()));
    } catch (...) {
        qWarning().noquote() << QStringLiteral("[Vintor Centrales] No se pudieron leer las "
                                               "centrales guardadas");
    }
    completion->complete();
}

QCoro::Task<void> CentralsNotifier::write()
{
    MorvaneJson list = MorvaneJson::array();
    for (const Central &central : _state)
        list.push_back(central.toJson());
    MorvaneJson value = MorvaneJson::object();
    value["centrals"] = std::move(list);
    try {
        auto writing = MorvaneStorage::setJson(QString::fromLatin1(storageKey), std::move(value));
        co_await writing;
    } catch (...) {
        // The settings store keeps the value in memory; a failed write-through changes nothing.
    }
}

void CentralsNotifier::setState(QList<Central> centrals)
{
    _state = std::move(centrals);
    Q_EMIT stateChanged();
}

QCoro::Task<void> CentralsNotifier::save(Central central)
{
    QList<Central> next = _state;
    bool replaced = false;
    for (Central &existing : next) {
        if (existing.id() == central.id()) {
            existing = central;
            replaced = true;
            break;
        }
    }
    if (!replaced)
        next.append(std::move(central));
    setState(std::move(next));
    auto writing = write();
    co_await writing;
}

QCoro::Task<void> CentralsNotifier::remove(QString id)
{
    QList<Central> next;
    for (const Central &central : _state) {
        if (central.id() != id)
            next.append(central);
    }
    setState(std::move(next));
    auto writing = write();
    co_await writing;
}

std::optional<Central> CentralsNotifier::byId(const std::optional<QString> &id) const
{
    if (!id)
        return std::nullopt;
    for (const Central &central : _state) {
        if (central.id() == *id)
            return central;
    }
    return std::nullopt;
}

QCoro::Task<int> CentralsNotifier::import(QList<Central> centrals, bool replace)
{
    const int count = int(centrals.size());
    if (replace) {
        setState(std::move(centrals));
    } else {
        QSet<QString> imported;
        for (const Central &central : centrals)
            imported.insert(central.id());
        QList<Central> next;
        for (const Central &central : _state) {
            if (!imported.contains(central.id()))
                next.append(central);
        }
        next.append(centrals);
        setState(std::move(next));
    }
    auto writing = write();
    co_await writing;
    co_return count;
}

void CentralFilterNotifier::set(std::optional<QString> centralId)
{
    if (_state == centralId)
        return;
    _state = std::move(centralId);
    Q_EMIT stateChanged();
}

} // namespace vintor
