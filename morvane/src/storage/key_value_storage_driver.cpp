#include "storage/key_value_storage_driver.h"

#include "storage/morvane_storage.h"
#include "storage/storage_errors.h"

#include <QStringList>

namespace morvane {

// Awaited tasks and awaitables are built in named locals first: GCC 12 can destroy
// temporaries of a co_await expression twice.

namespace {

/// The collection's ids as the store holds them now. Reading and writing the list back happen
/// without a suspension in between, so concurrent saves cannot drop each other's ids.
QStringList currentIds(const QString &collection)
{
    const std::optional<MorvaneJson> stored =
        MorvaneStorage::peek(KeyValueStorageDriver::indexKey(collection));
    QStringList ids;
    if (!stored || stored->is_null())
        return ids;
    if (!stored->is_array())
        throw InvalidArgumentError(
            QStringLiteral("index"), QString::fromStdString(stored->dump()),
            QStringLiteral("The id list of \"%1\" is not a list").arg(collection));
    for (const MorvaneJson &id : *stored) {
        if (!id.is_string())
            throw InvalidArgumentError(
                QStringLiteral("index"), QString::fromStdString(id.dump()),
                QStringLiteral("The id list of \"%1\" holds a non-text id").arg(collection));
        ids.append(QString::fromStdString(id.get<std::string>()));
    }
    return ids;
}

} // namespace

QString KeyValueStorageDriver::itemKey(const QString &collection, const QString &id)
{
    const bool escaped = id == QLatin1String("index") || id.startsWith(QLatin1Char('~'));
    return collection + QLatin1Char('_') + (escaped ? QLatin1Char('~') + id : id);
}

QString KeyValueStorageDriver::indexKey(const QString &collection)
{
    return collection + QStringLiteral("_index");
}

QCoro::Task<void> KeyValueStorageDriver::saveRecord(StoredRecord record)
{
    const QString collection = record.policy.collectionName;
    auto setValueTask = MorvaneStorage::setValue(itemKey(collection, record.id), record.data);
    co_await setValueTask;
    auto ensureInitializedTask = MorvaneStorage::ensureInitialized();
    co_await ensureInitializedTask;
    QStringList ids = currentIds(collection);
    if (ids.contains(record.id))
        co_return;
    ids.append(record.id);
    auto setTask = MorvaneStorage::set(indexKey(collection), ids);
    co_await setTask;
}

QCoro::Task<void> KeyValueStorageDriver::list(StoragePolicy policy, RecordSink sink)
{
    const QString collection = policy.collectionName;
    auto ensureInitializedTask = MorvaneStorage::ensureInitialized();
    co_await ensureInitializedTask;
    for (const QString &id : currentIds(collection)) {
        const std::optional<MorvaneJson> object = MorvaneStorage::peek(itemKey(collection, id));
        if (!object || object->is_null())
            continue;
        deliver(sink, *object, collection, QStringLiteral("record \"%1\"").arg(id));
    }
}

QCoro::Task<void> KeyValueStorageDriver::remove(QString id, StoragePolicy policy)
{
    const QString collection = policy.collectionName;
    auto removeTask = MorvaneStorage::remove(itemKey(collection, id));
    co_await removeTask;
    auto ensureInitializedTask = MorvaneStorage::ensureInitialized();
    co_await ensureInitializedTask;
    QStringList ids = currentIds(collection);
    if (!ids.removeAll(id))
        co_return;
    auto setTask = MorvaneStorage::set(indexKey(collection), ids);
    co_await setTask;
}

QCoro::Task<void> KeyValueStorageDriver::clear(StoragePolicy policy)
{
    const QString collection = policy.collectionName;
    auto ensureInitializedTask = MorvaneStorage::ensureInitialized();
    co_await ensureInitializedTask;
    // Every removal changes memory when it is started, so the whole collection goes at once;
    // a save finishing meanwhile re-creates the index with its own id.
    std::vector<QCoro::Task<void>> removals;
    for (const QString &id : currentIds(collection))
        removals.push_back(MorvaneStorage::remove(itemKey(collection, id)));
    removals.push_back(MorvaneStorage::remove(indexKey(collection)));
    for (auto &removal : removals)
        co_await removal;
}

} // namespace morvane
