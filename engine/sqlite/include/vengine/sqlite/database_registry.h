#pragma once

#include "vengine/sqlite/database_worker.h"

#include <QHash>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace vengine::sqlite {

/// The open databases of one user of SQLite (the host's plug-in, or the App library's direct
/// binding), each under a number of its own, and every check of what the caller hands in.
///
/// Every call answers exactly once through its `Reply`: a refusal at once on the calling
/// thread, anything that touches a database later on that database's worker thread. Calls may
/// come from any thread; those on one database run in the order they were made.
///
/// Refusals ("bad_args"): a path or SQL text holding a NUL character, a relative path, a call
/// of one statement (query, insert, changes) given a second one, a wrong number of arguments, a
/// value SQLite cannot store. "database_closed" for an unknown or closed number; "sqlite_error"
/// with details {resultCode, extendedResultCode, sql} for SQLite's own failures.
class DatabaseRegistry
{
public:
    using Reply = std::function<void(const vengine::MethodOutcome &)>;

    DatabaseRegistry();
    /// Every database finishes its queued statements and is closed.
    ~DatabaseRegistry();
    DatabaseRegistry(const DatabaseRegistry &) = delete;
    DatabaseRegistry &operator=(const DatabaseRegistry &) = delete;

    /// Opens `request.path` and answers the database's number. With singleInstance a path
    /// already open so gives its number; one still closing is opened again only once its queue
    /// has run and it is closed.
    void open(OpenRequest request, Reply reply);
    /// Answers null once the statements queued before have run and the handle is closed.
    /// Later calls on the number answer "database_closed".
    void close(qint64 id, Reply reply);
    /// Answers whether the number is an open database.
    void isOpen(qint64 id, Reply reply);
    void run(qint64 id, StatementKind kind, QString sql, QVariantList arguments, Reply reply);

private:
    struct Database
    {
        std::shared_ptr<DatabaseWorker> worker;
        QString singleInstancePath; ///< Empty unless opened with singleInstance.
    };

    void post(Database *database, qint64 id, const Reply &reply, DatabaseWorker::Job job);
    Database *find(qint64 id);
    void retire(std::shared_ptr<DatabaseWorker> worker, const QString &singleInstancePath);
    void dropFailedOpens();
    std::shared_ptr<DatabaseWorker> forget(qint64 id, QString *singleInstancePath);
    void reapRetired();

    std::mutex _mutex;
    std::map<qint64, Database> _open;
    QHash<QString, qint64> _singleInstance;
    /// Single-instance paths whose connection is closing: a new one waits for it to end.
    QHash<QString, std::shared_future<void>> _closing;
    std::vector<std::shared_ptr<DatabaseWorker>> _retired;
    qint64 _nextId = 1;
};

} // namespace vengine::sqlite
