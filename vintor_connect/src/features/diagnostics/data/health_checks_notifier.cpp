/*
 * Asks a set of injected source functions for their inputs, one after another, builds the health
 * checks from them and publishes the outcome as one State. The first watcher and, while watched,
 * each input change lead to refresh(), which marks the state as computing and starts a detached
 * coroutine. A generation counter lets only the newest refresh publish, while current() runs the
 * same computation without touching the shared state.
 */
#include "features/diagnostics/data/health_checks_notifier.h"

#include "core/detach.h"

#include <QPointer>

#include "vintor_namespace.h"

namespace vintor {

HealthChecksNotifier::HealthChecksNotifier(DiagnosticsSources sources, QObject *parent)
    : QObject(parent), _sources(std::move(sources))
{
    if (_sources.watch)
        _sources.watch(this, [this] {
            // A change that comes while nobody watches is dropped; the next first watcher computes
            // afresh anyway.
            if (isWatched())
                refresh();
        });
}

void HealthChecksNotifier::watch()
{
    if (++_watchers == 1)
        refresh();
}

void HealthChecksNotifier::unwatch()
{
    // Clamped so that a surplus call cannot push the count to -1, from where the next watch()
    // would reach 0 and skip its refresh.
    _watchers = std::max(0, _watchers - 1);
}

QCoro::Task<QList<HealthCheck>> HealthChecksNotifier::compute(DiagnosticsSources sources)
{
    // The sources are taken by value, so they live in the coroutine's frame across each wait, even
    // if the notifier is gone. A source that is not set leaves a default.
    HealthInputs inputs;
    if (sources.osNotificationStatus) {
        try {
            auto asking = sources.osNotificationStatus();
            inputs.osStatus = co_await asking;
        } catch (...) {
            inputs.osStatus = std::nullopt;
        }
    }
    if (sources.audioDevices) {
        try {
            auto listing = sources.audioDevices();
            inputs.devices = co_await listing;
        } catch (...) {
            inputs.devices = std::nullopt;
        }
    }
    // Read after the device scan, which is what brings the engine's core up on a first use.
    inputs.engine = sources.engine ? sources.engine() : SipEngineHealth{};
    inputs.lines = sources.lines ? sources.lines() : QList<HealthLine>{};
    inputs.registrations =
        sources.registrations ? sources.registrations() : QMap<QString, RegistrationState>{};
    if (sources.passwordProblem) {
        try {
            auto asking = sources.passwordProblem();
            inputs.passwordProblem = co_await asking;
        } catch (...) {
            inputs.passwordProblem = std::nullopt;
        }
    }
    if (sources.otherPasswordStore) {
        try {
            auto comparing = sources.otherPasswordStore();
            inputs.otherPasswordStore = co_await comparing;
        } catch (...) {
            inputs.otherPasswordStore = {};
        }
    }
    for (const HealthLine &line : std::as_const(inputs.lines)) {
        if (!isPendingLine(line, inputs.registrations))
            continue;
        std::optional<QString> password;
        if (sources.readPassword) {
            try {
                auto reading = sources.readPassword(line.account.id());
                password = co_await reading;
            } catch (...) {
                password = std::nullopt;
            }
        }
        // An unset reader, a failed read, no password and an empty one all count as a line without
        // password.
        if (!password || password->isEmpty())
            inputs.withoutPassword.insert(line.account.id());
    }
    // With no source, notifications count as on and passwords as not plain.
    inputs.notificationsOn = !sources.notificationsOn || sources.notificationsOn();
    inputs.plainPasswords = sources.plainPasswords && sources.plainPasswords();
    co_return buildHealthChecks(inputs);
}

void HealthChecksNotifier::refresh()
{
    const quint64 generation = ++_generation;
    State computing = _state;
    computing.computing = true;
    _setState(std::move(computing));
    // Everything is passed as a parameter: those are kept in the coroutine's frame, while captures
    // would die with this lambda when refresh() returns. With two refreshes numbered 1 and 2, the
    // result of 1 is dropped because _generation is already 2.
    auto run = [](QPointer<HealthChecksNotifier> self, DiagnosticsSources sources,
                  quint64 generation) -> QCoro::Task<void> {
        State next;
        try {
            auto computing = compute(std::move(sources));
            next.checks = co_await computing;
        } catch (const std::exception &error) {
            next.error = QString::fromUtf8(error.what());
        } catch (...) {
            next.error = QStringLiteral("error desconocido");
        }
        // Only the newest computation's result is shown.
        if (self && self->_generation == generation)
            self->_setState(std::move(next));
    };
    detach(run(this, _sources, generation), QStringLiteral("Revisión del estado"));
}

QCoro::Task<std::optional<QList<HealthCheck>>> HealthChecksNotifier::current()
{
    try {
        auto computing = compute(_sources);
        QList<HealthCheck> checks = co_await computing;
        co_return checks;
    } catch (...) {
        co_return std::nullopt;
    }
}

void HealthChecksNotifier::_setState(State next)
{
    // A refresh during a running computation sets an equal state, so it emits nothing.
    if (next == _state)
        return;
    _state = std::move(next);
    Q_EMIT stateChanged();
}

} // namespace vintor
