/*
 * Checks the storage section: strategy rows, engine settings, tolerated and refused types, masking
 * in text forms and the written JSON. Most cases go through parse, which reads a section over a
 * default-constructed configuration. getEffectiveSqliteConfig joins the two halves: a database
 * name in the strategy's local engine settings wins, otherwise the SQLite engine's default
 * applies. Settings inside a strategy are free-form, so a bad database name surfaces when it is
 * asked for and not while parsing.
 */
#include "config_test_support.h"

#include "config/storage_config.h"

using namespace morvane;

namespace {

// The fallback is a default-constructed configuration, not the merged built-in document, so no
// main key from a merge can hide an alternative spelling.
MorvaneStorageConfig parse(const char *text)
{
    return MorvaneStorageConfig::fromJson(json(text), MorvaneStorageConfig{});
}

// An empty result means that the section was parsed. Only the configuration's own type error is
// caught; any other exception leaves the helper and fails the test.
std::string storageErrorKey(const char *text)
{
    try {
        (void)parse(text);
    } catch (const MorvaneConfigTypeError &error) {
        return error.keyPath();
    }
    return {};
}

} // namespace

TEST(StorageConfig, EmptySection_GivesBuiltInRowsAndDefaults)
{
    const MorvaneStorageConfig config = parse("{}");
    EXPECT_EQ(config.defaultStrategy, StorageStrategy::localFirst);
    EXPECT_EQ(config.strategies.size(), 6u);
    EXPECT_EQ(config.syncInterval, std::chrono::seconds(30));
    // The settings row carries a database name of its own, which keeps settings in a different
    // file from the one localOnly uses.
    EXPECT_EQ(config.getEffectiveSqliteConfig(StorageStrategy::forSettings).defaultDatabaseName,
              QStringLiteral("morvane_settings.db"));
    EXPECT_EQ(config.getEffectiveSqliteConfig(StorageStrategy::localOnly).defaultDatabaseName,
              QStringLiteral("morvane_app.db"));
    EXPECT_EQ(config.getStrategy(StorageStrategy::localFirst).syncInterval,
              std::chrono::seconds(30));
    // Even the remote-only strategy has a local engine; it is the in-memory one.
    EXPECT_EQ(config.getStrategy(StorageStrategy::remoteOnly).localEngine.type,
              StorageDriverType::inMemory);
    EXPECT_EQ(config.engines.rabbitMq.port, 5672);
    EXPECT_EQ(config.engines.restApi.timeout, std::chrono::milliseconds(15000));
}

// The name is looked up in two steps, first in the strategy's settings and then in the SQLite
// engine. Most rows remove or break the first step to show that the second takes over.
TEST(StorageConfig, EffectiveSqlite_Cases)
{
    struct Case
    {
        const char *section;
        StorageStrategy strategy;
        const char *expectedName;
    };
    // The rows also cover alternative keys: localDriver stands for localEngine, type for name, and
    // databaseName under engines.sqlite for defaultDatabaseName.
    const Case cases[] = {
        // A strategy key matches a member name ignoring case.
        {R"({"strategies":{"LOCALONLY":{"localEngine":{"name":"sqlite","settings":{"databaseName":"vintor_app.db"}}}}})",
         StorageStrategy::localOnly, "vintor_app.db"},
        // Underscored forms are not accepted as strategy keys.
        {R"({"strategies":{"local_only":{"localEngine":{"name":"sqlite","settings":{"databaseName":"x.db"}}}}})",
         StorageStrategy::localOnly, "morvane_app.db"},
        // A strategy object without settings drops the built-in name: the engine default wins.
        {R"({"strategies":{"forSettings":{"retentionDays":90}},"engines":{"sqlite":{"databaseName":"engine.db"}}})",
         StorageStrategy::forSettings, "engine.db"},
        // A bare engine name has no settings either.
        {R"({"strategies":{"forSettings":{"localEngine":"sqlite"}}})", StorageStrategy::forSettings,
         "morvane_app.db"},
        // The strategy's databaseName wins over the engine's default name.
        {R"({"strategies":{"forSettings":{"localDriver":{"type":"sqlite","settings":{"databaseName":"s.db"}}}},"engines":{"sqlite":{"defaultDatabaseName":"e.db"}}})",
         StorageStrategy::forSettings, "s.db"},
        // A null databaseName counts as missing: the engine default applies.
        {R"({"strategies":{"localOnly":{"localEngine":{"name":"sqlite","settings":{"databaseName":null}}}}})",
         StorageStrategy::localOnly, "morvane_app.db"},
    };
    for (const Case &c : cases) {
        const MorvaneStorageConfig config = parse(c.section);
        EXPECT_EQ(config.getEffectiveSqliteConfig(c.strategy).defaultDatabaseName,
                  QString::fromUtf8(c.expectedName))
            << c.section;
    }
    // The forSettings row of the retention case keeps its type and takes the new retention.
    const auto row = parse(R"({"strategies":{"forSettings":{"retentionDays":90}}})")
                         .getStrategy(StorageStrategy::forSettings);
    // The row is rebuilt from the asset's object: the engine type survives but its settings don't,
    // which leaves no database name. That is why the retention row in the table above ends at
    // engine.db.
    EXPECT_EQ(row.localEngine.type, StorageDriverType::sqlite);
    EXPECT_EQ(row.retentionDays, 90);
    EXPECT_EQ(row.databaseName(), std::nullopt);
}

