#pragma once

#include "config_json.h"

#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace morvane {

/// Carried and written back; changes nothing on this platform.
enum class MorvaneNotificationImportance { low, defaultImportance, high, max };

QString memberName(MorvaneNotificationImportance value);

/// A notification channel declared by the configuration; equal and hashed by `id` alone.
struct MorvaneNotificationChannel
{
    QString id = QStringLiteral("general");
    QString title = QStringLiteral("General");
    std::optional<QString> description;
    bool defaultEnabled = true;
    MorvaneNotificationImportance importance = MorvaneNotificationImportance::defaultImportance;
    bool playSound = true;
    bool enableVibration = true;

    static MorvaneNotificationChannel fromJson(const MorvaneJson &json);
    [[nodiscard]] MorvaneJson toJson() const;
    /// "MorvaneNotificationChannel(id: <id>, title: <title>)".
    [[nodiscard]] QString toString() const;

    friend bool operator==(const MorvaneNotificationChannel &a, const MorvaneNotificationChannel &b)
    {
        return a.id == b.id;
    }
};

size_t qHash(const MorvaneNotificationChannel &channel, size_t seed = 0) noexcept;

/// Section `systemNotifications` (or `system_notifications`).
struct MorvaneSystemNotificationsConfig
{
    bool enabled = true;
    std::vector<MorvaneNotificationChannel> channels;
    std::optional<QString> appUserModelId;
    std::optional<QString> guid;

    static MorvaneSystemNotificationsConfig
    fromJson(const MorvaneJson &json, const MorvaneSystemNotificationsConfig &fallback);
    [[nodiscard]] MorvaneJson toJson() const;

    /// Compares every field of every channel, not only the ids.
    friend bool operator==(const MorvaneSystemNotificationsConfig &a,
                           const MorvaneSystemNotificationsConfig &b);
};

} // namespace morvane
