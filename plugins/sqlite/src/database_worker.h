#pragma once

#include <vengine/standard_codec.h>

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

struct sqlite3;

namespace vplugins::sqlite {

/// What a statement call answers with.
enum class StatementKind { Execute, Query, Insert, Changes };

struct OpenRequest
{
    QString path;
    bool readOnly = false;
    std::optional<qint64> version;
    QStringList onConfigure;
};

/// One SQLite connection with the thread that does all of its work. Jobs run on that thread
/// one after another in the order they were posted. Destroying the worker lets the queued jobs
/// finish, closes the connection and joins the thread.
class DatabaseWorker
{
public:
    using Job = std::function<void(DatabaseWorker &)>;

    DatabaseWorker();
    ~DatabaseWorker();
    DatabaseWorker(const DatabaseWorker &) = delete;
    DatabaseWorker &operator=(const DatabaseWorker &) = delete;

    /// Queues a job; false (and the job dropped) once the worker was told to finish.
    [[nodiscard]] bool post(Job job);
    /// No further jobs are taken; the thread ends once the queue is empty.
    void finish();
    /// True once the thread has left its loop (joining it no longer waits).
    bool finished() const { return _finished.load(); }
    /// True once an open on this worker has failed.
    bool openFailed() const { return _openFailed.load(); }

    // The rest runs on the worker's thread, inside jobs.

    /// Opens the connection; a failure is kept for openFailure().
    vengine::MethodOutcome open(const OpenRequest &request);
    /// The outcome of the failed open, for callers that shared it.
    vengine::MethodOutcome openFailure() const { return _openFailure; }
    bool isOpen() const { return _db != nullptr; }
    void close();
    vengine::MethodOutcome run(StatementKind kind, const QString &sql,
                               const QVariantList &arguments);

private:
    void loop();

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<Job> _jobs;
    bool _stopping = false;
    std::atomic_bool _finished{false};
    std::atomic_bool _openFailed{false};
    vengine::MethodOutcome _openFailure;
    sqlite3 *_db = nullptr;
    std::thread _thread;
};

} // namespace vplugins::sqlite
