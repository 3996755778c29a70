/*
 * Derives a record's storage policy from its strategy and the configuration in force, and saves
 * the record through `MorvaneData`. Nothing is cached: the same record follows the built-in row
 * before start-up and the configured entry afterwards.
 */
#include "data/morvane_model.h"

#include "config/morvane_config.h"
#include "core/morvane.h"
#include "data/morvane_data.h"
#include "storage/storage_errors.h"
#include "storage/storage_names.h"

namespace morvane {

MorvaneModel::MorvaneModel(QString id, std::optional<MorvaneDateTime> createdAt,
                           std::optional<MorvaneDateTime> updatedAt)
    : _id(std::move(id)), _createdAt(createdAt ? *createdAt : MorvaneDateTime::now()),
      _updatedAt(updatedAt ? *updatedAt : MorvaneDateTime::now())
{
}

MorvaneStorageConfig MorvaneModel::effectiveStorageConfig()
{
    if (Morvane::isInitialized())
        return Morvane::config().storage;
    return MorvaneStorageConfig{};
}

StrategyConfig MorvaneModel::strategyConfig() const
{
    if (Morvane::isInitialized())
        return Morvane::config().storage.getStrategy(strategy());
    return StrategyConfig::builtIn(strategy());
}

StorageDriverType MorvaneModel::localDriver() const
{
    return strategyConfig().localEngine.type;
}

RemoteSyncType MorvaneModel::remoteDriver() const
{
    return strategyConfig().remoteEngine.type;
}

int MorvaneModel::retentionDays() const
{
    return strategyConfig().retentionDays;
}

std::optional<QString> MorvaneModel::databaseName() const
{
    // Metadata that is not an object, or whose entry is missing or null, falls through to the
    // configured name.
    const MorvaneJson extra = metadata();
    if (extra.is_object()) {
        const auto it = extra.find("databaseName");
        if (it != extra.end() && !it->is_null()) {
            // A value that is not a string is turned into text only for the error: the number 42
            // is reported as "42" and refused, even if that text would pass the name rule.
            const QString name = it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                 : QString::fromStdString(it->dump());
            if (!it->is_string() || !isValidDatabaseName(name))
                throw InvalidArgumentError(QStringLiteral("databaseName"), name,
                                           invalidDatabaseNameMessage());
            return name;
        }
    }
    const std::optional<QString> configured = strategyConfig().databaseName();
    // An absent or empty configured name is returned as it is, without the name check.
    if (!configured || configured->isEmpty())
        return configured;
    const QString builtIn = strategy() == StorageStrategy::forSettings
                                ? QStringLiteral("morvane_settings.db")
                                : QStringLiteral("morvane_app.db");
    return checkedConfiguredDatabaseName(*configured, builtIn);
}

StoragePolicy MorvaneModel::storagePolicy() const
{
    const StrategyConfig config = strategyConfig();
    StoragePolicy policy;
    policy.strategy = strategy();
    policy.localDriver = config.localEngine.type;
    policy.remoteDriver = config.remoteEngine.type;
    policy.collectionName = collectionName();
    policy.retentionDays = config.retentionDays;
    // This can throw `InvalidArgumentError` for a bad metadata name, and then no policy is
    // returned at all.
    policy.databaseName = databaseName();
    return policy;
}

QCoro::Task<void> MorvaneModel::save() const
{
    // The events of a save made here carry this fixed name, whereas `MorvaneData::save` passes the
    // record type's own.
    return MorvaneData::saveEntity(*this, QStringLiteral("MorvaneModel"));
}

} // namespace morvane
