/*
 * Routes saves, deletions, clears and transactions to the storage driver that a policy names, and
 * announces saves as persistence events. A direct save publishes its events once the driver has
 * finished. A save inside a transaction only collects them in its `MorvaneTransaction`, and they
 * are published after the driver's transaction has completed. Deletions and clears publish
 * nothing, and a failed operation throws past the publishing code.
 */
#include "data/morvane_data.h"

#include "storage/in_memory_storage_driver.h"
#include "storage/key_value_storage_driver.h"
#include "storage/sqlite_storage_driver.h"
#include "storage/storage_log.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace morvane {

// Awaited tasks and awaitables are built in named locals first: GCC 12 can destroy
// temporaries of a co_await expression twice.

namespace {

// Owns the two drivers that tests can replace; the SQLite driver is a shared instance that lives
// elsewhere.
struct Drivers
{
    std::unique_ptr<InMemoryStorageDriver> inMemory = std::make_unique<InMemoryStorageDriver>();
    std::unique_ptr<KeyValueStorageDriver> keyValue = std::make_unique<KeyValueStorageDriver>();
};

Drivers &drivers()
{
    static Drivers instance;
    return instance;
}

QCoro::Task<void> failed(std::exception_ptr error)
{
    std::rethrow_exception(error);
    // Never reached, but it makes this function a coroutine: the error is stored in the returned
    // task instead of being thrown at the call.
    co_return;
}

void publish(const PersistenceEvent &event)
{
    // The queued call delivers the event from the event loop of the stream's thread, never from
    // inside the save. The event is captured by copy because the caller's one is gone by then.
    PersistenceEvents *stream = MorvaneData::events();
    QMetaObject::invokeMethod(
        stream, [stream, event] { Q_EMIT stream->persisted(event); }, Qt::QueuedConnection);
}

/// The events of one completed save: `savedLocal`, then `syncPending` when a remote is named.
std::vector<PersistenceEvent> savedEvents(const QString &id, const QString &typeName,
                                          const StoragePolicy &policy)
{
    const PersistenceLocation location = policy.localDriver == StorageDriverType::inMemory
                                             ? PersistenceLocation::memory
                                             : PersistenceLocation::local;
    // Both events carry the same location: an in-memory policy with a remote gives `savedLocal`
    // and `syncPending`, each at `memory`; without a remote it gives `savedLocal` alone.
    std::vector<PersistenceEvent> events{{id, typeName, PersistenceStage::savedLocal, location}};
    if (policy.remoteDriver != RemoteSyncType::none)
        events.push_back({id, typeName, PersistenceStage::syncPending, location});
    return events;
}

// `body` is taken by value so that it lives in this coroutine's frame across its waits. When it
// throws, `events` is left empty.
QCoro::Task<void> runTransactionBody(std::function<QCoro::Task<void>(MorvaneTransaction &)> body,
                                     std::shared_ptr<std::vector<PersistenceEvent>> events,
                                     IMorvaneStorageTransaction &inner)
{
    MorvaneTransaction transaction(inner);
    auto bodyTask = body(transaction);
    co_await bodyTask;
    *events = transaction.takeEvents();
}

} // namespace

PersistenceEvents *MorvaneData::events()
{
    // Created once and never deleted. The stream belongs to the thread of the first caller, and
    // that thread's event loop delivers the events.
    static PersistenceEvents *stream = [] {
        qRegisterMetaType<PersistenceEvent>();
        return new PersistenceEvents();
    }();
    return stream;
}

IMorvaneStorageDriver *MorvaneData::getDriver(StorageDriverType type)
{
    switch (type) {
    case StorageDriverType::inMemory:
        return drivers().inMemory.get();
    case StorageDriverType::keyValue:
        return drivers().keyValue.get();
    case StorageDriverType::sqlite:
        return &SqliteStorageDriver::shared();
    default:
        return nullptr;
    }
}

