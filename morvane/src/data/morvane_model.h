#pragma once

#include "config/storage_config.h"
#include "storage/date_time.h"
#include "storage/storage_policy.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace morvane {

/// How a record takes part in synchronisation; every record is syncable.
enum class SyncScope { syncable };

/// The base of every stored record. A record type supplies its strategy, its collection name
/// and its JSON form; the storage policy follows from the configuration of the strategy and
/// is computed on every access.
class MorvaneModel : public MorvaneEntity
{
public:
    /// Times not given are the current local time, taken separately.
    explicit MorvaneModel(QString id, std::optional<MorvaneDateTime> createdAt = std::nullopt,
                          std::optional<MorvaneDateTime> updatedAt = std::nullopt);

    [[nodiscard]] QString id() const override { return _id; }
    [[nodiscard]] MorvaneDateTime createdAt() const { return _createdAt; }
    [[nodiscard]] MorvaneDateTime updatedAt() const override { return _updatedAt; }
    [[nodiscard]] SyncScope syncScope() const { return SyncScope::syncable; }

    /// The strategy of the record type.
    [[nodiscard]] virtual StorageStrategy strategy() const = 0;
    /// The collection of the record type: its table name or key prefix.
    [[nodiscard]] virtual QString collectionName() const = 0;

    /// The configured entry of the strategy; its built-in row before start-up.
    [[nodiscard]] StrategyConfig strategyConfig() const;
    /// The configuration's storage section; the defaults before start-up.
    [[nodiscard]] static MorvaneStorageConfig effectiveStorageConfig();
    [[nodiscard]] StorageDriverType localDriver() const;
    [[nodiscard]] RemoteSyncType remoteDriver() const;
    [[nodiscard]] int retentionDays() const;
    /// The metadata entry "databaseName" (which must pass the database name rule, else
    /// `InvalidArgumentError`), else the strategy's configured name (the built-in name of the
    /// strategy, logged, when the configured one breaks the rule), else nothing.
    [[nodiscard]] std::optional<QString> databaseName() const;
    [[nodiscard]] StoragePolicy storagePolicy() const override;

    /// Saves the record through the driver of its own policy.
    QCoro::Task<void> save() const;

private:
    QString _id;
    MorvaneDateTime _createdAt;
    MorvaneDateTime _updatedAt;
};

} // namespace morvane
