#pragma once

#include "data/persistence_event.h"
#include "storage/storage_driver.h"

#include <qcoro/qcorotask.h>

#include <cxxabi.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <typeinfo>
#include <utility>
#include <vector>

namespace morvane {

namespace morvane_data_detail {

template <typename T>
concept HasTypeName = requires
{
    {
        T::typeName()
        } -> std::convertible_to<QString>;
};

/// The record type's own `typeName()`, else its C++ name.
template <typename T> QString recordTypeName()
{
    if constexpr (HasTypeName<T>) {
        return T::typeName();
    } else {
        int status = 0;
        char *name = abi::__cxa_demangle(typeid(T).name(), nullptr, nullptr, &status);
        const QString text = QString::fromUtf8(status == 0 && name ? name : typeid(T).name());
        std::free(name);
        return text;
    }
}

} // namespace morvane_data_detail

/// The record operations of one transaction of the facade (`MorvaneData::transaction`). They
/// work as the facade's own, on the collections the transaction covers; the saves are
/// announced once the transaction has committed, and never when it rolls back.
class MorvaneTransaction
{
public:
    explicit MorvaneTransaction(IMorvaneStorageTransaction &inner) : _inner(inner) {}
    MorvaneTransaction(const MorvaneTransaction &) = delete;
    MorvaneTransaction &operator=(const MorvaneTransaction &) = delete;

    /// Saves the record in the collection of its own policy.
    template <typename T> QCoro::Task<void> save(T model)
    {
        // Named first: GCC 12 can destroy temporaries of a co_await expression twice.
        auto saveEntityTask = saveEntity(model, morvane_data_detail::recordTypeName<T>());
        co_await saveEntityTask;
    }

    /// Every record of `policy`'s collection as the transaction sees it.
    template <typename T>
    QCoro::Task<std::vector<T>> getAll(std::function<T(const MorvaneJson &)> fromJson,
                                       StoragePolicy policy)
    {
        std::vector<T> records;
        RecordSink sink = collectingSink(records, fromJson);
        auto listTask = _inner.list(std::move(policy), std::move(sink));
        co_await listTask;
        co_return records;
    }

    QCoro::Task<void> remove(QString id, StoragePolicy policy);
    QCoro::Task<void> clear(StoragePolicy policy);

    /// Reads the entity now and saves it; `typeName` goes into the events.
    QCoro::Task<void> saveEntity(const MorvaneEntity &entity, QString typeName);

    /// The events of the saves made so far, taken out.
    [[nodiscard]] std::vector<PersistenceEvent> takeEvents() { return std::exchange(_events, {}); }

private:
    IMorvaneStorageTransaction &_inner;
    std::vector<PersistenceEvent> _events;
};

/// Saves, lists, deletes and clears the records of collections through the driver that each
/// policy names, and announces every save. Failures of the drivers reach the caller unchanged.
class MorvaneData
{
public:
    MorvaneData() = delete;

    /// Saves through the driver of the record's own policy, then announces `savedLocal` (and
    /// `syncPending` when the policy names a remote).
    template <typename T> static QCoro::Task<void> save(T model)
    {
        // Named first: GCC 12 can destroy temporaries of a co_await expression twice.
        auto saveEntityTask = saveEntity(model, morvane_data_detail::recordTypeName<T>());
        co_await saveEntityTask;
    }

    /// Every record of `policy`'s collection, each built by `fromJson` (order: the driver's).
    template <typename T>
    static QCoro::Task<std::vector<T>> getAll(std::function<T(const MorvaneJson &)> fromJson,
                                              StoragePolicy policy)
    {
        IMorvaneStorageDriver &driver = resolveDriver(policy);
        auto getAllTask = driver.getAll<T>(std::move(fromJson), std::move(policy));
        co_return co_await getAllTask;
    }

    /// Deletes the record with `id` from `policy`'s collection.
    static QCoro::Task<void> remove(QString id, StoragePolicy policy);
    /// Deletes every record of `policy`'s collection.
    static QCoro::Task<void> clear(StoragePolicy policy);

    /// Runs `body` in one transaction of the driver of `policy` (SQLite: over the database
    /// file of `policy`'s collection): everything `body` does through the transaction it is
    /// given lands together, or, when `body` or the commit throws, nothing of it does and the
    /// error reaches the caller. Drivers without transactions refuse before `body` runs.
    /// Operations made past the transaction on the same database wait until it has ended.
    static QCoro::Task<void>
    transaction(StoragePolicy policy, std::function<QCoro::Task<void>(MorvaneTransaction &)> body);

    /// The driver registered for `type`, or nullptr.
    [[nodiscard]] static IMorvaneStorageDriver *getDriver(StorageDriverType type);
    /// The driver for the policy's local driver type; the in-memory driver, with a warning,
    /// for a type that has none.
    [[nodiscard]] static IMorvaneStorageDriver &resolveDriver(const StoragePolicy &policy);

    /// The stream of persistence events.
    [[nodiscard]] static PersistenceEvents *events();

    /// Reads the entity now and saves it; `typeName` goes into the events.
    static QCoro::Task<void> saveEntity(const MorvaneEntity &entity, QString typeName);

    /// Tests only: fresh in-memory and key-value drivers.
    static void resetForTesting();

private:
    static QCoro::Task<void> saveRecord(StoredRecord record, QString typeName);
};

} // namespace morvane