IMorvaneStorageDriver &MorvaneData::resolveDriver(const StoragePolicy &policy)
{
    if (IMorvaneStorageDriver *driver = getDriver(policy.localDriver))
        return *driver;
    qCWarning(lcMorvaneStorage).noquote()
        << QStringLiteral("No driver for %1; the collection \"%2\" is kept in memory only")
               .arg(toString(policy.localDriver), policy.collectionName);
    return *drivers().inMemory;
}

QCoro::Task<void> MorvaneData::saveEntity(const MorvaneEntity &entity, QString typeName)
{
    // The entity is read before anything else, so a caller's temporary is enough.
    StoredRecord record;
    try {
        record = StoredRecord::of(entity);
    } catch (...) {
        // This function is no coroutine, so without the catch the error would be thrown at the
        // call rather than when the task is awaited.
        return failed(std::current_exception());
    }
    return saveRecord(std::move(record), std::move(typeName));
}

QCoro::Task<void> MorvaneData::saveRecord(StoredRecord record, QString typeName)
{
    IMorvaneStorageDriver &driver = resolveDriver(record.policy);
    // The policy and the id are copied first because the record is moved into the driver, and the
    // events need both afterwards.
    const StoragePolicy policy = record.policy;
    const QString id = record.id;
    auto saveRecordTask = driver.saveRecord(std::move(record));
    co_await saveRecordTask;
    for (const PersistenceEvent &event : savedEvents(id, typeName, policy))
        publish(event);
}

QCoro::Task<void> MorvaneData::remove(QString id, StoragePolicy policy)
{
    IMorvaneStorageDriver &driver = resolveDriver(policy);
    auto removeTask = driver.remove(std::move(id), std::move(policy));
    co_await removeTask;
}

QCoro::Task<void> MorvaneData::clear(StoragePolicy policy)
{
    IMorvaneStorageDriver &driver = resolveDriver(policy);
    auto clearTask = driver.clear(std::move(policy));
    co_await clearTask;
}

QCoro::Task<void>
MorvaneData::transaction(StoragePolicy policy,
                         std::function<QCoro::Task<void>(MorvaneTransaction &)> body)
{
    IMorvaneStorageDriver &driver = resolveDriver(policy);
    auto events = std::make_shared<std::vector<PersistenceEvent>>();
    // The list is shared between this coroutine and the work handed to the driver, which fills it
    // when the body ends.
    TransactionBody work = [body = std::move(body), events](IMorvaneStorageTransaction &inner) {
        return runTransactionBody(body, events, inner);
    };
    auto transactionTask = driver.transaction(std::move(policy), std::move(work));
    co_await transactionTask;
    // Reached only when the driver's transaction ended without an error, so a rollback announces
    // nothing.
    for (const PersistenceEvent &event : *events)
        publish(event);
}

// As a QCoro task it starts running at the call, so the entity is read before the caller gets the
// task back; an error in reading it ends up in that task.
QCoro::Task<void> MorvaneTransaction::saveEntity(const MorvaneEntity &entity, QString typeName)
{
    // Read before the first wait, so a caller's temporary is enough.
    StoredRecord record = StoredRecord::of(entity);
    const QString id = record.id;
    const StoragePolicy policy = record.policy;
    auto saveRecordTask = _inner.saveRecord(std::move(record));
    co_await saveRecordTask;
    // Collected only after the inner save succeeded; `runTransactionBody` takes them out at the
    // end.
    for (PersistenceEvent &event : savedEvents(id, typeName, policy))
        _events.push_back(std::move(event));
}

QCoro::Task<void> MorvaneTransaction::remove(QString id, StoragePolicy policy)
{
    auto removeTask = _inner.remove(std::move(id), std::move(policy));
    co_await removeTask;
}

QCoro::Task<void> MorvaneTransaction::clear(StoragePolicy policy)
{
    auto clearTask = _inner.clear(std::move(policy));
    co_await clearTask;
}

void MorvaneData::resetForTesting()
{
    // Destroys the old drivers with their contents, so pointers and references from `getDriver` or
    // `resolveDriver` must not be kept across this call.
    drivers().inMemory = std::make_unique<InMemoryStorageDriver>();
    drivers().keyValue = std::make_unique<KeyValueStorageDriver>();
}

} // namespace morvane
