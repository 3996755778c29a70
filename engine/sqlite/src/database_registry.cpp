/*
 * Gives each open database a number and routes the calls made with that number to the worker
 * thread that owns its connection. A public call takes `_mutex`, looks the number up in `_open`
 * and posts a job; the job answers through `reply` on the worker's thread, in the order the jobs
 * were queued. A database that is closed, or whose open failed, moves from `_open` to `_retired`,
 * where its thread drains its queue and is joined by a later call or the destructor. For
 * single-instance paths, `_singleInstance` leads to the number in use and `_closing` to the end of
 * the connection before it.
 */
#include "vengine/sqlite/database_registry.h"

#include <QDir>

#include <chrono>

namespace vengine::sqlite {

using vengine::MethodOutcome;

namespace {

MethodOutcome badArgs(const QString &message)
{
    return MethodOutcome::error(QStringLiteral("bad_args"), message);
}

MethodOutcome databaseClosed(qint64 id)
{
    return MethodOutcome::error(QStringLiteral("database_closed"),
                                QStringLiteral("Database %1 is not open").arg(id));
}

/// SQLite reads C strings: text after a NUL would be dropped without a word (a path would
/// name another file, a script would lose its tail).
std::optional<MethodOutcome> nulRefusal(const QString &key, const QString &text)
{
    if (!text.contains(QChar(u'\0')))
        return std::nullopt;
    return badArgs(QStringLiteral("\"%1\" must be a string without NUL characters").arg(key));
}

// A zero timeout only polls, so this can be asked while the registry lock is held.
bool isReady(const std::shared_future<void> &future)
{
    return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

} // namespace

DatabaseRegistry::DatabaseRegistry() = default;

DatabaseRegistry::~DatabaseRegistry()
{
    // Workers finish their queues before they close, so no queued write is lost; they are
    // joined outside the lock.
    std::map<qint64, Database> open;
    std::vector<std::shared_ptr<DatabaseWorker>> retired;
    {
        std::lock_guard lock(_mutex);
        open.swap(_open);
        retired.swap(_retired);
    }
    // Dropping a worker runs its destructor, which joins its thread. An open still waiting for a
    // retired worker cannot hang here: that worker was told to finish when it was retired and ends
    // by itself.
    open.clear();
    retired.clear();
}

void DatabaseRegistry::open(OpenRequest request, Reply reply)
{
    if (auto refusal = nulRefusal(QStringLiteral("path"), request.path)) {
        reply(*refusal);
        return;
    }
    if (!QDir::isAbsolutePath(request.path)) {
        reply(badArgs(QStringLiteral("\"path\" must be absolute: %1").arg(request.path)));
        return;
    }
    // Two spellings must give one single-instance key: "/data/x/../a.db" becomes "/data/a.db".
    // Symbolic links are not resolved, so a link and its target remain two keys.
    request.path = QDir::cleanPath(request.path);

    std::unique_lock lock(_mutex);
    // Must come before the single-instance lookup: a failed open still listed there would answer
    // its old failure again instead of letting this call try anew.
    dropFailedOpens();
    reapRetired();
    if (request.singleInstance) {
        if (const auto it = _singleInstance.constFind(request.path);
            it != _singleInstance.constEnd()) {
            if (Database *database = find(it.value())) {
                // Behind the first open on the same queue: answer once it is settled.
                const qint64 id = it.value();
                // The queue runs in order, so the first open has succeeded or failed by the time
                // this job runs. Two opens of one path both get number 1, say, and nothing counts
                // the openers: a single close(1) ends it for both.
                post(database, id, reply, [id, reply](DatabaseWorker &worker) {
                    if (worker.isOpen())
                        reply(MethodOutcome::success(QVariant::fromValue<qlonglong>(id)));
                    else
                        reply(worker.openFailure());
                });
                return;
            }
        }
    }
    std::optional<std::shared_future<void>> previous;
    if (request.singleInstance) {
        // The future is copied out because the job runs later, without the lock, when the entry
        // may already have been reaped.
        if (const auto it = _closing.constFind(request.path); it != _closing.constEnd())
            previous = it.value();
    }
    // Numbers are never reused, so a stale number from a closed database cannot reach a newer one.
    // A failed open uses one up as well.
    const qint64 id = _nextId++;
    Database database{std::make_shared<DatabaseWorker>(),
                      request.singleInstance ? request.path : QString()};
    post(&database, id, reply, [id, request, reply, previous](DatabaseWorker &worker) {
        // One connection per single-instance path: the closing one runs its queue first.
        if (previous)
            previous->wait();
        const MethodOutcome outcome = worker.open(request);
        if (outcome.kind == MethodOutcome::Kind::Success)
            reply(MethodOutcome::success(QVariant::fromValue<qlonglong>(id)));
        else
            reply(outcome);
    });
    if (request.singleInstance)
        _singleInstance.insert(request.path, id);
    _open.emplace(id, std::move(database));
}

void DatabaseRegistry::close(qint64 id, Reply reply)
{
    std::unique_lock lock(_mutex);
    dropFailedOpens();
    reapRetired();
    Database *database = find(id);
    if (!database) {
        lock.unlock();
        reply(databaseClosed(id));
        return;
    }
    // The close job has to be queued before retire(), since finish() makes the worker refuse
    // further jobs. Statements queued earlier still run first, and the caller hears of success
    // after the connection is closed.
    post(database, id, reply, [reply](DatabaseWorker &worker) {
        worker.close();
        reply(MethodOutcome::success(QVariant::fromValue(nullptr)));
    });
    QString path;
    std::shared_ptr<DatabaseWorker> worker = forget(id, &path);
    retire(std::move(worker), path);
}

void DatabaseRegistry::isOpen(qint64 id, Reply reply)
{
    std::unique_lock lock(_mutex);
    dropFailedOpens();
    // An unknown or closed number is a plain false here, not an error as in close() and run(). For
    // a known one the question queues behind a pending open and so reports its result.
    Database *database = find(id);
    if (!database) {
        lock.unlock();
        reply(MethodOutcome::success(false));
        return;
    }
    post(database, id, reply,
         [reply](DatabaseWorker &worker) { reply(MethodOutcome::success(worker.isOpen())); });
}

void DatabaseRegistry::run(qint64 id, StatementKind kind, QString sql, QVariantList arguments,
                           Reply reply)
{
    if (auto refusal = nulRefusal(QStringLiteral("sql"), sql)) {
        reply(*refusal);
        return;
    }
    std::unique_lock lock(_mutex);
    dropFailedOpens();
    Database *database = find(id);
    if (!database) {
        lock.unlock();
        reply(databaseClosed(id));
        return;
    }
    post(database, id, reply,
         [kind, sql = std::move(sql), arguments = std::move(arguments),
          reply](DatabaseWorker &worker) { reply(worker.run(kind, sql, arguments)); });
}

void DatabaseRegistry::post(Database *database, qint64 id, const Reply &reply,
                            DatabaseWorker::Job job)
{
    // Only a worker already let go refuses jobs, and those are never in `_open`; still, never
    // leave a call unanswered.
    if (!database->worker->post(std::move(job)))
        reply(databaseClosed(id));
}

// The caller must hold `_mutex`. The pointer leads into the map and stays good until that entry is
// erased, whatever else is inserted.
DatabaseRegistry::Database *DatabaseRegistry::find(qint64 id)
{
    const auto it = _open.find(id);
    return it == _open.end() ? nullptr : &it->second;
}

void DatabaseRegistry::retire(std::shared_ptr<DatabaseWorker> worker,
                              const QString &singleInstancePath)
{
    // This only asks the thread to end after its queue; nothing is joined here. A newer future may
    // replace an older one for the same path, because the newer worker's open job has already
    // waited for the older.
    worker->finish();
    if (!singleInstancePath.isEmpty())
        _closing.insert(singleInstancePath, worker->ended());
    _retired.push_back(std::move(worker));
}

void DatabaseRegistry::dropFailedOpens()
{
    // Opens that failed give no number to anyone; their workers are let go.
    std::vector<qint64> failed;
    // The numbers are gathered first because forget() erases from `_open`, which would break the
    // iteration.
    for (const auto &[id, database] : _open) {
        if (database.worker->openFailed())
            failed.push_back(id);
    }
    for (const qint64 id : failed) {
        QString path;
        std::shared_ptr<DatabaseWorker> worker = forget(id, &path);
        retire(std::move(worker), path);
    }
}

// The number must be in `_open`; it is not checked here. The path's single-instance entry goes
// with it, so the next open of that path starts a new worker.
std::shared_ptr<DatabaseWorker> DatabaseRegistry::forget(qint64 id, QString *singleInstancePath)
{
    const auto it = _open.find(id);
    std::shared_ptr<DatabaseWorker> worker = std::move(it->second.worker);
    *singleInstancePath = it->second.singleInstancePath;
    if (!singleInstancePath->isEmpty())
        _singleInstance.remove(*singleInstancePath);
    _open.erase(it);
    return worker;
}

void DatabaseRegistry::reapRetired()
{
    // Joins the threads of closed databases once they have ended; joining never waits here.
    std::erase_if(_retired,
                  [](const std::shared_ptr<DatabaseWorker> &worker) { return worker->finished(); });
    // A connection that has ended needs no waiting for, so a later open of its path can start at
    // once.
    for (auto it = _closing.begin(); it != _closing.end();) {
        if (isReady(it.value()))
            it = _closing.erase(it);
        else
            ++it;
    }
}

} // namespace vengine::sqlite
