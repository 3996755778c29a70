#pragma once

#include "features/diagnostics/data/diagnostics_sources.h"
#include "features/diagnostics/domain/health_check.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

#include "vintor_namespace.h"

namespace vintor {

/// The health checks, computed while something watches them: recomputed on every change of
/// their inputs then, and on `refresh`. Each computation rescans the sound devices.
class HealthChecksNotifier : public QObject
{
    Q_OBJECT
public:
    struct State
    {
        /// The last result; kept during a new computation.
        std::optional<QList<HealthCheck>> checks;
        /// Why the last computation failed; empty when it did not.
        QString error;
        bool computing = false;

        friend bool operator==(const State &, const State &) = default;
    };

    explicit HealthChecksNotifier(DiagnosticsSources sources, QObject *parent = nullptr);

    [[nodiscard]] const State &state() const { return _state; }

    /// A view starts or stops watching; the first watcher computes the checks.
    void watch();
    void unwatch();
    [[nodiscard]] bool isWatched() const { return _watchers > 0; }

    /// Runs every check again.
    void refresh();

    /// The checks of a fresh computation; none when it failed.
    QCoro::Task<std::optional<QList<HealthCheck>>> current();

    /// One computation, on its own (what `refresh` runs).
    static QCoro::Task<QList<HealthCheck>> compute(DiagnosticsSources sources);

Q_SIGNALS:
    void stateChanged();

private:
    void _setState(State next);

    DiagnosticsSources _sources;
    State _state;
    int _watchers = 0;
    quint64 _generation = 0;
};

} // namespace vintor
