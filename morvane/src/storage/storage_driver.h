#pragma once

#include "storage/storage_policy.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

namespace morvane {

/// Receives the stored objects of a listing in order; throwing rejects the object.
using RecordSink = std::function<void(const MorvaneJson &object)>;

/// Stores the records of collections somewhere. Operations fail by throwing.
class IMorvaneStorageDriver
{
public:
    virtual ~IMorvaneStorageDriver() = default;

    /// Stores the record in the collection of its own policy, replacing the one of the same id.
    QCoro::Task<void> save(const MorvaneEntity &entity);

    /// Every record of `policy`'s collection, each rebuilt by `fromJson`. A stored object that
    /// cannot be decoded or that `fromJson` rejects is skipped and logged.
    template <typename T>
    QCoro::Task<std::vector<T>> getAll(std::function<T(const MorvaneJson &)> fromJson,
                                       StoragePolicy policy)
    {
        std::vector<T> records;
        RecordSink sink = [&records, &fromJson](const MorvaneJson &object) {
            records.push_back(fromJson(object));
        };
        // Named first: GCC 12 can destroy temporaries of a co_await expression twice.
        auto listTask = list(std::move(policy), std::move(sink));
        co_await listTask;
        co_return records;
    }

    /// Stores a record taken from its entity.
    virtual QCoro::Task<void> saveRecord(StoredRecord record) = 0;
    /// Hands every stored object of the collection to `sink`, in the driver's order.
    virtual QCoro::Task<void> list(StoragePolicy policy, RecordSink sink) = 0;
    /// Deletes the record with `id`; a missing id is no error.
    virtual QCoro::Task<void> remove(QString id, StoragePolicy policy) = 0;
    /// Deletes every record of the collection.
    virtual QCoro::Task<void> clear(StoragePolicy policy) = 0;

protected:
    /// Hands one stored object to the sink; a rejected object is logged and skipped.
    static void deliver(const RecordSink &sink, const MorvaneJson &object,
                        const QString &collection, const QString &what);
};

} // namespace morvane
