#pragma once

#include <vengine/standard_codec.h>

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

struct sqlite3;

namespace vengine::sqlite {

/// What a statement call answers with.
enum class StatementKind { Execute, Query, Insert, Changes };

struct OpenRequest
{
    QString path;
    bool readOnly = false;
    std::optional<qint64> version;
    QStringList onConfigure;
    /// An open handle of the same path (opened so too) is shared instead of a second one.
    bool singleInstance = false;
};

/// How long a connection waits for another one (of this or another process) holding the file's
/// lock before a statement fails with "database is locked".
inline constexpr int busyTimeoutMs = 5000;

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
    /// Ready once the thread has run its last job and closed the connection.
    std::shared_future<void> ended() const { return _ended; }
    /// True once an open on this worker has failed.
    bool openFailed() const { return _openFailed.load(); }

    // The rest runs on the worker's thread, inside jobs.

    /// Opens the connection (the request is checked already); a failure is kept for
    /// openFailure().
    vengine::MethodOutcome open(const OpenRequest &request);
    /// The outcome of the failed open, for callers that shared it.
    vengine::MethodOutcome openFailure() const { return _openFailure; }
    bool isOpen() const { return _db != nullptr; }
    void close();
    /// Runs the statement(s) of `sql` (checked already) with `arguments` bound to the first.
    vengine::MethodOutcome run(StatementKind kind, const QString &sql,
                               const QVariantList &arguments);

private:
    void loop();

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<Job> _jobs;
    bool _stopping = false;
    std::atomic_bool _finished{false};
    std::promise<void> _endedPromise;
    std::shared_future<void> _ended{_endedPromise.get_future().share()};
    std::atomic_bool _openFailed{false};
    vengine::MethodOutcome _openFailure;
    sqlite3 *_db = nullptr;
    std::thread _thread;
};

} // namespace vengine::sqlite
