#pragma once

#include "core/result.h"
#include "features/diagnostics/domain/health_check.h"

#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "vintor_namespace.h"

namespace vintor {

/// What the health checks and the diagnostic report read of the rest of the program
/// (`diagnosticsSources` fills it from a state scope).
struct DiagnosticsSources
{
    /// The configured lines, in the accounts' order.
    std::function<QList<HealthLine>()> lines;
    /// The line's stored password, or none (also on any error).
    std::function<QCoro::Task<std::optional<QString>>(QString lineId)> readPassword;
    /// The lines' registrations by line id.
    std::function<QMap<QString, RegistrationState>()> registrations;
    std::function<bool()> plainPasswords;
    /// Why the stored passwords cannot be read now; none when they can.
    std::function<QCoro::Task<std::optional<QString>>()> passwordProblem{};
    /// The password store not in use, compared with the one in use; what a move left there
    /// that the store in use holds too is removed on the way.
    std::function<QCoro::Task<OtherPasswordStore>()> otherPasswordStore{};
    std::function<SipEngineHealth()> engine;
    /// The sound devices, rescanned; none when they cannot be listed.
    std::function<QCoro::Task<std::optional<QList<AudioDevice>>>()> audioDevices;
    /// The system's notification status; none when it cannot be asked.
    std::function<QCoro::Task<std::optional<OsNotificationStatus>>()> osNotificationStatus;
    std::function<bool()> notificationsOn;
    /// The folder the SIP engine writes its log files into.
    std::function<QString()> engineLogFolder;
    /// Connects `changed` to every change of the lines, their registrations, the password
    /// mode and the engine, for as long as `context` lives.
    std::function<void(QObject *context, std::function<void()> changed)> watch;
};

} // namespace vintor
