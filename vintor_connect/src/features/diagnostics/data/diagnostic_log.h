#pragma once

#include "features/diagnostics/domain/diagnostic_entry.h"

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>

#include "vintor_namespace.h"

namespace vintor {

/// The session's diagnostic log: the last `maxEntries` tagged lines, in memory only, each of
/// at most `maxEntryChars` characters and together at most `maxTotalChars`, so that a long run
/// or a flood of long lines keeps a fixed size (and so does the report that prints them).
///
/// `add` and `entries` may be called from any thread. `changed` is always emitted on the
/// log's own (the event loop's) thread, after the adding code has returned, once for a burst
/// of additions.
class DiagnosticLog : public QObject
{
    Q_OBJECT
public:
    static constexpr qsizetype maxEntries = 5000;
    /// A longer message keeps its first whole lines within this many characters (its first
    /// characters when its first line alone is longer), and says how many it left out.
    static constexpr qsizetype maxEntryChars = 8 * 1024;
    /// The oldest entries go while the tags and messages hold more characters than this.
    static constexpr qsizetype maxTotalChars = 2 * 1024 * 1024;
    using Clock = std::function<QDateTime()>;
    /// What is done to a message before it is cut to `maxEntryChars` (the passwords of the
    /// run hidden, so that none is cut into a part that no longer reads as it).
    using Redaction = std::function<QString(const QString &)>;

    /// A log of its own; the process's log is `instance()`. `clock` gives each entry's time
    /// (the local time when empty).
    explicit DiagnosticLog(Clock clock = {}, QObject *parent = nullptr);

    /// The process's log, created on first use on the application's thread; lives until exit.
    static DiagnosticLog *instance();

    /// Appends a line, the message cut to `maxEntryChars`, dropping the oldest beyond
    /// `maxEntries` or `maxTotalChars`.
    void add(const QString &tag, const QString &message);

    /// Sets what a message too long for an entry goes through before it is cut.
    void setRedaction(Redaction redaction);

    /// A copy of the entries at the moment of the call, oldest first.
    [[nodiscard]] QList<DiagnosticEntry> entries() const;
    /// How many entries there are, without copying them.
    [[nodiscard]] qsizetype size() const;

    /// When the log was created (in practice the start of the process).
    [[nodiscard]] QDateTime sessionStart() const { return _sessionStart; }

Q_SIGNALS:
    /// Entries were added since the last emission.
    void changed();

private:
    void deliverChange();

    Clock _clock;
    QDateTime _sessionStart;
    mutable QMutex _mutex;
    Redaction _redaction;
    std::deque<DiagnosticEntry> _entries;
    qsizetype _totalChars = 0;
    bool _changeScheduled = false;
};

/// Appends a tagged line to the process's diagnostic log. Safe from any thread. The code
/// writes through its subsystem's logging category (`log_categories.h`), whose lines the log
/// collects through this.
void logDiagnostic(const QString &tag, const QString &message);

/// A text that came from outside (a caller's user name, a reason a server gave) as a log line
/// takes it: at most `maxChars` characters, a longer one cut with "…", and then as
/// `morvane::displayText` shows it (on one line, no control character, isolated).
[[nodiscard]] QString remoteTextForLog(const QString &text, qsizetype maxChars = 120);

} // namespace vintor
