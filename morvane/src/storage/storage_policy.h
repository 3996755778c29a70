#pragma once

#include "config/storage_config.h"
#include "storage/date_time.h"

#include <QString>

#include <optional>
#include <utility>

namespace morvane {

/// Where a record collection lives.
struct StoragePolicy
{
    StorageStrategy strategy = StorageStrategy::localFirst;
    StorageDriverType localDriver = StorageDriverType::sqlite;
    RemoteSyncType remoteDriver = RemoteSyncType::none;
    QString collectionName;
    /// Copied from the strategy; never enforced.
    int retentionDays = 30;
    /// The database file of a SQLite collection; nothing lets the driver choose.
    std::optional<QString> databaseName;

    /// A collection kept in the SQLite file `databaseName` on this machine alone, with no
    /// remote copy: the fixed place of a record type that reads no configuration for it.
    [[nodiscard]] static StoragePolicy
    localSqlite(QString collection, int retentionDays, QString databaseName,
                StorageStrategy strategy = StorageStrategy::localOnly)
    {
        StoragePolicy policy;
        policy.strategy = strategy;
        policy.localDriver = StorageDriverType::sqlite;
        policy.remoteDriver = RemoteSyncType::none;
        policy.collectionName = std::move(collection);
        policy.retentionDays = retentionDays;
        policy.databaseName = std::move(databaseName);
        return policy;
    }

    friend bool operator==(const StoragePolicy &, const StoragePolicy &) = default;
};

/// What the drivers use of a storable record.
class MorvaneEntity
{
public:
    virtual ~MorvaneEntity() = default;

    [[nodiscard]] virtual QString id() const = 0;
    [[nodiscard]] virtual MorvaneDateTime updatedAt() const = 0;
    /// May throw `InvalidArgumentError` for an invalid database name in the metadata.
    [[nodiscard]] virtual StoragePolicy storagePolicy() const = 0;
    /// A JSON object holding at least what the record type's `fromJson` needs.
    [[nodiscard]] virtual MorvaneJson toJson() const = 0;
    /// Read-only extra values (an object); empty unless the record type says otherwise.
    [[nodiscard]] virtual MorvaneJson metadata() const { return MorvaneJson::object(); }
};

/// A record as a driver stores it, taken from the entity at the moment of the save.
struct StoredRecord
{
    QString id;
    MorvaneDateTime updatedAt;
    StoragePolicy policy;
    MorvaneJson data;
    MorvaneJson metadata = MorvaneJson::object();

    /// Throws what the entity's `storagePolicy` or `toJson` throws.
    static StoredRecord of(const MorvaneEntity &entity);
};

} // namespace morvane
