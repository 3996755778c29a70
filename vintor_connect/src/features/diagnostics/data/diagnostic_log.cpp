/*
 * Keeps tagged messages in a bounded in-memory queue that can be filled from one thread and copied
 * out from another. `add` shortens an oversized message, appends it under the mutex, drops the
 * oldest entries until both totals fit, and queues at most one pending `deliverChange`. That call
 * runs on the thread the log lives in and emits `changed`. The mutex guards the entries, their
 * character total, the redaction and the pending flag; neither the redaction nor the signal runs
 * while it is held.
 */
#include "features/diagnostics/data/diagnostic_log.h"

#include "core/display_text.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutexLocker>
#include <QThread>

#include <algorithm>

#include "vintor_namespace.h"

namespace vintor {

DiagnosticLog::DiagnosticLog(Clock clock, QObject *parent)
    : QObject(parent), _clock(clock ? std::move(clock) : Clock(&QDateTime::currentDateTime)),
      _sessionStart(_clock())
{
}

DiagnosticLog *DiagnosticLog::instance()
{
    // The initialiser runs once even when several threads arrive together. The object is never
    // deleted, so lines logged while other statics are destroyed still find it.
    static DiagnosticLog *const log = [] {
        auto *created = new DiagnosticLog();
        // The first line may come from another thread (Qt's message handler); notifications
        // belong to the event loop all the same.
        if (QCoreApplication *app = QCoreApplication::instance();
            app && created->thread() != app->thread()) {
            created->moveToThread(app->thread());
        }
        return created;
    }();
    return log;
}

namespace {

qsizetype sizeOf(const DiagnosticEntry &entry)
{
    return entry.tag().size() + entry.message().size();
}

/// `message` within `maxEntryChars`: its whole lines that fit (a line cut in the middle
/// could end in part of a password), else its first characters, and how many were left out.
QString bounded(const QString &message)
{
    qsizetype keep = DiagnosticLog::maxEntryChars;
    // Searches back from index 8191: a newline at 8000 keeps 8000 characters. One at index 0 would
    // keep nothing, so it counts as none. The callers' check that the message exceeds the limit
    // makes `at(keep - 1)` valid.
    const qsizetype lineEnd = message.lastIndexOf(QLatin1Char('\n'), keep - 1);
    if (lineEnd > 0)
        keep = lineEnd;
    else if (message.at(keep - 1).isHighSurrogate())
        --keep;
    return message.left(keep) + QStringLiteral("\n(… se omitieron los últimos ") +
           QString::number(message.size() - keep) + QStringLiteral(" caracteres)");
}

} // namespace

void DiagnosticLog::setRedaction(Redaction redaction)
{
    const QMutexLocker lock(&_mutex);
    _redaction = std::move(redaction);
}

void DiagnosticLog::add(const QString &tag, const QString &message)
{
    QString text = message;
    if (text.size() > maxEntryChars) {
        // Copied out so that the redaction runs unlocked: the mutex is not recursive, and a
        // redaction that logs would deadlock.
        Redaction redaction;
        {
            const QMutexLocker lock(&_mutex);
            redaction = _redaction;
        }
        if (redaction)
            text = redaction(text);
        if (text.size() > maxEntryChars)
            text = bounded(text);
    }
    bool schedule = false;
    {
        const QMutexLocker lock(&_mutex);
        _entries.emplace_back(_clock(), tag.left(maxEntryChars), std::move(text));
        _totalChars += sizeOf(_entries.back());
        // The newest entry stays whatever its size. With 5001 entries, one goes.
        while (static_cast<qsizetype>(_entries.size()) > maxEntries ||
               (_totalChars > maxTotalChars && _entries.size() > 1)) {
            _totalChars -= sizeOf(_entries.front());
            _entries.pop_front();
        }
        if (!_changeScheduled) {
            _changeScheduled = true;
            schedule = true;
        }
    }
    if (schedule)
        QMetaObject::invokeMethod(this, &DiagnosticLog::deliverChange, Qt::QueuedConnection);
}

QList<DiagnosticEntry> DiagnosticLog::entries() const
{
    const QMutexLocker lock(&_mutex);
    return QList<DiagnosticEntry>(_entries.begin(), _entries.end());
}

qsizetype DiagnosticLog::size() const
{
    const QMutexLocker lock(&_mutex);
    return qsizetype(_entries.size());
}

void DiagnosticLog::deliverChange()
{
    {
        const QMutexLocker lock(&_mutex);
        // Cleared before the signal, so an entry added while listeners run queues another
        // notification.
        _changeScheduled = false;
    }
    // Outside the lock: a listener may log, which schedules the next notification.
    Q_EMIT changed();
}

void logDiagnostic(const QString &tag, const QString &message)
{
    DiagnosticLog::instance()->add(tag, message);
}

QString remoteTextForLog(const QString &text, qsizetype maxChars)
{
    QString line = text;
    if (line.size() > maxChars) {
        // Leaves room for the "…": with 120, a text of 121 characters keeps 119.
        qsizetype keep = std::max<qsizetype>(maxChars - 1, 0);
        if (keep > 0 && line.at(keep - 1).isHighSurrogate())
            --keep;
        line = line.left(keep) + QStringLiteral("…");
    }
    return morvane::displayText(line);
}

} // namespace vintor
