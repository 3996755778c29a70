/*
 * Owns one SQLite connection and the thread that uses it. Other threads hand over jobs with
 * post(), and loop() runs them one at a time in order, so the code that opens, runs and closes
 * needs no lock around `_db`; `_mutex` guards just the queue and the stopping flag. A job has to
 * call open() before run() can do anything but answer "database_closed". After finish() the queue
 * is drained, the connection closed and the end announced through `_endedPromise`.
 */
#include "vengine/sqlite/database_worker.h"

#include <QDir>
#include <QFileInfo>
#include <QVariantMap>

#include <sqlite3.h>

#include <limits>

namespace vengine::sqlite {

using vengine::MethodOutcome;

namespace {

MethodOutcome badArgs(const QString &message)
{
    return MethodOutcome::error(QStringLiteral("bad_args"), message);
}

// Call this straight after the failing call, as SQLite keeps the error of the latest call on the
// handle. The low byte of the extended code is the primary one: a broken UNIQUE constraint gives
// 2067, and 2067 & 0xff is 19, the general constraint error.
MethodOutcome sqliteError(sqlite3 *db, int code, const QVariant &sql)
{
    QVariantMap details;
    // Without a handle (open failed to allocate one) only the code is known.
    const int extended = db ? sqlite3_extended_errcode(db) : code;
    details.insert(QStringLiteral("resultCode"), qlonglong(extended & 0xff));
    details.insert(QStringLiteral("extendedResultCode"), qlonglong(extended));
    details.insert(QStringLiteral("sql"), sql);
    const char *message = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    return MethodOutcome::error(QStringLiteral("sqlite_error"), QString::fromUtf8(message),
                                details);
}

struct StatementGuard
{
    sqlite3_stmt *stmt = nullptr;
    // Finalizing a null statement does nothing, so each early return may leave the guard empty or
    // filled.
    ~StatementGuard() { sqlite3_finalize(stmt); }
};

/// Binds one channel value; false (with `error` set) for a value SQLite cannot hold.
bool bindValue(sqlite3_stmt *stmt, int index, const QVariant &value, int *rc, QString *error)
{
    // There are two separate results. False means the value was refused and `rc` was not set; true
    // means a bind was tried and `rc` holds SQLite's answer, which the caller still has to check.
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        *rc = sqlite3_bind_null(stmt, index);
        return true;
    case QMetaType::Bool:
        *rc = sqlite3_bind_int64(stmt, index, value.toBool() ? 1 : 0);
        return true;
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        *rc = sqlite3_bind_int64(stmt, index, value.toLongLong());
        return true;
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        // Above the 64-bit signed range the value would come back as another number.
        const qulonglong unsignedValue = value.toULongLong();
        // 9223372036854775807 is still accepted; one more is refused, as its bits would read back
        // as -9223372036854775808.
        if (unsignedValue > qulonglong(std::numeric_limits<qint64>::max())) {
            *error = QStringLiteral("argument %1 is an integer beyond SQLite's range (%2)")
                         .arg(index)
                         .arg(unsignedValue);
            return false;
        }
        *rc = sqlite3_bind_int64(stmt, index, qint64(unsignedValue));
        return true;
    }
    case QMetaType::Float:
    case QMetaType::Double:
        *rc = sqlite3_bind_double(stmt, index, value.toDouble());
        return true;
    case QMetaType::QString: {
        // `text` is gone once this function returns, while the statement is stepped later, so
        // SQLITE_TRANSIENT makes SQLite take its own copy.
        const QByteArray text = value.toString().toUtf8();
        *rc = sqlite3_bind_text64(stmt, index, text.constData(), sqlite3_uint64(text.size()),
                                  SQLITE_TRANSIENT, SQLITE_UTF8);
        return true;
    }
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        // A null data pointer would bind NULL, not an empty blob.
        *rc = bytes.isEmpty() ? sqlite3_bind_zeroblob(stmt, index, 0)
                              : sqlite3_bind_blob64(stmt, index, bytes.constData(),
                                                    sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
        return true;
    }
    default:
        *error = QStringLiteral("argument %1 has a type SQLite cannot store (%2)")
                     .arg(index)
                     .arg(QString::fromLatin1(value.typeName()));
        return false;
    }
}

QVariant columnValue(sqlite3_stmt *stmt, int column)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant::fromValue<qlonglong>(sqlite3_column_int64(stmt, column));
    case SQLITE_FLOAT:
        return QVariant::fromValue(sqlite3_column_double(stmt, column));
    case SQLITE_TEXT: {
        // The text is fetched before its length: this call may convert the value to UTF-8, and the
        // byte count has to be that of the converted form.
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
        return QString::fromUtf8(text, sqlite3_column_bytes(stmt, column));
    }
    case SQLITE_BLOB: {
        const auto *data = static_cast<const char *>(sqlite3_column_blob(stmt, column));
        const int size = sqlite3_column_bytes(stmt, column);
        // SQLite gives a null pointer for an empty blob. QByteArray("") is empty but not null,
        // which keeps it distinct from a NULL column.
        return size > 0 ? QByteArray(data, size) : QByteArray("");
    }
    default:
        return QVariant::fromValue(nullptr);
    }
}

} // namespace

