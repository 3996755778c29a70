#include "features/diagnostics/domain/diagnostic_log.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutexLocker>
#include <QThread>

#include "vintor_namespace.h"

namespace vintor {

QString DiagnosticEntry::toString() const
{
    const QTime t = _time.time();
    // Built by hand so that no locale setting can change the digits or separators.
    return QStringLiteral("%1:%2:%3.%4 [%5] %6")
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'))
        .arg(t.msec(), 3, 10, QLatin1Char('0'))
        .arg(_tag, _message);
}

DiagnosticLog::DiagnosticLog(Clock clock, QObject *parent)
    : QObject(parent), _clock(clock ? std::move(clock) : Clock(&QDateTime::currentDateTime)),
      _sessionStart(_clock())
{
}

DiagnosticLog *DiagnosticLog::instance()
{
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

void DiagnosticLog::add(const QString &tag, const QString &message)
{
    bool schedule = false;
    {
        const QMutexLocker lock(&_mutex);
        _entries.emplace_back(_clock(), tag, message);
        while (static_cast<qsizetype>(_entries.size()) > maxEntries)
            _entries.pop_front();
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
        _changeScheduled = false;
    }
    // Outside the lock: a listener may log, which schedules the next notification.
    Q_EMIT changed();
}

void logDiagnostic(const QString &tag, const QString &message)
{
    DiagnosticLog::instance()->add(tag, message);
}

} // namespace vintor
