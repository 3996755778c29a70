#pragma once

#include "config_json.h"

#include <QString>

#include <array>
#include <chrono>
#include <map>
#include <optional>

namespace morvane {

/// Where a record collection or the settings table lives (members in index order).
enum class StorageStrategy {
    localFirst,
    remoteFirst,
    localOnly,
    remoteOnly,
    forSettings,
    inMemory
};

/// Local storage drivers a strategy can name; only `inMemory`, `keyValue` and `sqlite` exist.
enum class StorageDriverType { isar, hive, inMemory, sqlite, keyValue, postgres, rest };

/// Remote synchronisations a strategy can name; none is implemented.
enum class RemoteSyncType { none, supabase, firebase, restApi, rabbitMq, custom };

/// All strategies in index order.
inline constexpr std::array<StorageStrategy, 6> allStorageStrategies = {
    StorageStrategy::localFirst, StorageStrategy::remoteFirst, StorageStrategy::localOnly,
    StorageStrategy::remoteOnly, StorageStrategy::forSettings, StorageStrategy::inMemory};

/// Member names as written in JSON ("forSettings").
QString memberName(StorageStrategy value);
QString memberName(StorageDriverType value);
QString memberName(RemoteSyncType value);

/// Printed forms: type name, ".", member name ("StorageStrategy.forSettings").
QString toString(StorageStrategy value);
QString toString(StorageDriverType value);
QString toString(RemoteSyncType value);

/// Name parsers: text only, compared in lower case; anything else gives nothing.
std::optional<StorageStrategy> parseStorageStrategy(const MorvaneJson &value);
std::optional<StorageDriverType> parseStorageDriverType(const MorvaneJson &value);
std::optional<RemoteSyncType> parseRemoteSyncType(const MorvaneJson &value);

/// The engine a strategy names, with its options (for a SQLite engine, "databaseName").
template <typename Type> struct StrategyEngineRef
{
    Type type{};
    MorvaneJson settings = MorvaneJson::object();

    friend bool operator==(const StrategyEngineRef &, const StrategyEngineRef &) = default;
};

using LocalEngineRef = StrategyEngineRef<StorageDriverType>;
using RemoteEngineRef = StrategyEngineRef<RemoteSyncType>;

/// One storage strategy: which local driver keeps its records and which remote sync it names.
struct StrategyConfig
{
    LocalEngineRef localEngine;
    RemoteEngineRef remoteEngine;
    /// Days records are retained; copied into record policies, never enforced.
    int retentionDays = 30;
    std::optional<std::chrono::seconds> syncInterval;

    /// The local engine's "databaseName" setting, or nothing when absent. Throws
    /// `MorvaneConfigTypeError` when the setting is there but not text.
    [[nodiscard]] std::optional<QString> databaseName() const;

    /// The built-in row of `strategy`.
    static StrategyConfig builtIn(StorageStrategy strategy);

    /// Parses a strategy object over `fallback`; the fallback's engine settings are never
    /// carried over.
    static StrategyConfig fromJson(const MorvaneJson &json, const StrategyConfig &fallback);
    static StrategyConfig fromJson(const MorvaneJson &json);
    [[nodiscard]] MorvaneJson toJson() const;
    /// Types, database name, retention and interval; other engine settings are left out.
    [[nodiscard]] QString toString() const;

    friend bool operator==(const StrategyConfig &, const StrategyConfig &) = default;
};

struct SqliteEngineConfig
{
    QString defaultDatabaseName = QStringLiteral("morvane_app.db");
    /// Parsed and printed only: the SQLite driver always opens a file.
    bool inMemory = false;
    /// Parsed and printed only: the SQLite driver always enables foreign keys.
    bool foreignKeys = true;

    static SqliteEngineConfig fromJson(const MorvaneJson &json, const SqliteEngineConfig &fallback);
    static SqliteEngineConfig fromJson(const MorvaneJson &json);
    [[nodiscard]] MorvaneJson toJson() const;
    [[nodiscard]] QString toString() const;

    friend bool operator==(const SqliteEngineConfig &, const SqliteEngineConfig &) = default;
};

struct SupabaseEngineConfig
{
    QString url;
    QString anonKey;

