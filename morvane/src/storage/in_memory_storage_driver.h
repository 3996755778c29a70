#pragma once

#include "storage/storage_driver.h"

#include <map>

namespace morvane {

/// Records in a map that lives as long as the process; a re-saved id keeps its place.
class InMemoryStorageDriver final : public IMorvaneStorageDriver
{
public:
    QCoro::Task<void> saveRecord(StoredRecord record) override;
    QCoro::Task<void> list(StoragePolicy policy, RecordSink sink) override;
    QCoro::Task<void> remove(QString id, StoragePolicy policy) override;
    QCoro::Task<void> clear(StoragePolicy policy) override;

private:
    /// Collection name to an insertion-ordered object of id to stored object.
    std::map<QString, MorvaneJson> _collections;
};

} // namespace morvane
