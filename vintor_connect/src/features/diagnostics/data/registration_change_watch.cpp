/*
 * Reduces a burst of notifications to one queued comparison, and reports a change only when the
 * registrations differ from the last ones seen.
 */
#include "features/diagnostics/data/registration_change_watch.h"

#include "features/diagnostics/data/health_checks_notifier.h"

#include <QPointer>

#include "vintor_namespace.h"

namespace vintor {

RegistrationChangeWatch::RegistrationChangeWatch(Sources sources, QObject *parent)
    : QObject(parent), _sources(std::move(sources)), _last(_sources.registrations())
{
}

std::function<bool()> RegistrationChangeWatch::watchedBy(QObject *context)
{
    return [watcher = QPointer<QObject>(context)] {
        // A context that is destroyed or of another class gives null here and counts as watched.
        const auto *health = qobject_cast<HealthChecksNotifier *>(watcher.data());
        return !health || health->isWatched();
    };
}

void RegistrationChangeWatch::notified()
{
    if (_scheduled || !_sources.touched())
        return;
    if (!_sources.watched()) {
        // With nothing remembered, the next comparison cannot find an equal set and so reports a
        // change.
        _last.reset();
        return;
    }
    _scheduled = true;
    QMetaObject::invokeMethod(this, &RegistrationChangeWatch::_compare, Qt::QueuedConnection);
}

void RegistrationChangeWatch::_compare()
{
    _scheduled = false;
    if (!_sources.watched()) {
        _last.reset();
        return;
    }
    Registrations now = _sources.registrations();
    const bool same = _last && *_last == now;
    // Stored before changed() runs, so whatever that call sets off compares with the new set.
    _last = std::move(now);
    if (same)
        return;
    // Computed again once, listing the devices without rescanning them.
    *_sources.rescanDevices = false;
    _sources.changed();
}

} // namespace vintor
