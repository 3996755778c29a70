/*
 * Gives the storage tests their surroundings: a throwaway data folder, a choice of SQLite backend,
 * and ways to watch what the storage code does. Statements are observed by wrapping the real
 * database factory, stored rows by opening the file over a second connection, and warnings by
 * hooking Qt's message handler. The shared driver, the stores, the configuration, the environment
 * variable and the message handler are process-wide, so tests using this must run one at a time,
 * and the fixture resets the first four on both entry and exit.
 */
#include "storage_test_support.h"

#include "config/morvane_config.h"
#include "core/morvane.h"
#include "data/morvane_data.h"
#include "storage/morvane_storage.h"
#include "storage/sqlite_storage_driver.h"

#include <vengine/application_identity.h>
#include <vengine/engine.h>
#include <vplugins/sqlite_plugin.h>
#include <vtest/test_identity.h>

#include <QDir>
#include <QMutex>

#include <sqlite3.h>

using namespace morvane;

// Awaited tasks and awaitables are built in named locals first: GCC 12 can destroy
// temporaries of a co_await expression twice.

namespace storage_test {

namespace {

// The forwarding methods are plain functions, not coroutines: the statement is recorded at the
// call itself, whether or not the returned task later fails. Arguments are not recorded, nor are
// `isOpen` and `close`.
class CountingDatabase final : public MorvaneDatabase
{
public:
    CountingDatabase(std::shared_ptr<MorvaneDatabase> inner, std::shared_ptr<DatabaseCounters> c)
        : _inner(std::move(inner)), _counters(std::move(c))
    {
    }
    QString path() const override { return _inner->path(); }
    QCoro::Task<void> execute(QString sql, QVariantList arguments) override
    {
        _counters->statements.append(sql);
        return _inner->execute(sql, arguments);
    }
    QCoro::Task<SqlQueryResult> query(QString sql, QVariantList arguments) override
    {
        _counters->statements.append(sql);
        return _inner->query(sql, arguments);
    }
    QCoro::Task<qint64> insert(QString sql, QVariantList arguments) override
    {
        _counters->statements.append(sql);
        return _inner->insert(sql, arguments);
    }
    QCoro::Task<qint64> deleteRows(QString sql, QVariantList arguments) override
    {
        _counters->statements.append(sql);
        return _inner->deleteRows(sql, arguments);
    }
    QCoro::Task<bool> isOpen() override { return _inner->isOpen(); }
    QCoro::Task<void> close() override { return _inner->close(); }

private:
    std::shared_ptr<MorvaneDatabase> _inner;
    std::shared_ptr<DatabaseCounters> _counters;
};

class CountingFactory final : public MorvaneDatabaseFactory
{
public:
    CountingFactory(std::shared_ptr<MorvaneDatabaseFactory> inner,
                    std::shared_ptr<DatabaseCounters> counters)
        : _inner(std::move(inner)), _counters(std::move(counters))
    {
    }
    QCoro::Task<QString> getDatabasesPath() override { return _inner->getDatabasesPath(); }
    QCoro::Task<std::shared_ptr<MorvaneDatabase>> openDatabase(QString path,
                                                               DatabaseOpenOptions options) override
    {
        // Counted before the attempt, so an open that throws still counts.
        ++_counters->opens;
        // Copied into the coroutine frame, so the code after the suspension does not depend on
        // this factory still being alive.
        auto inner = _inner;
        auto counters = _counters;
        auto openDatabaseTask = inner->openDatabase(path, options);
        auto database = co_await openDatabaseTask;
        co_return std::make_shared<CountingDatabase>(std::move(database), counters);
    }

private:
    std::shared_ptr<MorvaneDatabaseFactory> _inner;
    std::shared_ptr<DatabaseCounters> _counters;
};

} // namespace

// Matches by case-sensitive prefix: with "INSERT INTO a" and "insert into b" recorded,
// count("INSERT") gives 1. An empty prefix counts every statement.
int DatabaseCounters::count(const QString &sqlStart) const
{
    int n = 0;
    for (const QString &statement : statements)
        n += statement.startsWith(sqlStart) ? 1 : 0;
    return n;
}

std::shared_ptr<DatabaseCounters> installCountingFactory()
{
    auto counters = std::make_shared<DatabaseCounters>();
    // The real factory is asked for once, here, so whatever decides the backend must be in place
    // before this call.
    SqliteStorageDriver::shared().setFactoryForTesting(
        std::make_shared<CountingFactory>(getMorvaneDatabaseFactory(), counters));
    return counters;
}

// googletest puts this in the test's name, so it must be unique per value and hold only letters,
// digits or underscores.
std::string backendName(const ::testing::TestParamInfo<SqliteBackend> &info)
{
    return info.param == SqliteBackend::HostPlugin ? "HostPlugin" : "DirectBinding";
}

void processEvents()
{
    // Several passes let events posted by one pass run in the next. A pass ends early when nothing
    // is pending, so a quiet queue costs almost nothing, and the limits add up to about 100 ms. It
    // does not wait for timers that are not yet due.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

void installStorageConfig(const MorvaneJson &storage)
{
    auto config = std::make_shared<MorvaneConfig>();
    config->storage = MorvaneStorageConfig::fromJson(storage);
    Morvane::installConfig(config);
}

namespace {

struct Connection
{
    sqlite3 *db = nullptr;
    explicit Connection(const QString &path)
    {
        // Without SQLITE_OPEN_CREATE a missing file throws here instead of turning into a new,
        // empty database.
        if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
            SQLITE_OK)
            throw std::runtime_error("cannot open " + path.toStdString());
        // Waits up to two seconds for a lock held by the code under test before reporting the
        // database as busy.
        sqlite3_busy_timeout(db, 2000);
    }
    ~Connection() { sqlite3_close_v2(db); }
};

} // namespace

std::vector<QStringList> queryFile(const QString &path, const QString &sql)
{
    Connection connection(path);
    sqlite3_stmt *statement = nullptr;
    // Compiles only the first statement of `sql`; use `execFile` for several.
    if (sqlite3_prepare_v2(connection.db, sql.toUtf8().constData(), -1, &statement, nullptr) !=
        SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(connection.db));
    std::vector<QStringList> rows;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        QStringList row;
        for (int c = 0; c < sqlite3_column_count(statement); ++c) {
            const auto *text = sqlite3_column_text(statement, c);
            // SQLite returns a null pointer for NULL and converts numbers, so an integer 5 arrives
            // as "5". The copy is needed because the pointer does not outlive the next step. A
            // stored text 'NULL' looks the same as a real null.
            row.append(text ? QString::fromUtf8(reinterpret_cast<const char *>(text))
                            : QStringLiteral("NULL"));
        }
        rows.push_back(row);
    }
    sqlite3_finalize(statement);
    return rows;
}

