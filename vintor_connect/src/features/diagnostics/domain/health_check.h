#pragma once

#include "sip_types.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

#include "vintor_namespace.h"

namespace vintor {

/// A check's verdict; also its severity, in this order.
enum class HealthLevel { ok, warning, error };

/// Where a check's button leads.
enum class HealthAction {
    notificationSettings,
    osNotificationSettings,
    useKeychain,
    accounts,
    audio,
    /// Moves the passwords that sit in the other store into the keychain, where the mode says.
    gatherInKeychain,
    /// The same, into the plain file.
    gatherInPlainFile
};

/// The button text of an action.
[[nodiscard]] QString healthActionLabel(HealthAction action);
/// "OK", "WARNING" or "ERROR".
[[nodiscard]] QString healthLevelName(HealthLevel level);

/// One check as the user reads it.
struct HealthCheck
{
    QString title;
    HealthLevel level = HealthLevel::ok;
    /// May hold line feeds.
    QString detail;
    std::optional<QString> fix;
    std::optional<HealthAction> action;

    friend bool operator==(const HealthCheck &, const HealthCheck &) = default;
};

/// The system's notification status as the framework reports it.
enum class OsNotificationStatus { enabled, blocked, silenced, noService, unknown };

/// What the SIP engine is doing now.
struct SipEngineHealth
{
    /// liblinphone's core exists.
    bool created = false;
    /// The thread that drives the core is running.
    bool threadRunning = false;
    /// The engine was shut down.
    bool closed = false;
};

/// The password store not in use, as the store in use compares with it.
struct OtherPasswordStore
{
    /// Passwords that only it holds (read from there).
    int onlyThere = 0;
    /// It still holds passwords the store in use holds too, and removing them failed.
    bool leftover = false;
    /// The plain file's path.
    QString plainFile;
};

/// A configured line as the checks see it.
struct HealthLine
{
    SipAccount account;
    bool autoRegister = true;
};

/// Everything the checks are made of.
struct HealthInputs
{
    SipEngineHealth engine;
    QList<HealthLine> lines;
    QMap<QString, RegistrationState> registrations;
    /// Lines with automatic registration, not registered, whose password is missing.
    QSet<QString> withoutPassword;
    bool plainPasswords = false;
    /// Why the stored passwords cannot be read now ("no hay llavero del sistema en esta
    /// sesión"); none when they can.
    std::optional<QString> passwordProblem;
    OtherPasswordStore otherPasswordStore;
    bool notificationsOn = true;
    std::optional<OsNotificationStatus> osStatus;
    /// None when the devices could not be listed.
    std::optional<QList<AudioDevice>> devices;
};

/// The five checks: those that are not ok first, errors before warnings, then the ok ones,
/// each group in the base order ("Motor SIP", "Líneas", "Contraseñas SIP", "Notificaciones",
/// "Audio").
[[nodiscard]] QList<HealthCheck> buildHealthChecks(const HealthInputs &inputs);

/// "Todo en orden", "1 cosa para revisar" or "N cosas para revisar".
[[nodiscard]] QString healthSummary(const QList<HealthCheck> &checks);

/// The lines whose password must be looked up: automatic registration on, not registered or
/// registering, failed included neither.
[[nodiscard]] bool isPendingLine(const HealthLine &line,
                                 const QMap<QString, RegistrationState> &registrations);

} // namespace vintor
