/*
 * Reads and writes the `storage` section: text names become enum members, JSON objects become
 * config structs parsed over a fallback, and the structs go back to JSON or to printable text.
 * `MorvaneStorageConfig::fromJson` drives the parse: it fills the strategy rows from the fallback,
 * overlays the rows the document gives, then hands `engines` to the engine structs. Strategy rows
 * carry engine settings as raw JSON, which is checked later, when `databaseName()` or
 * `getEffectiveSqliteConfig()` reads it. `toJson()` writes secrets in clear, while `toString()`
 * masks keys, tokens and the password.
 */
#include "storage_config.h"

#include "config_merge.h"

#include <QStringList>

namespace morvane {

using namespace morvane_json;

namespace {

// One fixed text whatever the secret holds, so the printed form shows neither its length nor
// whether it is empty.
const QString masked = QStringLiteral("******");

// Lowers the input once and compares it with the table from the top, so table keys have to be
// written in lower case to be found. Several keys may map to one member. Nothing comes back both
// for a value that is not text and for an unknown name; callers cannot tell the two apart and use
// their fallback for either.
template <typename E, size_t N>
std::optional<E> lookupName(const MorvaneJson &value,
                            const std::array<std::pair<const char *, E>, N> &table)
{
    auto text = lowerText(value);
    if (!text)
        return std::nullopt;
    for (const auto &[name, member] : table) {
        if (*text == name)
            return member;
    }
    return std::nullopt;
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Picks the shorter of two forms that `engineRefFromJson` reads back. Without settings the engine
// is a bare name such as "sqlite"; with them it is {"name": "sqlite", "settings": {"databaseName":
// "morvane_app.db"}}.
template <typename E> MorvaneJson engineRefToJson(const StrategyEngineRef<E> &ref)
{
    if (ref.settings.empty())
        return toStd(memberName(ref.type));
    MorvaneJson out = MorvaneJson::object();
    out["name"] = toStd(memberName(ref.type));
    out["settings"] = ref.settings;
    return out;
}

// Takes an engine as a bare name or as an object with a name and settings. An absent value,
// another JSON kind or an unknown name yields `fallbackType` without an error. The result starts
// with empty settings, and only the document's own settings object fills them, because the
// fallback passes in its type alone.
template <typename E, typename Parse>
StrategyEngineRef<E> engineRefFromJson(const MorvaneJson *value, E fallbackType, Parse parse)
{
    StrategyEngineRef<E> ref{fallbackType, MorvaneJson::object()};
    if (!value)
        return ref;
    if (value->is_string()) {
        ref.type = parse(*value).value_or(fallbackType);
    } else if (value->is_object()) {
        if (const MorvaneJson *name = find(*value, {"name", "type"}))
            ref.type = parse(*name).value_or(fallbackType);
        // Settings are taken even when the name was missing or unknown, so they then belong to the
        // fallback type. Their contents are not checked here: {"databaseName": 5} parses, and
        // fails once the name is read.
        auto settings = value->find("settings");
        if (settings != value->end() && settings->is_object())
            ref.settings = *settings;
    }
    return ref;
}

} // namespace

// These names serve as JSON values, as keys under `strategies` and in error paths, so renaming one
// changes the document format as well as the printed text. A number outside the enumerators gives
// an empty text.
QString memberName(StorageStrategy value)
{
    switch (value) {
    case StorageStrategy::localFirst:
        return QStringLiteral("localFirst");
    case StorageStrategy::remoteFirst:
        return QStringLiteral("remoteFirst");
    case StorageStrategy::localOnly:
        return QStringLiteral("localOnly");
    case StorageStrategy::remoteOnly:
        return QStringLiteral("remoteOnly");
    case StorageStrategy::forSettings:
        return QStringLiteral("forSettings");
    case StorageStrategy::inMemory:
        return QStringLiteral("inMemory");
    }
    return {};
}

QString memberName(StorageDriverType value)
{
    switch (value) {
    case StorageDriverType::isar:
        return QStringLiteral("isar");
    case StorageDriverType::hive:
        return QStringLiteral("hive");
    case StorageDriverType::inMemory:
        return QStringLiteral("inMemory");
    case StorageDriverType::sqlite:
        return QStringLiteral("sqlite");
    case StorageDriverType::keyValue:
        return QStringLiteral("keyValue");
    case StorageDriverType::postgres:
        return QStringLiteral("postgres");
    case StorageDriverType::rest:
        return QStringLiteral("rest");
    }
    return {};
}

QString memberName(RemoteSyncType value)
{
    switch (value) {
    case RemoteSyncType::none:
        return QStringLiteral("none");
    case RemoteSyncType::supabase:
        return QStringLiteral("supabase");
    case RemoteSyncType::firebase:
        return QStringLiteral("firebase");
    case RemoteSyncType::restApi:
        return QStringLiteral("restApi");
    case RemoteSyncType::rabbitMq:
        return QStringLiteral("rabbitMq");
    case RemoteSyncType::custom:
        return QStringLiteral("custom");
    }
    return {};
}

QString toString(StorageStrategy value)
{
    return QStringLiteral("StorageStrategy.") + memberName(value);
}

QString toString(StorageDriverType value)
{
    return QStringLiteral("StorageDriverType.") + memberName(value);
}

QString toString(RemoteSyncType value)
{
    return QStringLiteral("RemoteSyncType.") + memberName(value);
}

// Accepts the member name in any letter case, since the lookup lowers it first: "LocalFirst"
// becomes "localfirst" and matches. The underscore spellings and the short "settings" work here,
// but not as keys of the `strategies` object, which is matched against `memberName`.
std::optional<StorageStrategy> parseStorageStrategy(const MorvaneJson &value)
{
    static const std::array<std::pair<const char *, StorageStrategy>, 13> table = {{
        {"localfirst", StorageStrategy::localFirst},
        {"local_first", StorageStrategy::localFirst},
        {"remotefirst", StorageStrategy::remoteFirst},
        {"remote_first", StorageStrategy::remoteFirst},
        {"localonly", StorageStrategy::localOnly},
        {"local_only", StorageStrategy::localOnly},
        {"remoteonly", StorageStrategy::remoteOnly},
        {"remote_only", StorageStrategy::remoteOnly},
        {"forsettings", StorageStrategy::forSettings},
        {"for_settings", StorageStrategy::forSettings},
        {"settings", StorageStrategy::forSettings},
        {"inmemory", StorageStrategy::inMemory},
        {"in_memory", StorageStrategy::inMemory},
    }};
    return lookupName(value, table);
}

// Recognising a name says nothing about whether a driver can be opened: names such as "isar" and
// "postgres" parse like the rest.
std::optional<StorageDriverType> parseStorageDriverType(const MorvaneJson &value)
{
    static const std::array<std::pair<const char *, StorageDriverType>, 9> table = {{
        {"isar", StorageDriverType::isar},
        {"hive", StorageDriverType::hive},
        {"inmemory", StorageDriverType::inMemory},
        {"in_memory", StorageDriverType::inMemory},
        {"sqlite", StorageDriverType::sqlite},
        {"keyvalue", StorageDriverType::keyValue},
        {"key_value", StorageDriverType::keyValue},
        {"postgres", StorageDriverType::postgres},
        {"rest", StorageDriverType::rest},
    }};
    return lookupName(value, table);
}

std::optional<RemoteSyncType> parseRemoteSyncType(const MorvaneJson &value)
{
    static const std::array<std::pair<const char *, RemoteSyncType>, 9> table = {{
        {"none", RemoteSyncType::none},
        {"supabase", RemoteSyncType::supabase},
        {"firebase", RemoteSyncType::firebase},
        {"rest", RemoteSyncType::restApi},
        {"restapi", RemoteSyncType::restApi},
        {"rabbitmq", RemoteSyncType::rabbitMq},
        {"rabbit_mq", RemoteSyncType::rabbitMq},
        {"custom", RemoteSyncType::custom},
    }};
    return lookupName(value, table);
}

// ---- StrategyConfig

std::optional<QString> StrategyConfig::databaseName() const
{
    const MorvaneJson *value = find(localEngine.settings, {"databaseName"});
    if (!value)
        return std::nullopt;
    // The settings are raw JSON, so the type is checked on each read; this is where a wrong one
    // first shows for callers of this method.
    if (!value->is_string())
        typeError("settings.databaseName", "a text", *value);
    return toQString(value->get<std::string>());
}

// The record strategies that use SQLite share one file, while `forSettings` has its own, so
// settings and records stay apart by default. `localFirst` is the one row with a sync interval.
StrategyConfig StrategyConfig::builtIn(StorageStrategy strategy)
{
    // The nested braces build an object with the single key "databaseName", not an array.
    auto sqlite = [](const char *file) {
        return LocalEngineRef{StorageDriverType::sqlite, MorvaneJson{{"databaseName", file}}};
    };
    const LocalEngineRef memory{StorageDriverType::inMemory, MorvaneJson::object()};
    const RemoteEngineRef supabase{RemoteSyncType::supabase, MorvaneJson::object()};
    const RemoteEngineRef none{RemoteSyncType::none, MorvaneJson::object()};
    switch (strategy) {
    case StorageStrategy::localFirst:
        return {sqlite("morvane_app.db"), supabase, 30, std::chrono::seconds(30)};
    case StorageStrategy::remoteFirst:
        return {sqlite("morvane_app.db"), supabase, 30, std::nullopt};
    case StorageStrategy::localOnly:
        return {sqlite("morvane_app.db"), none, 30, std::nullopt};
    case StorageStrategy::remoteOnly:
        return {memory, supabase, 30, std::nullopt};
    case StorageStrategy::forSettings:
        return {sqlite("morvane_settings.db"), none, 30, std::nullopt};
    case StorageStrategy::inMemory:
        // Leaves the switch for the shared return below, which also covers a number outside the
        // enumerators: memory, no remote, 30 days, no interval.
        break;
    }
    return {memory, none, 30, std::nullopt};
}

// With no fallback given, missing keys come from the in-memory row, so an empty object describes a
// strategy that stores nothing on disk.
StrategyConfig StrategyConfig::fromJson(const MorvaneJson &json)
{
    return fromJson(json, builtIn(StorageStrategy::inMemory));
}

// Retention and interval fall back key by key, but an engine keeps only its type from the
// fallback. For example, {"retentionDays": 7} over the built-in `forSettings` row still names
// sqlite but no longer carries "morvane_settings.db"; `getEffectiveSqliteConfig` then answers with
// `engines.sqlite`.
StrategyConfig StrategyConfig::fromJson(const MorvaneJson &json, const StrategyConfig &fallback)
{
    StrategyConfig out;
    out.localEngine = engineRefFromJson(find(json, {"localEngine", "localDriver"}),
                                        fallback.localEngine.type, parseStorageDriverType);
    out.remoteEngine = engineRefFromJson(find(json, {"remoteEngine", "remoteDriver"}),
                                         fallback.remoteEngine.type, parseRemoteSyncType);
    out.retentionDays = integer(json, {"retentionDays"}, fallback.retentionDays);
    // Parsed against nothing rather than against the fallback, because the fallback is a duration
    // and the key holds a plain count. A document can replace an interval this way, but leaving
    // the key out keeps the fallback's.
    auto interval = optionalInteger(json, {"syncIntervalSeconds", "syncInterval"}, std::nullopt);
    out.syncInterval =
        interval ? std::optional(std::chrono::seconds(*interval)) : fallback.syncInterval;
    return out;
}

// A remote of `none` and an unset interval are left out. Reading the result back therefore takes
// both from the fallback in use; over the in-memory row they come back as `none` and unset.
MorvaneJson StrategyConfig::toJson() const
{
    MorvaneJson out = MorvaneJson::object();
    out["localEngine"] = engineRefToJson(localEngine);
    if (remoteEngine.type != RemoteSyncType::none)
        out["remoteEngine"] = engineRefToJson(remoteEngine);
    out["retentionDays"] = retentionDays;
    if (syncInterval)
        out["syncIntervalSeconds"] = syncInterval->count();
    return out;
}

QString StrategyConfig::toString() const
{
    // Reads the setting directly instead of through `databaseName()`, which throws on a value that
    // is not text. Printing must work for such a row too, so it shows "null".
    const MorvaneJson *name = find(localEngine.settings, {"databaseName"});
    const QString nameText =
        name && name->is_string() ? toQString(name->get<std::string>()) : QStringLiteral("null");
    // The `morvane::` prefix is needed: inside this method the member `toString()` hides the free
    // functions of the same name.
    return QStringLiteral("StrategyConfig(localEngine: ") + morvane::toString(localEngine.type) +
           QStringLiteral(", databaseName: ") + nameText + QStringLiteral(", remoteEngine: ") +
           morvane::toString(remoteEngine.type) + QStringLiteral(", retentionDays: ") +
           QString::number(retentionDays) + QStringLiteral(", syncIntervalSeconds: ") +
           (syncInterval ? QString::number(syncInterval->count()) : QStringLiteral("null")) +
           QLatin1Char(')');
}

// ---- Engines

SqliteEngineConfig SqliteEngineConfig::fromJson(const MorvaneJson &json,
                                                const SqliteEngineConfig &fallback)
{
    SqliteEngineConfig out;
    // "databaseName" is listed ahead of "defaultDatabaseName", and `getEffectiveSqliteConfig`
    // depends on that order: its merged object can hold both keys, and the strategy's own name has
    // to win.
    out.defaultDatabaseName =
        text(json, {"databaseName", "defaultDatabaseName"}, fallback.defaultDatabaseName);
    out.inMemory = truth(json, {"inMemory"}, fallback.inMemory);
    out.foreignKeys = truth(json, {"foreignKeys"}, fallback.foreignKeys);
    return out;
}

// Uses the key "defaultDatabaseName", so a "databaseName" merged over this object sits beside it
// rather than replacing it.
MorvaneJson SqliteEngineConfig::toJson() const
{
    MorvaneJson out = MorvaneJson::object();
    out["defaultDatabaseName"] = toStd(defaultDatabaseName);
    out["inMemory"] = inMemory;
    out["foreignKeys"] = foreignKeys;
    return out;
}

QString SqliteEngineConfig::toString() const
{
    return QStringLiteral("SqliteEngineConfig(defaultDatabaseName: ") + defaultDatabaseName +
           QStringLiteral(", inMemory: ") + boolText(inMemory) + QStringLiteral(", foreignKeys: ") +
           boolText(foreignKeys) + QLatin1Char(')');
}

SupabaseEngineConfig SupabaseEngineConfig::fromJson(const MorvaneJson &json,
                                                    const SupabaseEngineConfig &fallback)
{
    SupabaseEngineConfig out;
    out.url = text(json, {"url"}, fallback.url);
    out.anonKey = text(json, {"anonKey"}, fallback.anonKey);
    return out;
}

MorvaneJson SupabaseEngineConfig::toJson() const
{
    MorvaneJson out = MorvaneJson::object();
    out["url"] = toStd(url);
    out["anonKey"] = toStd(anonKey);
    return out;
}

QString SupabaseEngineConfig::toString() const
{
    return QStringLiteral("SupabaseEngineConfig(url: ") + url + QStringLiteral(", anonKey: ") +
           masked + QLatin1Char(')');
}

RestApiEngineConfig RestApiEngineConfig::fromJson(const MorvaneJson &json,
                                                  const RestApiEngineConfig &fallback)
{
    RestApiEngineConfig out;
    out.baseUrl = text(json, {"baseUrl"}, fallback.baseUrl);
    out.authToken = text(json, {"authToken"}, fallback.authToken);
    // Headers are replaced as a whole, not merged: a document that gives one header drops all of
    // the fallback's. Every value is checked before the object is copied, and the error names the
    // header, for example "headers.Accept".
    if (const MorvaneJson *headers = object(json, {"headers"})) {
        for (auto it = headers->begin(); it != headers->end(); ++it) {
            if (!it.value().is_string())
                typeError("headers." + it.key(), "a text", it.value());
        }
        out.headers = *headers;
    } else {
        out.headers = fallback.headers;
    }
    // The fallback is set first, then "timeoutMs" is preferred over "timeoutSeconds". Seconds
    // convert to milliseconds on assignment, so "timeoutSeconds": 20 is stored as 20000; with both
    // keys given, the seconds are not looked at.
    out.timeout = fallback.timeout;
    if (auto ms = optionalInteger(json, {"timeoutMs"}, std::nullopt)) {
        out.timeout = std::chrono::milliseconds(*ms);
    } else if (const MorvaneJson *seconds = find(json, {"timeoutSeconds"});
               seconds && seconds->is_number_integer()) {
        // Only whole seconds count here; any other value is ignored, not an error.
        out.timeout = std::chrono::seconds(seconds->get<std::int64_t>());
    }
    return out;
}

MorvaneJson RestApiEngineConfig::toJson() const
{
    MorvaneJson out = MorvaneJson::object();
    out["baseUrl"] = toStd(baseUrl);
    out["authToken"] = toStd(authToken);
    out["headers"] = headers;
    // Written in milliseconds whichever key it was read from, which keeps the full precision of
    // the stored value.
    out["timeoutMs"] = timeout.count();
    return out;
}

// Headers are left out of the printed text, although `toJson()` writes them.
QString RestApiEngineConfig::toString() const
{
    return QStringLiteral("RestApiEngineConfig(baseUrl: ") + baseUrl +
           QStringLiteral(", authToken: ") + masked + QStringLiteral(", timeoutMs: ") +
           QString::number(timeout.count()) + QLatin1Char(')');
}

// Each field falls back separately: {"port": 5673} over the defaults keeps host "localhost" and
// user "guest".
RabbitMqEngineConfig RabbitMqEngineConfig::fromJson(const MorvaneJson &json,
                                                    const RabbitMqEngineConfig &fallback)
{
    RabbitMqEngineConfig out;
    out.host = text(json, {"host"}, fallback.host);
    out.port = integer(json, {"port"}, fallback.port);
    out.username = text(json, {"username"}, fallback.username);
    out.password = text(json, {"password"}, fallback.password);
    out.virtualHost = text(json, {"virtualHost"}, fallback.virtualHost);
    return out;
}

MorvaneJson RabbitMqEngineConfig::toJson() const
{
    MorvaneJson out = MorvaneJson::object();
    out["host"] = toStd(host);
    out["port"] = port;
    out["username"] = toStd(username);
    out["password"] = toStd(password);
    out["virtualHost"] = toStd(virtualHost);
    return out;
}

QString RabbitMqEngineConfig::toString() const
{
    return QStringLiteral("RabbitMqEngineConfig(host: ") + host + QStringLiteral(", port: ") +
           QString::number(port) + QStringLiteral(", username: ") + username +
           QStringLiteral(", password: ") + masked + QStringLiteral(", virtualHost: ") +
           virtualHost + QLatin1Char(')');
}

MorvaneStorageEnginesConfig
MorvaneStorageEnginesConfig::fromJson(const MorvaneJson &json,
                                      const MorvaneStorageEnginesConfig &fallback)
{
    MorvaneStorageEnginesConfig out;
    // `key` holds the preferred spelling and is passed by address to the lookup, which accepts two
    // spellings; `within` then uses it for the error path. It is set again before the next engine
    // so that the earlier name does not carry over.
    std::string key = "rabbitMq";
    const MorvaneJson *rabbit = object(json, {"rabbitMq", "rabbitmq"}, &key);
    out.rabbitMq = within(key, [&] {
        return RabbitMqEngineConfig::fromJson(objectOrEmpty(rabbit), fallback.rabbitMq);
    });
    key = "restApi";
    const MorvaneJson *rest = object(json, {"restApi", "rest"}, &key);
    out.restApi = within(
        key, [&] { return RestApiEngineConfig::fromJson(objectOrEmpty(rest), fallback.restApi); });
    const MorvaneJson *sqlite = object(json, {"sqlite"});
    out.sqlite = within("sqlite", [&] {
        return SqliteEngineConfig::fromJson(objectOrEmpty(sqlite), fallback.sqlite);
    });
    const MorvaneJson *supabase = object(json, {"supabase"});
    out.supabase = within("supabase", [&] {
        return SupabaseEngineConfig::fromJson(objectOrEmpty(supabase), fallback.supabase);
    });
    return out;
}

MorvaneJson MorvaneStorageEnginesConfig::toJson() const
{
    MorvaneJson out = MorvaneJson::object();
    out["rabbitMq"] = rabbitMq.toJson();
    out["restApi"] = restApi.toJson();
    out["sqlite"] = sqlite.toJson();
    out["supabase"] = supabase.toJson();
    return out;
}

QString MorvaneStorageEnginesConfig::toString() const
{
    return QStringLiteral("MorvaneStorageEnginesConfig(rabbitMq: ") + rabbitMq.toString() +
           QStringLiteral(", restApi: ") + restApi.toString() + QStringLiteral(", sqlite: ") +
           sqlite.toString() + QStringLiteral(", supabase: ") + supabase.toString() +
           QLatin1Char(')');
}

// The overloads without a fallback parse over a default-constructed struct, so the member
// initialisers are the defaults. An empty object gives "morvane_app.db", not in memory, foreign
// keys on.
SqliteEngineConfig SqliteEngineConfig::fromJson(const MorvaneJson &json)
{
    return fromJson(json, SqliteEngineConfig{});
}

SupabaseEngineConfig SupabaseEngineConfig::fromJson(const MorvaneJson &json)
{
    return fromJson(json, SupabaseEngineConfig{});
}

RestApiEngineConfig RestApiEngineConfig::fromJson(const MorvaneJson &json)
{
    return fromJson(json, RestApiEngineConfig{});
}

RabbitMqEngineConfig RabbitMqEngineConfig::fromJson(const MorvaneJson &json)
{
    return fromJson(json, RabbitMqEngineConfig{});
}

MorvaneStorageEnginesConfig MorvaneStorageEnginesConfig::fromJson(const MorvaneJson &json)
{
    return fromJson(json, MorvaneStorageEnginesConfig{});
}

// ---- Section

std::map<StorageStrategy, StrategyConfig> MorvaneStorageConfig::builtInStrategies()
{
    std::map<StorageStrategy, StrategyConfig> rows;
    for (StorageStrategy strategy : allStorageStrategies)
        rows.emplace(strategy, StrategyConfig::builtIn(strategy));
    return rows;
}

MorvaneStorageConfig MorvaneStorageConfig::fromJson(const MorvaneJson &json)
{
    return fromJson(json, MorvaneStorageConfig{});
}

MorvaneStorageConfig MorvaneStorageConfig::fromJson(const MorvaneJson &json,
                                                    const MorvaneStorageConfig &fallback)
{
    MorvaneStorageConfig out;
    // A name that is unknown or not text keeps the fallback's strategy silently, unlike wrongly
    // typed values elsewhere in the section, which throw.
    const MorvaneJson *strategyName = find(json, {"defaultStrategy", "strategy"});
    out.defaultStrategy = (strategyName ? parseStorageStrategy(*strategyName) : std::nullopt)
                              .value_or(fallback.defaultStrategy);

    // A new config starts with the built-in rows, and `emplace` leaves existing keys alone;
    // without the clear, the fallback's rows would be ignored. Going through `getStrategy` also
    // fills rows the fallback lacks, so the map ends up with all six.
    out.strategies.clear();
    for (StorageStrategy strategy : allStorageStrategies)
        out.strategies.emplace(strategy, fallback.getStrategy(strategy));
    if (const MorvaneJson *strategies = find(json, {"strategies"});
        strategies && strategies->is_object()) {
        for (auto it = strategies->begin(); it != strategies->end(); ++it) {
            // Rows that are not objects are skipped, and so are keys that match no member name;
            // neither is an error.
            if (!it.value().is_object())
                continue;
            const QString key = toQString(it.key());
            // Keys match the member name in any letter case, so "LOCALFIRST" is found and
            // "local_first" is not.
            for (StorageStrategy strategy : allStorageStrategies) {
                if (key.compare(memberName(strategy), Qt::CaseInsensitive) != 0)
                    continue;
                StrategyConfig &entry = out.strategies[strategy];
                // The row is its own fallback: the new value is built completely from the old one,
                // then assigned. Two keys that differ only in case both apply, the later one over
                // the result of the earlier.
                entry = within("strategies." + it.key(),
                               [&] { return StrategyConfig::fromJson(it.value(), entry); });
                break;
            }
        }
    }

    // The section's own interval, kept apart from those in the strategy rows; neither is copied
    // into the other. The fallback's count is narrowed to int to suit the reader, so it has to fit
    // in that range.
    out.syncInterval =
        std::chrono::seconds(integer(json, {"syncIntervalSeconds", "syncInterval"},
                                     static_cast<int>(fallback.syncInterval.count())));

    if (const MorvaneJson *engines = object(json, {"engines"}))
        out.engines = within("engines", [&] {
            return MorvaneStorageEnginesConfig::fromJson(*engines, fallback.engines);
        });
    else
        out.engines = fallback.engines;

    // Independent of `engines.supabase`: setting the URL or key here does not change the engine's,
    // nor the other way round.
    out.supabaseUrl = optionalText(json, {"supabaseUrl"}, fallback.supabaseUrl);
    out.supabaseAnonKey = optionalText(json, {"supabaseAnonKey"}, fallback.supabaseAnonKey);
    return out;
}

MorvaneJson MorvaneStorageConfig::toJson() const
{
    MorvaneJson out = MorvaneJson::object();
    out["defaultStrategy"] = toStd(memberName(defaultStrategy));
    MorvaneJson rows = MorvaneJson::object();
    // Goes through `getStrategy`, so all six rows are written even when the map was edited by hand
    // and lacks some.
    for (StorageStrategy strategy : allStorageStrategies)
        rows[toStd(memberName(strategy))] = getStrategy(strategy).toJson();
    out["strategies"] = std::move(rows);
    out["engines"] = engines.toJson();
    if (supabaseUrl)
        out["supabaseUrl"] = toStd(*supabaseUrl);
    if (supabaseAnonKey)
        out["supabaseAnonKey"] = toStd(*supabaseAnonKey);
    out["syncIntervalSeconds"] = syncInterval.count();
    return out;
}

QString MorvaneStorageConfig::toString() const
{
    QStringList rows;
    for (StorageStrategy strategy : allStorageStrategies)
        rows.append(memberName(strategy) + QStringLiteral(": ") + getStrategy(strategy).toString());
    return QStringLiteral("MorvaneStorageConfig(defaultStrategy: ") +
           morvane::toString(defaultStrategy) + QStringLiteral(", strategies: {") +
           rows.join(QStringLiteral(", ")) + QStringLiteral("}, engines: ") + engines.toString() +
           QStringLiteral(", supabaseUrl: ") + supabaseUrl.value_or(QStringLiteral("null")) +
           QStringLiteral(", supabaseAnonKey: ") +
           (supabaseAnonKey ? masked : QStringLiteral("null")) +
           QStringLiteral(", syncIntervalSeconds: ") + QString::number(syncInterval.count()) +
           QLatin1Char(')');
}

// Returns a copy and does not insert a missing row, so changing the result leaves the config as it
// was.
StrategyConfig MorvaneStorageConfig::getStrategy(StorageStrategy strategy) const
{
    auto it = strategies.find(strategy);
    return it != strategies.end() ? it->second : StrategyConfig::builtIn(strategy);
}

// The strategy's driver type is not consulted, so a strategy that runs in memory also gets an
// answer. The caller decides whether SQLite applies.
SqliteEngineConfig MorvaneStorageConfig::getEffectiveSqliteConfig(StorageStrategy strategy) const
{
    const StrategyConfig entry = getStrategy(strategy);
    if (entry.localEngine.settings.empty())
        return engines.sqlite;
    // For the default `forSettings` row the merge holds "defaultDatabaseName": "morvane_app.db"
    // and "databaseName": "morvane_settings.db". The parse prefers the second, so the result's
    // `defaultDatabaseName` is "morvane_settings.db", while `foreignKeys` stays true from the
    // engine.
    const MorvaneJson merged =
        morvaneDeepMerge(engines.sqlite.toJson(), entry.localEngine.settings);
    // The raw settings get their type check here, possibly long after the document was parsed, so
    // the error path is spelled out in full from "storage" down to the strategy concerned.
    return within("storage.strategies." + toStd(memberName(strategy)) + ".localEngine.settings",
                  [&] { return SqliteEngineConfig::fromJson(merged, engines.sqlite); });
}

} // namespace morvane
