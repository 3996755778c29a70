#pragma once

#include "sip_types.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "vintor_namespace.h"

namespace vintor {

/// The lines' registrations as the health checks follow them. Only the registrations count
/// (the calls change far more often), looked at once the events already queued are taken in:
/// a burst of hundreds of registration events is one change, and a set equal to the last one
/// seen is none. The checks such a change brings list the sound devices without rescanning
/// them, which a registration says nothing about.
class RegistrationChangeWatch : public QObject
{
    Q_OBJECT
public:
    using Registrations = QMap<QString, RegistrationState>;

    struct Sources
    {
        /// The lines' registrations by line id, now.
        std::function<Registrations()> registrations;
        /// Whether the notification just received touched some line's registration or calls.
        std::function<bool()> touched;
        /// Whether someone watches the checks now.
        std::function<bool()> watched;
        /// The checks are to be computed again.
        std::function<void()> changed;
        /// Whether the next listing of the sound devices rescans them: set to false before a
        /// change this watch reports; the listing sets it back.
        std::shared_ptr<bool> rescanDevices;
    };

    /// Takes the registrations of now as the last ones seen.
    explicit RegistrationChangeWatch(Sources sources, QObject *parent = nullptr);

    /// Whether the checks of `context` are watched: those of a health-checks holder only while
    /// a view watches them, any other context's always.
    [[nodiscard]] static std::function<bool()> watchedBy(QObject *context);

    /// The registrations' holder changed: looked at once the events already queued are taken
    /// in. A slot for the holder's change signal.
    void notified();

private:
    void _compare();

    Sources _sources;
    /// None while nobody watches the checks: they are computed afresh when someone starts to.
    std::optional<Registrations> _last;
    bool _scheduled = false;
};

} // namespace vintor
