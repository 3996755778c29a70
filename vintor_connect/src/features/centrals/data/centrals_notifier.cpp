#include "features/centrals/data/centrals_notifier.h"

#include "features/diagnostics/diagnostics.h"

#include <QSet>

#include <exception>
#include <stdexcept>

#include "vintor_namespace.h"

namespace vintor {

namespace {

using List = QList<Central>;

/// Members that are not objects are skipped; one central that does not read fails the list.
List readList(const MorvaneJson &stored)
{
    const auto list = stored.is_object() ? stored.find("centrals") : stored.end();
    if (!stored.is_object() || list == stored.end() || !list->is_array())
        throw std::invalid_argument("the stored value holds no list of centrals");
    List centrals;
    for (const MorvaneJson &item : *list) {
        if (item.is_object())
            centrals.append(Central::fromJson(item));
    }
    return centrals;
}

MorvaneJson writeList(const List &centrals)
{
    MorvaneJson list = MorvaneJson::array();
    for (const Central &central : centrals)
        list.push_back(central.toJson());
    MorvaneJson value = MorvaneJson::object();
    value["centrals"] = std::move(list);
    return value;
}

} // namespace

CentralsNotifier::CentralsNotifier(QObject *parent)
    : QObject(parent),
      _setting({.key = QString::fromLatin1(storageKey),
                .decode = &readList,
                .encode = &writeList,
                .merge = StoredSetting<List>::takeStored(),
                .entries = SettingEntries::recordList("centrals", "id"),
                .store = SettingStore::jsonText(),
                .unreadableText = QStringLiteral("No se pudieron leer las "
                                                 "centrales guardadas"),
                .unwrittenText = QStringLiteral("No se pudieron guardar las centrales"),
                .category = &lcCentrals,
                .changed = [this] { Q_EMIT stateChanged(); }})
{
    // Started at once and never awaited here: callers that need the stored list await loaded().
    _setting.startLoading();
}

QCoro::Task<void> CentralsNotifier::loaded() const
{
    return _setting.load();
}

QCoro::Task<void> CentralsNotifier::change(QList<Central> centrals, SettingTouch touch)
{
    return _setting.change(std::move(centrals), std::move(touch));
}

QCoro::Task<void> CentralsNotifier::save(Central central)
{
    QList<Central> next = state();
    bool replaced = false;
    for (Central &existing : next) {
        if (existing.id() == central.id()) {
            existing = central;
            replaced = true;
            break;
        }
    }
    const QString id = central.id();
    if (!replaced)
        next.append(std::move(central));
    return change(std::move(next), SettingTouch::entry(id));
}

QCoro::Task<void> CentralsNotifier::remove(QString id)
{
    QList<Central> next;
    for (const Central &central : state()) {
        if (central.id() != id)
            next.append(central);
    }
    return change(std::move(next), SettingTouch::entry(id));
}

std::optional<Central> CentralsNotifier::byId(const std::optional<QString> &id) const
{
    if (!id)
        return std::nullopt;
    for (const Central &central : state()) {
        if (central.id() == *id)
            return central;
    }
    return std::nullopt;
}

QCoro::Task<Result<int>> CentralsNotifier::import(QList<Central> centrals, bool replace)
{
    const int count = int(centrals.size());
    QSet<QString> imported;
    for (const Central &central : centrals)
        imported.insert(central.id());
    // Taken once the stored list is in: the centrals kept are those of the list as stored.
    auto loading = loaded();
    co_await loading;
    QList<Central> next;
    if (!replace) {
        for (const Central &central : state()) {
            if (!imported.contains(central.id()))
                next.append(central);
        }
    }
    next.append(centrals);
    // A replacing import leaves nothing of the stored list, read or not. The lines are saved
    // against the new centrals after this: they must exist on disk, not only here.
    std::exception_ptr failure;
    try {
        auto writing = _setting.commit(std::move(next), replace ? SettingTouch::all()
                                                                : SettingTouch::entries(imported));
        co_await writing;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        co_return Result<int>::err(StorageFailure(
            QStringLiteral("No se pudieron guardar las centrales"), std::nullopt, failure));
    co_return Result<int>::ok(count);
}

} // namespace vintor