void execFile(const QString &path, const QString &sql)
{
    sqlite3 *db = nullptr;
    // Creates a missing file, so a test can prepare a database before the storage code opens it;
    // the folder must already exist.
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open " + path.toStdString());
    sqlite3_busy_timeout(db, 2000);
    char *message = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message);
    // Copied first, because the message must be freed and the connection closed before the throw.
    const std::string error = message ? message : "";
    sqlite3_free(message);
    sqlite3_close_v2(db);
    if (rc != SQLITE_OK)
        throw std::runtime_error(error);
}

namespace {

// Qt's handler is a bare function pointer with no room for an object, so the capture lives in
// globals. Keep one StorageLogCapture alive at a time: a second would save `captureMessage` as its
// own predecessor. The mutex guards the list against logging from other threads.
QMutex g_logMutex;
QStringList g_messages;
QtMessageHandler g_previous = nullptr;

void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (context.category && QByteArray(context.category) == "morvane.storage") {
        // The lock ends with this block, so the previous handler runs without it.
        QMutexLocker lock(&g_logMutex);
        g_messages.append(message);
    }
    if (g_previous)
        g_previous(type, context, message);
}

} // namespace

StorageLogCapture::StorageLogCapture()
{
    QMutexLocker lock(&g_logMutex);
    g_messages.clear();
    g_previous = qInstallMessageHandler(captureMessage);
}

