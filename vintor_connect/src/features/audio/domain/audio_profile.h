#pragma once

#include "config/config_json.h"
#include "features/settings/settings_types.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <optional>

#include "vintor_namespace.h"

namespace vintor {

/// One chosen sound device: the engine's id, which selects it, and the name it had when it
/// was chosen, so that an absent device can still be named. Two choices with one id are equal.
class DeviceChoice
{
    Q_GADGET
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
public:
    DeviceChoice() = default;
    DeviceChoice(QString id, QString name) : _id(std::move(id)), _name(std::move(name)) {}

    [[nodiscard]] const QString &id() const { return _id; }
    [[nodiscard]] const QString &name() const { return _name; }

    /// {"id", "name"}.
    [[nodiscard]] MorvaneJson toJson() const;
    /// None unless `json` is an object whose "id" is a text; a missing or null "name" gives
    /// the id as the name.
    [[nodiscard]] static std::optional<DeviceChoice> fromJson(const MorvaneJson &json);

    friend bool operator==(const DeviceChoice &a, const DeviceChoice &b) { return a._id == b._id; }

private:
    QString _id;
    QString _name;
};

/// A named choice of microphone, call output and ringer; a missing device is the system's.
class AudioProfile
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(bool automatic READ isAutomatic CONSTANT)
    Q_PROPERTY(QVariant input READ _inputValue CONSTANT)
    Q_PROPERTY(QVariant output READ _outputValue CONSTANT)
    Q_PROPERTY(QVariant ringer READ _ringerValue CONSTANT)
public:
    /// The id of the built-in profile that uses the system's devices.
    static inline const QString automaticId = QStringLiteral("auto");

    QString id;
    QString name;
    std::optional<DeviceChoice> input;
    std::optional<DeviceChoice> output;
    std::optional<DeviceChoice> ringer;

    /// The built-in profile: id "auto", "Automático", no devices. Never stored.
    [[nodiscard]] static const AudioProfile &automatic();
    [[nodiscard]] bool isAutomatic() const { return id == automaticId; }
    /// "ap-" and the microseconds since the epoch; a later call never repeats an earlier id.
    [[nodiscard]] static QString newId();

    /// "id", "name", then "input", "output" and "ringer" when set.
    [[nodiscard]] MorvaneJson toJson() const;
    /// Throws std::invalid_argument unless "id" and "name" are texts; devices that do not read
    /// are none.
    [[nodiscard]] static AudioProfile fromJson(const MorvaneJson &json);

    friend bool operator==(const AudioProfile &, const AudioProfile &) = default;

private:
    QVariant _inputValue() const;
    QVariant _outputValue() const;
    QVariant _ringerValue() const;
};

/// The user's audio profiles, in the order they were created, and which one applies to each
/// line, central and globally.
struct AudioSettings
{
    QList<AudioProfile> profiles;
    Cascade<QString> assignment;

    /// The profile with that id; the automatic profile for any id no stored profile has.
    [[nodiscard]] AudioProfile byId(const QString &id) const;
    /// The automatic profile first, then the user's.
    [[nodiscard]] QList<AudioProfile> all() const;
    /// The profile a line uses, with the level its assignment came from.
    [[nodiscard]] Resolved<AudioProfile> forLine(const std::optional<QString> &lineId,
                                                 const std::optional<QString> &centralId) const;
    /// What a level gets when it has no profile of its own.
    [[nodiscard]] Resolved<AudioProfile> inherited(CascadeLevel level,
                                                   const std::optional<QString> &centralId) const;

    /// {"profiles": [...], "assignment": {...}}.
    [[nodiscard]] MorvaneJson toJson() const;
    /// Reads the stored form: list elements that are not objects are skipped, one that does not
    /// read fails the whole value (std::invalid_argument); the assignment keeps only ids of the
    /// loaded profiles and "auto". Throws std::invalid_argument for anything but an object.
    [[nodiscard]] static AudioSettings fromJson(const MorvaneJson &json);

    friend bool operator==(const AudioSettings &, const AudioSettings &) = default;
};

} // namespace vintor

Q_DECLARE_METATYPE(vintor::DeviceChoice)
Q_DECLARE_METATYPE(vintor::AudioProfile)