// The thread starts while the object is still being built, and loop() uses the mutex, the queue
// and the condition at once, so those members need to be declared ahead of `_thread`.
DatabaseWorker::DatabaseWorker() : _thread([this] { loop(); }) {}

// Waits for all queued jobs. A job must not destroy its own worker, because a thread cannot join
// itself. The last close() finds nothing to do when loop() has already closed the connection.
DatabaseWorker::~DatabaseWorker()
{
    finish();
    if (_thread.joinable())
        _thread.join();
    close();
}

bool DatabaseWorker::post(Job job)
{
    {
        std::lock_guard lock(_mutex);
        // Checked under the same lock that finish() takes, so a job is either queued before the
        // stop and run, or refused here.
        if (_stopping)
            return false;
        _jobs.push_back(std::move(job));
    }
    _wake.notify_one();
    return true;
}

// Returns at once and may be called again, as the destructor does after the registry's retire().
void DatabaseWorker::finish()
{
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_one();
}

void DatabaseWorker::loop()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return _stopping || !_jobs.empty(); });
            // The wait ends on a stop or on a job, so an empty queue here means a stop. With three
            // jobs queued at finish(), all three run before the loop is left.
            if (_jobs.empty())
                break;
            job = std::move(_jobs.front());
            _jobs.pop_front();
        }
        // Run without the lock, so others can post during a long statement. A job must not throw:
        // an exception leaving the thread function ends the process.
        job(*this);
    }
    // The connection is closed before the promise is set, because the next open of a
    // single-instance path waits on that promise to be sure the old connection is gone.
    close();
    _finished.store(true);
    _endedPromise.set_value();
}

