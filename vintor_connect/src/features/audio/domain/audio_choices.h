#pragma once

// Pure rules of the audio choices: ringtone values and their labels, device labels, the jitter
// buffer's choices, and the routes the SIP engine gets for the lines.

#include "features/audio/domain/audio_profile.h"
#include "features/settings/settings_types.h"
#include "sip_types.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

#include "vintor_namespace.h"

namespace vintor {

/// The prefix of a ringtone value naming one of the engine's built-in ringtones.
inline const QString builtInRingtonePrefix = QStringLiteral("builtin:");
/// What the program itself plays where nothing is assigned (previews, the ringer test).
inline const QString defaultRingtone = QStringLiteral("builtin:notes_of_the_optimistic.mkv");

/// The engine's built-in ringtone files, in the engine's order, with the labels shown.
struct BuiltInRingtone
{
    QString file;
    QString label;
};
[[nodiscard]] const QList<BuiltInRingtone> &builtInRingtoneTable();

/// The ringtone a line rings with, from the cascade of ringtone values: an empty value is none.
[[nodiscard]] Resolved<std::optional<QString>>
resolveRingtone(const Cascade<QString> &ringtones,
                const std::optional<QString> &centralId = std::nullopt,
                const std::optional<QString> &lineId = std::nullopt);

/// How a ringtone value is shown: a built-in one by its label (its file name when the table
/// lacks it), a file by its name without the import's leading "<digits>-" and without ".wav".
[[nodiscard]] QString ringtoneLabel(const QString &value);

/// A device name without a trailing parenthesised part ("Studio Mic (USB Audio)" is
/// "Studio Mic"); the whole name when that would leave nothing.
[[nodiscard]] QString deviceLabel(const QString &name);

/// The jitter buffer lengths offered, in milliseconds.
inline constexpr std::array<int, 5> jitterBufferChoices{60, 100, 120, 150, 200};
[[nodiscard]] bool isJitterBufferChoice(int milliseconds);

/// A line the audio choices are resolved for.
struct AudioLine
{
    QString id;
    std::optional<QString> centralId;
};

/// The route of every line whose profile names a device or that has a ringtone; lines on the
/// automatic profile without a ringtone get no entry (the engine's defaults apply).
[[nodiscard]] QMap<QString, AudioRoute> audioRoutes(const AudioSettings &settings,
                                                    const Cascade<QString> &ringtones,
                                                    const QList<AudioLine> &lines);

/// A device of a profile that a call needs.
enum class AudioDeviceRole { ringer, microphone, output };

/// The notice for a device of the profile that is not connected, e.g. 'El timbre de "Oficina"
/// (Parlante) no está conectado: suena en el del sistema'.
[[nodiscard]] QString missingDeviceNotice(AudioDeviceRole role, const QString &profileName,
                                          const DeviceChoice &choice);

/// True when some device has the choice's id and can record (microphone) or play.
[[nodiscard]] bool isDevicePresent(const QList<AudioDevice> &devices, const DeviceChoice &choice,
                                   AudioDeviceRole role);

} // namespace vintor