TEST(StorageConfig, NameParsers_AlternativeSpellings)
{
    struct Case
    {
        const char *section;
        StorageStrategy expectedDefault;
        StorageDriverType expectedLocal;
        RemoteSyncType expectedRemote;
    };
    // Underscored forms are accepted here as values, so for_settings selects forSettings, although
    // the same style is refused as a key under strategies. An engine may be a bare name or an
    // object with name or type.
    const Case cases[] = {
        {R"({"strategy":"for_settings","strategies":{"localFirst":{"localEngine":"KEY_VALUE","remoteEngine":"rest"}}})",
         StorageStrategy::forSettings, StorageDriverType::keyValue, RemoteSyncType::restApi},
        {R"({"defaultStrategy":"Settings","strategies":{"localFirst":{"localEngine":{"name":"in_memory"},"remoteEngine":{"type":"Rabbit_MQ"}}}})",
         StorageStrategy::forSettings, StorageDriverType::inMemory, RemoteSyncType::rabbitMq},
        // Unknown or non-text names keep the fallback's types.
        {R"({"defaultStrategy":5,"strategies":{"localFirst":{"localEngine":"mongo","remoteEngine":7}}})",
         StorageStrategy::localFirst, StorageDriverType::sqlite, RemoteSyncType::supabase},
        {R"({"defaultStrategy":"nowhere","strategies":{"localFirst":{"localEngine":{"name":3}}}})",
         StorageStrategy::localFirst, StorageDriverType::sqlite, RemoteSyncType::supabase},
    };
    for (const Case &c : cases) {
        const MorvaneStorageConfig config = parse(c.section);
        EXPECT_EQ(config.defaultStrategy, c.expectedDefault) << c.section;
        // localFirst is the row every section above alters. Its fallback types are sqlite and
        // supabase, so those two show that a name wasn't recognised.
        const StrategyConfig row = config.getStrategy(StorageStrategy::localFirst);
        EXPECT_EQ(row.localEngine.type, c.expectedLocal) << c.section;
        EXPECT_EQ(row.remoteEngine.type, c.expectedRemote) << c.section;
    }
}

TEST(StorageConfig, TypeErrors_FailNamingKey_ToleratedOnesIgnored)
{
    struct Case
    {
        const char *section;
        const char *key; // "" = parses
    };
    // The path keeps the spelling of the asset, so rabbitmq and rest appear as written.
    // Whole-number keys refuse any fraction, even 30.0, yet timeoutSeconds accepts 2.5 or text
    // without an error. The body under an unknown strategy name isn't examined: retentionDays "x"
    // fails under localOnly but not under nowhere.
    const Case cases[] = {
        {R"({"engines":[]})", "engines"},
        {R"({"engines":{"sqlite":"x"}})", "engines.sqlite"},
        {R"({"engines":{"sqlite":{"foreignKeys":"yes"}}})", "engines.sqlite.foreignKeys"},
        {R"({"engines":{"rabbitmq":{"port":"5672"}}})", "engines.rabbitmq.port"},
        {R"({"engines":{"rest":{"timeoutMs":1.5}}})", "engines.rest.timeoutMs"},
        {R"({"engines":{"restApi":{"headers":{"A":"1","B":2}}}})", "engines.restApi.headers.B"},
        {R"({"engines":{"restApi":{"headers":[]}}})", "engines.restApi.headers"},
        {R"({"engines":{"supabase":{"anonKey":true}}})", "engines.supabase.anonKey"},
        {R"({"syncIntervalSeconds":30.0})", "syncIntervalSeconds"},
        {R"({"supabaseUrl":1})", "supabaseUrl"},
        {R"({"strategies":{"localOnly":{"retentionDays":"30"}}})",
         "strategies.localOnly.retentionDays"},
        {R"({"strategies":{"localOnly":{"syncInterval":"x"}}})",
         "strategies.localOnly.syncInterval"},
        // Tolerated: non-object strategies, unknown keys, non-object settings, fractional seconds.
        {R"({"strategies":[1]})", ""},
        {R"({"strategies":{"nowhere":{"retentionDays":"x"},"localOnly":5}})", ""},
        {R"({"strategies":{"localOnly":{"localEngine":{"name":"sqlite","settings":3}}}})", ""},
        {R"({"engines":{"rest":{"timeoutSeconds":2.5}}})", ""},
        {R"({"engines":{"rest":{"timeoutSeconds":"2"}}})", ""},
        {R"({"localDriver":42})", ""},
    };
    // storageErrorKey returns a std::string, so the comparison with the expected literal is by
    // content and the empty literal stands for success.
    for (const Case &c : cases)
        EXPECT_EQ(storageErrorKey(c.section), c.key) << c.section;

    // Through the whole configuration the key path starts with the section.
    EXPECT_EQ(typeErrorKey(json(R"({"storage":{"engines":{"sqlite":{"inMemory":1}}}})")),
              "storage.engines.sqlite.inMemory");
}