    static SupabaseEngineConfig fromJson(const MorvaneJson &json,
                                         const SupabaseEngineConfig &fallback);
    static SupabaseEngineConfig fromJson(const MorvaneJson &json);
    [[nodiscard]] MorvaneJson toJson() const;
    /// The key is masked.
    [[nodiscard]] QString toString() const;

    friend bool operator==(const SupabaseEngineConfig &, const SupabaseEngineConfig &) = default;
};

struct RestApiEngineConfig
{
    QString baseUrl;
    QString authToken;
    /// Header name to text value, in the order given.
    MorvaneJson headers = MorvaneJson::object();
    std::chrono::milliseconds timeout{15000};

    static RestApiEngineConfig fromJson(const MorvaneJson &json,
                                        const RestApiEngineConfig &fallback);
    static RestApiEngineConfig fromJson(const MorvaneJson &json);
    [[nodiscard]] MorvaneJson toJson() const;
    /// The token is masked.
    [[nodiscard]] QString toString() const;

    friend bool operator==(const RestApiEngineConfig &, const RestApiEngineConfig &) = default;
};

struct RabbitMqEngineConfig
{
    QString host = QStringLiteral("localhost");
    int port = 5672;
    QString username = QStringLiteral("guest");
    QString password;
    QString virtualHost = QStringLiteral("/");

    static RabbitMqEngineConfig fromJson(const MorvaneJson &json,
                                         const RabbitMqEngineConfig &fallback);
    static RabbitMqEngineConfig fromJson(const MorvaneJson &json);
    [[nodiscard]] MorvaneJson toJson() const;
    /// The password is masked.
    [[nodiscard]] QString toString() const;

    friend bool operator==(const RabbitMqEngineConfig &, const RabbitMqEngineConfig &) = default;
};

struct MorvaneStorageEnginesConfig
{
    RabbitMqEngineConfig rabbitMq;
    RestApiEngineConfig restApi;
    SqliteEngineConfig sqlite;
    SupabaseEngineConfig supabase;

    /// Each engine parsed over the fallback's engine of its kind, key by key.
    static MorvaneStorageEnginesConfig fromJson(const MorvaneJson &json,
                                                const MorvaneStorageEnginesConfig &fallback);
    static MorvaneStorageEnginesConfig fromJson(const MorvaneJson &json);
    [[nodiscard]] MorvaneJson toJson() const;
    /// Secrets masked.
    [[nodiscard]] QString toString() const;

    friend bool operator==(const MorvaneStorageEnginesConfig &,
                           const MorvaneStorageEnginesConfig &) = default;
};

/// The parsed `storage` section.
struct MorvaneStorageConfig
{
    StorageStrategy defaultStrategy = StorageStrategy::localFirst;
    /// Always holds all six strategies after parsing.
    std::map<StorageStrategy, StrategyConfig> strategies = builtInStrategies();
    MorvaneStorageEnginesConfig engines;
    std::optional<QString> supabaseUrl;
    std::optional<QString> supabaseAnonKey;
    std::chrono::seconds syncInterval{30};

    /// Parses the `storage` object over `fallback`; throws `MorvaneConfigTypeError` for a value
    /// of the wrong type.
    static MorvaneStorageConfig fromJson(const MorvaneJson &json,
                                         const MorvaneStorageConfig &fallback);
    static MorvaneStorageConfig fromJson(const MorvaneJson &json);
    /// The JSON form, secrets in clear: never log or show it; `toString()` masks them.
    [[nodiscard]] MorvaneJson toJson() const;
    /// Secrets masked.
    [[nodiscard]] QString toString() const;

    /// The configured entry for `strategy`, else its built-in row.
    [[nodiscard]] StrategyConfig getStrategy(StorageStrategy strategy) const;

    /// The SQLite settings in force for `strategy`: `engines.sqlite` with the strategy's local
    /// engine settings laid over it (its "databaseName" wins over the default name). Throws
    /// `MorvaneConfigTypeError` when those settings hold a value of the wrong type.
    [[nodiscard]] SqliteEngineConfig getEffectiveSqliteConfig(StorageStrategy strategy) const;

    static std::map<StorageStrategy, StrategyConfig> builtInStrategies();

    friend bool operator==(const MorvaneStorageConfig &, const MorvaneStorageConfig &) = default;
};

} // namespace morvane