StorageLogCapture::~StorageLogCapture()
{
    // Handlers must be restored in reverse order of installation. The captured list stays until
    // the next capture clears it.
    qInstallMessageHandler(g_previous);
}

QStringList StorageLogCapture::messages() const
{
    QMutexLocker lock(&g_logMutex);
    return g_messages;
}

bool StorageLogCapture::contains(const QString &text) const
{
    // Searches a snapshot, so the mutex is not held during the scan.
    const QStringList all = messages();
    for (const QString &message : all) {
        if (message.contains(text))
            return true;
    }
    return false;
}

void useTestApplicationIdentity()
{
    // Must come first, since the next line reads the asset path from the identity set here. The
    // `vtest::` prefix keeps this from calling itself.
    vtest::useTestApplicationIdentity();
    MorvaneConfig::setAssetPath(vengine::applicationIdentity().configAssetPath);
}

namespace {

// Every test program built on this support runs with the application named, from its start:
// several tests load the shipped configuration or reach the databases folder without a
// private data home.
[[maybe_unused]] const bool applicationNamed = [] {
    useTestApplicationIdentity();
    return true;
}();

} // namespace

void PrivateDataHome::enter()
{
    useTestApplicationIdentity();
    _dir = std::make_unique<QTemporaryDir>();
    // A failed assertion leaves only this function, before the environment is touched; callers
    // have to check `HasFatalFailure` themselves.
    ASSERT_TRUE(_dir->isValid());
    _saved = qgetenv("XDG_DATA_HOME");
    // Switched before the resets, so anything opened afterwards resolves to the new folder.
    qputenv("XDG_DATA_HOME", _dir->path().toUtf8());
    Morvane::resetForTesting();
    MorvaneStorage::resetForTesting();
    MorvaneData::resetForTesting();
    await(SqliteStorageDriver::shared().resetForTesting());
}

void PrivateDataHome::leave()
{
    qputenv("XDG_DATA_HOME", _saved);
    _dir.reset();
}

QString PrivateDataHome::databaseFile(const QString &name) const
{
    // Only builds the path, creating nothing; `name` needs its extension. The folder is spelled
    // out here and in `databasesDir`, and both must agree with the application identity.
    return path() + QStringLiteral("/vintor_connect/databases/") + name;
}

void resetStores()
{
    await(SqliteStorageDriver::shared().resetForTesting());
    MorvaneStorage::resetForTesting();
    MorvaneData::resetForTesting();
}

void resetFramework()
{
    resetStores();
    Morvane::resetForTesting();
}

// Defined here because the header only forward-declares vengine::Engine, and the unique_ptr member
// needs the complete type.
StorageBackendTest::StorageBackendTest() = default;
StorageBackendTest::~StorageBackendTest() = default;

void StorageBackendTest::SetUp()
{
    _dataHome.enter();
    if (HasFatalFailure())
        return;
    // For DirectBinding `_engine` stays null.
    if (GetParam() == SqliteBackend::HostPlugin) {
        _engine = std::make_unique<vengine::Engine>();
        vplugins::registerSqlitePlugin(
            _engine->plugins()->registrarForPlugin(QStringLiteral("SqlitePlugin")));
    }
}

void StorageBackendTest::TearDown()
{
    // The driver lets go of its handles while the engine that may serve them still exists, and the
    // folder is removed last.
    resetFramework();
    _engine.reset();
    _dataHome.leave();
}

QString StorageBackendTest::databasesDir() const
{
    return _dataHome.path() + QStringLiteral("/vintor_connect/databases");
}

QString StorageBackendTest::databaseFile(const QString &name) const
{
    return _dataHome.databaseFile(name);
}

void StorageBackendTest::restart()
{
    resetStores();
}

} // namespace storage_test