TEST(StorageConfig, Engines_KeyByKeyOverFallback_AndTimeouts)
{
    // The base writes rabbitMq and the section over it writes rabbitmq. Both reach the same
    // engine, so setting port 1 must leave the host from the base in place.
    const MorvaneStorageConfig base = parse(
        R"({"engines":{"rabbitMq":{"host":"mq","username":"u","password":"p"},"rest":{"baseUrl":"https://b","timeoutMs":500}}})");
    const MorvaneStorageConfig over =
        MorvaneStorageConfig::fromJson(json(R"({"engines":{"rabbitmq":{"port":1}}})"), base);
    EXPECT_EQ(over.engines.rabbitMq.host, QStringLiteral("mq"));
    EXPECT_EQ(over.engines.rabbitMq.port, 1);
    // An engine that the second section doesn't mention keeps everything from the base, including
    // the 500 millisecond timeout.
    EXPECT_EQ(over.engines.restApi.baseUrl, QStringLiteral("https://b"));
    EXPECT_EQ(over.engines.restApi.timeout, std::chrono::milliseconds(500));
    // Without "engines" the fallback's engines stay whole.
    EXPECT_EQ(MorvaneStorageConfig::fromJson(json("{}"), base).engines, base.engines);

    // Seconds are converted to milliseconds, 20 to 20000.
    EXPECT_EQ(parse(R"({"engines":{"rest":{"timeoutSeconds":20}}})").engines.restApi.timeout,
              std::chrono::milliseconds(20000));
    // A fractional number of seconds is ignored rather than rounded, so the default of 15000
    // milliseconds remains.
    EXPECT_EQ(parse(R"({"engines":{"rest":{"timeoutSeconds":2.5}}})").engines.restApi.timeout,
              std::chrono::milliseconds(15000));
    // timeoutMs wins when both units are given: 100 milliseconds, not 20000.
    EXPECT_EQ(parse(R"({"engines":{"rest":{"timeoutMs":100,"timeoutSeconds":20}}})")
                  .engines.restApi.timeout,
              std::chrono::milliseconds(100));
}

TEST(StorageConfig, TextForms_MaskEverySecret)
{
    // The password is masked even in an engine built from defaults, so the text form never shows
    // whether it was changed.
    RabbitMqEngineConfig rabbit;
    EXPECT_EQ(rabbit.toString(),
              QStringLiteral("RabbitMqEngineConfig(host: localhost, port: 5672, username: guest, "
                             "password: ******, virtualHost: /)"));
    // Secrets are planted in five places: the top-level key, three engines and the free-form
    // settings of a strategy's remote engine. The last one has no field of its own, so masking the
    // engine fields alone would let it through.
    const MorvaneStorageConfig config = parse(
        R"({"supabaseAnonKey":"top-key","engines":{"supabase":{"url":"https://s","anonKey":"anon-secret"},
            "restApi":{"authToken":"tok-secret"},"rabbitMq":{"password":"pw-secret"}},
            "strategies":{"localFirst":{"remoteEngine":{"name":"supabase","settings":{"anonKey":"set-secret"}}}}})");
    EXPECT_EQ(config.engines.supabase.toString(),
              QStringLiteral("SupabaseEngineConfig(url: https://s, anonKey: ******)"));
    EXPECT_EQ(
        config.engines.restApi.toString(),
        QStringLiteral("RestApiEngineConfig(baseUrl: , authToken: ******, timeoutMs: 15000)"));
    // This engine has no secret field, so its text form shows every value unmasked.
    EXPECT_EQ(SqliteEngineConfig{}.toString(),
              QStringLiteral("SqliteEngineConfig(defaultDatabaseName: morvane_app.db, inMemory: "
                             "false, foreignKeys: true)"));
    const QString whole = config.toString();
    // Searches the complete text for each planted value. The positive check after the loop keeps
    // an empty text, which would contain no secret either, from passing.
    for (const char *secret : {"top-key", "anon-secret", "tok-secret", "pw-secret", "set-secret"})
        EXPECT_FALSE(whole.contains(QString::fromUtf8(secret))) << secret;
    EXPECT_TRUE(whole.contains(QStringLiteral("StorageStrategy.localFirst")));
}

