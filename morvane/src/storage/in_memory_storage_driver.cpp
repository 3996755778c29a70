/*
 * Keeps each collection as one JSON object in a map keyed by collection name, so no method here
 * awaits anything. Saving creates the collection on first use, while listing, removing and
 * clearing leave an unknown name uncreated.
 */
#include "storage/in_memory_storage_driver.h"

namespace morvane {

QCoro::Task<void> InMemoryStorageDriver::saveRecord(StoredRecord record)
{
    // Leaves an existing collection as it is; the empty object serves only a new name.
    auto [it, created] =
        _collections.try_emplace(record.policy.collectionName, MorvaneJson::object());
    // Replaces the data in place: saving ids a, b, a still lists a before b.
    it->second[record.id.toStdString()] = std::move(record.data);
    co_return;
}

QCoro::Task<void> InMemoryStorageDriver::list(StoragePolicy policy, RecordSink sink)
{
    const auto it = _collections.find(policy.collectionName);
    if (it == _collections.end())
        co_return;
    // A copy: the sink may save into the same collection.
    const MorvaneJson records = it->second;
    for (auto record = records.begin(); record != records.end(); ++record)
        deliver(sink, record.value(), policy.collectionName,
                QStringLiteral("record \"%1\"").arg(QString::fromStdString(record.key())));
}

QCoro::Task<void> InMemoryStorageDriver::remove(QString id, StoragePolicy policy)
{
    const auto it = _collections.find(policy.collectionName);
    if (it != _collections.end())
        it->second.erase(id.toStdString());
    co_return;
}

QCoro::Task<void> InMemoryStorageDriver::clear(StoragePolicy policy)
{
    const auto it = _collections.find(policy.collectionName);
    if (it != _collections.end())
        it->second = MorvaneJson::object();
    co_return;
}

} // namespace morvane
