#pragma once

#include "storage/storage_policy.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

namespace morvane {

/// Receives the stored objects of a listing in order; throwing rejects the object.
using RecordSink = std::function<void(const MorvaneJson &object)>;

/// The record operations of one transaction. What they change lands together when the
/// transaction commits, or not at all. Each fails by throwing, as the driver's own do; an
/// operation on a collection the transaction does not cover is refused.
class IMorvaneStorageTransaction
{
public:
    virtual ~IMorvaneStorageTransaction() = default;

    virtual QCoro::Task<void> saveRecord(StoredRecord record) = 0;
    /// Sees what the transaction has changed so far.
    virtual QCoro::Task<void> list(StoragePolicy policy, RecordSink sink) = 0;
    virtual QCoro::Task<void> remove(QString id, StoragePolicy policy) = 0;
    virtual QCoro::Task<void> clear(StoragePolicy policy) = 0;
};

/// The work of a transaction; it throws to roll everything back.
using TransactionBody = std::function<QCoro::Task<void>(IMorvaneStorageTransaction &)>;

/// Hands a listing's objects to `fromJson` and collects the records.
template <typename T>
RecordSink collectingSink(std::vector<T> &records, std::function<T(const MorvaneJson &)> &fromJson)
{
    return
        [&records, &fromJson](const MorvaneJson &object) { records.push_back(fromJson(object)); };
}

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
        RecordSink sink = collectingSink(records, fromJson);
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
    /// Runs `body` in one transaction over the store of `policy`'s collection: when `body`
    /// completes, everything it changed through the transaction is kept; when it throws, or
    /// the changes cannot be kept, nothing of it is, and the error reaches the caller. A
    /// driver without transactions refuses with `InvalidArgumentError` before `body` runs.
    virtual QCoro::Task<void> transaction(StoragePolicy policy, TransactionBody body);

protected:
    /// Hands one stored object to the sink; a rejected object is logged and skipped.
    static void deliver(const RecordSink &sink, const MorvaneJson &object,
                        const QString &collection, const QString &what);
};

} // namespace morvane