TEST(StorageConfig, ToJson_KeyOrderAndRoundTrip)
{
    const MorvaneStorageConfig config = parse(
        R"({"supabaseUrl":"https://s","strategies":{"localOnly":{"localEngine":{"name":"sqlite","settings":{"databaseName":"a.db"}}}}})");
    const MorvaneJson out = config.toJson();
    // supabaseUrl appears because it was given; supabaseAnonKey was not given and isn't written.
    EXPECT_EQ(keysOf(out), (std::vector<std::string>{"defaultStrategy", "strategies", "engines",
                                                     "supabaseUrl", "syncIntervalSeconds"}));
    // All six rows are written, although the section named only localOnly.
    EXPECT_EQ(keysOf(out["strategies"]),
              (std::vector<std::string>{"localFirst", "remoteFirst", "localOnly", "remoteOnly",
                                        "forSettings", "inMemory"}));
    // An engine with settings is written as an object, one without as a bare name. The object form
    // is needed here, since a bare name read back would lose the database name.
    EXPECT_EQ(
        out["strategies"]["localFirst"].dump(),
        R"({"localEngine":{"name":"sqlite","settings":{"databaseName":"morvane_app.db"}},"remoteEngine":"supabase","retentionDays":30,"syncIntervalSeconds":30})");
    // This row has no remote engine and no sync interval, and both keys are left out instead of
    // being written as null.
    EXPECT_EQ(out["strategies"]["inMemory"].dump(),
              R"({"localEngine":"inMemory","retentionDays":30})");
    EXPECT_EQ(keysOf(out["engines"]),
              (std::vector<std::string>{"rabbitMq", "restApi", "sqlite", "supabase"}));
    // The timeout is always written in milliseconds, whichever unit it was read from.
    EXPECT_EQ(keysOf(out["engines"]["restApi"]),
              (std::vector<std::string>{"baseUrl", "authToken", "headers", "timeoutMs"}));
    // Reading the output over the same defaults must restore an equal configuration, so whatever
    // toJson leaves out has to be a value that the reader fills in again.
    EXPECT_EQ(MorvaneStorageConfig::fromJson(out, MorvaneStorageConfig{}), config);
    EXPECT_EQ(toString(StorageStrategy::forSettings),
              QStringLiteral("StorageStrategy.forSettings"));
    EXPECT_EQ(toString(RemoteSyncType::restApi), QStringLiteral("RemoteSyncType.restApi"));
}

// The number 7 passes parsing because engine settings aren't checked there. It fails only when
// this strategy's name is read, directly or through getEffectiveSqliteConfig, and the settings
// strategy still resolves. A null name, by contrast, counts as missing and doesn't throw.
TEST(StorageConfig, DatabaseName_NotText_FailsForThatStrategyOnly)
{
    const MorvaneStorageConfig config = parse(
        R"({"strategies":{"localOnly":{"localEngine":{"name":"sqlite","settings":{"databaseName":7}}}}})");
    EXPECT_THROW((void)config.getStrategy(StorageStrategy::localOnly).databaseName(),
                 MorvaneConfigTypeError);
    EXPECT_THROW((void)config.getEffectiveSqliteConfig(StorageStrategy::localOnly),
                 MorvaneConfigTypeError);
    EXPECT_EQ(config.getEffectiveSqliteConfig(StorageStrategy::forSettings).defaultDatabaseName,
              QStringLiteral("morvane_settings.db"));
}
