/*
 * Holds what the storage drivers share: `save` takes a snapshot of an entity and hands it to the
 * driver's own `saveRecord`, the default `transaction` refuses, and `deliver` passes stored
 * objects to a sink one at a time. Errors of `save` and `transaction` travel inside the returned
 * task, so a caller meets them on awaiting it.
 */
#include "storage/storage_driver.h"

#include "storage/storage_errors.h"
#include "storage/storage_log.h"

namespace morvane {

namespace {

// The `co_return` is never reached, but it makes this a coroutine: the error is stored in the task
// instead of leaving the call.
QCoro::Task<void> failed(std::exception_ptr error)
{
    std::rethrow_exception(error);
    co_return;
}

} // namespace

StoredRecord StoredRecord::of(const MorvaneEntity &entity)
{
    StoredRecord record;
    record.id = entity.id();
    record.updatedAt = entity.updatedAt();
    record.policy = entity.storagePolicy();
    record.data = entity.toJson();
    record.metadata = entity.metadata();
    return record;
}

QCoro::Task<void> IMorvaneStorageDriver::save(const MorvaneEntity &entity)
{
    // The entity is read now, so the caller need not keep it alive while the save runs.
    StoredRecord record;
    // `save` is no coroutine, so an exception from the entity's methods would otherwise escape
    // before the caller has a task to await.
    try {
        record = StoredRecord::of(entity);
    } catch (...) {
        return failed(std::current_exception());
    }
    return saveRecord(std::move(record));
}

QCoro::Task<void> IMorvaneStorageDriver::transaction(StoragePolicy policy, TransactionBody body)
{
    Q_UNUSED(body);
    // Thrown without calling `body`; the unreachable `co_return` again turns the throw into a
    // failed task.
    throw InvalidArgumentError(QStringLiteral("localDriver"), toString(policy.localDriver),
                               QStringLiteral("This storage driver keeps no transactions"));
    co_return;
}

void IMorvaneStorageDriver::deliver(const RecordSink &sink, const MorvaneJson &object,
                                    const QString &collection, const QString &what)
{
    // One bad record must not take the whole listing with it.
    if (!object.is_object()) {
        qCWarning(lcMorvaneStorage).noquote()
            << QStringLiteral("Skipping %1 of \"%2\": not a JSON object").arg(what, collection);
        return;
    }
    try {
        sink(object);
    } catch (const std::exception &e) {
        qCWarning(lcMorvaneStorage).noquote()
            << QStringLiteral("Skipping %1 of \"%2\": %3")
                   .arg(what, collection, QString::fromUtf8(e.what()));
    } catch (...) {
        qCWarning(lcMorvaneStorage).noquote()
            << QStringLiteral("Skipping %1 of \"%2\": rejected").arg(what, collection);
    }
}

} // namespace morvane