MethodOutcome DatabaseWorker::open(const OpenRequest &request)
{
    int flags =
        request.readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    // A read-only open creates neither folder nor file, so a missing database is an error there.
    if (!request.readOnly)
        QDir().mkpath(QFileInfo(request.path).absolutePath());
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(request.path.toUtf8().constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        _openFailure = sqliteError(db, rc, QVariant::fromValue(nullptr));
        // The path is added to the details because there is no SQL text to tell which open failed.
        QVariantMap details = _openFailure.details.toMap();
        details.insert(QStringLiteral("path"), request.path);
        _openFailure.details = details;
        // SQLite can hand out a handle even when opening fails, and it must still be closed. The
        // message was copied from it above; closing a null handle does nothing.
        sqlite3_close(db);
        // Set after `_openFailure` is filled in: the registry polls this flag from other threads
        // and lets the worker go once it is true.
        _openFailed.store(true);
        return _openFailure;
    }
    _db = db;
    // Another connection to the file (here or in another process) is waited for, not failed.
    sqlite3_busy_timeout(_db, busyTimeoutMs);
    // Readers then no longer block the writer. Left as it is where the file cannot switch
    // (read-only, or no shared memory for the log); the caller's statements may still change it.
    if (!request.readOnly)
        sqlite3_exec(_db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    for (const QString &sql : request.onConfigure)
        sqlite3_exec(_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    // The version is written just when it differs: with 3 stored and 5 asked for, 5 is written;
    // with 5 stored the file is not touched. run() works here because `_db` is already set.
    if (request.version && !request.readOnly) {
        const MethodOutcome current =
            run(StatementKind::Query, QStringLiteral("PRAGMA user_version"), {});
        const QVariantList rows = current.value.toMap().value(QStringLiteral("rows")).toList();
        const qint64 stored = rows.isEmpty() ? 0 : rows.first().toList().value(0).toLongLong();
        if (current.kind == MethodOutcome::Kind::Success && stored != *request.version) {
            // PRAGMA takes no parameters; the value is an integer we format ourselves.
            const MethodOutcome set =
                run(StatementKind::Execute,
                    QStringLiteral("PRAGMA user_version = %1").arg(*request.version), {});
            if (set.kind != MethodOutcome::Kind::Success) {
                // With `_db` null again, jobs already queued behind this open get
                // "database_closed" instead of using a half-prepared database.
                close();
                _openFailure = set;
                _openFailed.store(true);
                return set;
            }
        }
    }
    return MethodOutcome::success();
}

void DatabaseWorker::close()
{
    // Clearing the pointer makes repeated calls harmless, as a close job, loop() and the
    // destructor each call this.
    if (_db) {
        sqlite3_close_v2(_db);
        _db = nullptr;
    }
}

// Compiles and runs the text one statement at a time, `tail` marking where the next begins.
// Execute takes a whole script; the other kinds take exactly one statement. No transaction is
// opened around a script, so when its third statement fails, the first two stay in effect unless
// the script began a transaction itself.
MethodOutcome DatabaseWorker::run(StatementKind kind, const QString &sql,
                                  const QVariantList &arguments)
{
    if (!_db)
        return MethodOutcome::error(QStringLiteral("database_closed"),
                                    QStringLiteral("The database is not open"));
    const QByteArray text = sql.toUtf8();
    const char *tail = text.constData();
    const char *const end = tail + text.size();
    bool first = true;
    bool wrote = false;
    QVariantList columns;
    QVariantList rows;
    while (tail < end) {
        StatementGuard statement;
        const char *next = nullptr;
        int rc = sqlite3_prepare_v2(_db, tail, int(end - tail), &statement.stmt, &next);
        if (rc != SQLITE_OK)
            return sqliteError(_db, rc, sql);
        // Without progress through the text the loop would never end.
        if (!next || next <= tail)
            break;
        tail = next;
        // `first` stays true here, so arguments still go to the first real statement after a
        // leading comment.
        if (!statement.stmt)
            continue; // only white space or a comment
        if (!first && kind != StatementKind::Execute)
            return badArgs(QStringLiteral("Only one statement is allowed"));
        if (kind != StatementKind::Execute) {
            // Refuse a second statement before the first one changes anything.
            StatementGuard rest;
            const char *restTail = tail;
            // Compiles what follows without running it. "SELECT 1; -- done" passes, since a
            // comment yields no statement; "SELECT 1; SELECT 2" is refused, and so is a tail that
            // does not compile.
            while (restTail < end && !rest.stmt) {
                const char *restNext = nullptr;
                if (sqlite3_prepare_v2(_db, restTail, int(end - restTail), &rest.stmt, &restNext) !=
                        SQLITE_OK ||
                    rest.stmt || !restNext || restNext <= restTail)
                    return badArgs(QStringLiteral("Only one statement is allowed"));
                restTail = restNext;
            }
        }
        const QVariantList none;
        // Arguments belong to the first statement; any later one in a script must have no
        // parameters, or the count check below refuses it.
        const QVariantList &bound = first ? arguments : none;
        // This is the highest parameter number, not the count of question marks: "a = ?1 OR b =
        // ?1" takes one argument.
        const int parameters = sqlite3_bind_parameter_count(statement.stmt);
        if (parameters != bound.size())
            return badArgs(QStringLiteral("The statement has %1 parameters but %2 arguments "
                                          "were given")
                               .arg(parameters)
                               .arg(bound.size()));
        // SQLite numbers parameters from 1 and the list from 0, so argument 0 is bound to
        // parameter 1.
        for (int i = 0; i < parameters; ++i) {
            QString error;
            if (!bindValue(statement.stmt, i + 1, bound.at(i), &rc, &error))
                return badArgs(error);
            if (rc != SQLITE_OK)
                return sqliteError(_db, rc, sql);
        }
        const bool collect = kind == StatementKind::Query;
        const int columnCount = sqlite3_column_count(statement.stmt);
        // Names are read before the first step, so a query without rows still reports its columns.
        if (collect) {
            for (int c = 0; c < columnCount; ++c)
                columns.append(QString::fromUtf8(sqlite3_column_name(statement.stmt, c)));
        }
        // Rows are stepped through even when nobody collects them, because a statement has
        // finished its work only at SQLITE_DONE.
        while ((rc = sqlite3_step(statement.stmt)) == SQLITE_ROW) {
            if (!collect)
                continue;
            QVariantList row;
            row.reserve(columnCount);
            for (int c = 0; c < columnCount; ++c)
                row.append(columnValue(statement.stmt, c));
            rows.append(QVariant(row));
        }
        // The error is read before `statement` goes out of scope and is finalized.
        if (rc != SQLITE_DONE)
            return sqliteError(_db, rc, sql);
        wrote = !sqlite3_stmt_readonly(statement.stmt);
        first = false;
    }
    // Empty text, or text of only blanks and comments, ends up here.
    if (first)
        return badArgs(QStringLiteral("The SQL text holds no statement"));
    switch (kind) {
    case StatementKind::Execute:
        return MethodOutcome::success(QVariant::fromValue(nullptr));
    case StatementKind::Query:
        return MethodOutcome::success(
            QVariantMap{{QStringLiteral("columns"), columns}, {QStringLiteral("rows"), rows}});
    // If the last row inserted was 7 and an INSERT OR IGNORE then meets a duplicate, the change
    // count is 0 and the answer is 0, not 7.
    case StatementKind::Insert: {
        // An ignored insert leaves the previous rowid in place; that row is not this one's.
        const qlonglong rowId =
            wrote && sqlite3_changes64(_db) > 0 ? sqlite3_last_insert_rowid(_db) : 0;
        return MethodOutcome::success(QVariant::fromValue(rowId));
    }
    // A SELECT run after an UPDATE of five rows answers 0, not 5.
    case StatementKind::Changes:
        // sqlite3_changes only speaks of the last writing statement, which may be an older one.
        return MethodOutcome::success(
            QVariant::fromValue<qlonglong>(wrote ? sqlite3_changes64(_db) : 0));
    }
    return MethodOutcome::success();
}

} // namespace vengine::sqlite
