#pragma once

#include "storage/storage_driver.h"

namespace morvane {

/// Records as entries of the settings store: each under collection name, "_", id, and the
/// collection's ids, in first-save order, under collection name, "_index". An id that would
/// meet the index key ("index", or any id beginning with "~") is stored as "~" + id.
class KeyValueStorageDriver final : public IMorvaneStorageDriver
{
public:
    QCoro::Task<void> saveRecord(StoredRecord record) override;
    QCoro::Task<void> list(StoragePolicy policy, RecordSink sink) override;
    QCoro::Task<void> remove(QString id, StoragePolicy policy) override;
    QCoro::Task<void> clear(StoragePolicy policy) override;

    /// The settings key of a record.
    [[nodiscard]] static QString itemKey(const QString &collection, const QString &id);
    /// The settings key of a collection's id list.
    [[nodiscard]] static QString indexKey(const QString &collection);
};

} // namespace morvane
