/*
 * Converts audio profiles and their assignments to and from JSON and answers which profile applies
 * where. A lookup first resolves an id through the cascade and then turns it into a profile with
 * byId, which falls back to the automatic profile, so callers always get a usable one. Reading is
 * strict about a profile's id and name but lenient about its devices and about assignments, which
 * are dropped when they do not fit.
 */
#include "features/audio/domain/audio_profile.h"

#include <QDateTime>

#include <stdexcept>
#include <string>

#include "vintor_namespace.h"

namespace vintor {

namespace {

// Gives none for a missing key and for a value of another type, null included. An empty text is
// still a text and is returned.
std::optional<QString> textMember(const MorvaneJson &json, const char *key)
{
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

std::optional<DeviceChoice> deviceMember(const MorvaneJson &json, const char *key)
{
    const auto it = json.find(key);
    return it == json.end() ? std::nullopt : DeviceChoice::fromJson(*it);
}

// An unset device becomes an invalid QVariant, which QML sees as undefined.
QVariant choiceValue(const std::optional<DeviceChoice> &choice)
{
    return choice ? QVariant::fromValue(*choice) : QVariant();
}

} // namespace

MorvaneJson DeviceChoice::toJson() const
{
    return MorvaneJson{{"id", _id.toStdString()}, {"name", _name.toStdString()}};
}

std::optional<DeviceChoice> DeviceChoice::fromJson(const MorvaneJson &json)
{
    if (!json.is_object())
        return std::nullopt;
    const std::optional<QString> id = textMember(json, "id");
    if (!id)
        return std::nullopt;
    return DeviceChoice(*id, textMember(json, "name").value_or(*id));
}

const AudioProfile &AudioProfile::automatic()
{
    static const AudioProfile profile{automaticId, QStringLiteral("Automático"), {}, {}, {}};
    return profile;
}

QString AudioProfile::newId()
{
    static qint64 last = 0;
    // The clock is read in milliseconds and scaled to microseconds, so two calls within one
    // millisecond would get the same number. The second then takes last + 1: after 5000 comes
    // 5001. The same step keeps ids rising within a run when the clock is set back.
    qint64 now = QDateTime::currentDateTimeUtc().toMSecsSinceEpoch() * 1000;
    if (now <= last)
        now = last + 1;
    last = now;
    return QStringLiteral("ap-") + QString::number(now);
}

MorvaneJson AudioProfile::toJson() const
{
    MorvaneJson json = MorvaneJson::object();
    json["id"] = id.toStdString();
    json["name"] = name.toStdString();
    // An unset device is left out rather than written as null; deviceMember reads the missing key
    // back as none.
    if (input)
        json["input"] = input->toJson();
    if (output)
        json["output"] = output->toJson();
    if (ringer)
        json["ringer"] = ringer->toJson();
    return json;
}

AudioProfile AudioProfile::fromJson(const MorvaneJson &json)
{
    if (!json.is_object())
        throw std::invalid_argument("an audio profile is stored as an object");
    const std::optional<QString> id = textMember(json, "id");
    const std::optional<QString> name = textMember(json, "name");
    // AudioSettings::fromJson does not catch this, so one profile without a text id or name makes
    // the whole stored value fail.
    if (!id || !name)
        throw std::invalid_argument("an audio profile needs a text \"id\" and \"name\"");
    return AudioProfile{*id, *name, deviceMember(json, "input"), deviceMember(json, "output"),
                        deviceMember(json, "ringer")};
}

QVariant AudioProfile::_inputValue() const
{
    return choiceValue(input);
}

QVariant AudioProfile::_outputValue() const
{
    return choiceValue(output);
}

QVariant AudioProfile::_ringerValue() const
{
    return choiceValue(ringer);
}

AudioProfile AudioSettings::byId(const QString &id) const
{
    // The first match wins if two profiles share an id.
    for (const AudioProfile &profile : profiles) {
        if (profile.id == id)
            return profile;
    }
    return AudioProfile::automatic();
}

QList<AudioProfile> AudioSettings::all() const
{
    QList<AudioProfile> result{AudioProfile::automatic()};
    result.append(profiles);
    return result;
}

Resolved<AudioProfile> AudioSettings::forLine(const std::optional<QString> &lineId,
                                              const std::optional<QString> &centralId) const
{
    const Resolved<QString> resolved =
        assignment.resolve(centralId, AudioProfile::automaticId, lineId);
    // The level is that of the assignment, even when its id matches no profile: a line assigned to
    // an unknown id gets the automatic profile, still reported at the line's level.
    return {byId(resolved.value), resolved.level};
}

Resolved<AudioProfile> AudioSettings::inherited(CascadeLevel level,
                                                const std::optional<QString> &centralId) const
{
    // Works like forLine, but asks the cascade for what lies above the given level, so that
    // level's own assignment has no say.
    const Resolved<QString> resolved =
        assignment.inherited(level, centralId, AudioProfile::automaticId);
    return {byId(resolved.value), resolved.level};
}

MorvaneJson AudioSettings::toJson() const
{
    MorvaneJson list = MorvaneJson::array();
    for (const AudioProfile &profile : profiles)
        list.push_back(profile.toJson());
    MorvaneJson json = MorvaneJson::object();
    json["profiles"] = std::move(list);
    json["assignment"] =
        assignment.toJson([](const QString &id) { return MorvaneJson(id.toStdString()); });
    return json;
}

AudioSettings AudioSettings::fromJson(const MorvaneJson &json)
{
    if (!json.is_object())
        throw std::invalid_argument("the audio settings are stored as an object");
    AudioSettings settings;
    // Profiles must be read before the assignment, because the check below looks ids up in
    // settings.profiles. In the other order, assignments to user profiles would be dropped.
    const auto profiles = json.find("profiles");
    if (profiles != json.end() && profiles->is_array()) {
        for (const MorvaneJson &element : *profiles) {
            if (element.is_object())
                settings.profiles.append(AudioProfile::fromJson(element));
        }
    }
    const auto assignment = json.find("assignment");
    if (assignment != json.end() && assignment->is_object()) {
        settings.assignment = Cascade<QString>::fromJson(
            *assignment, [&settings](const MorvaneJson &value) -> std::optional<QString> {
                if (!value.is_string())
                    return std::nullopt;
                const QString id = QString::fromStdString(value.get<std::string>());
                // byId never reports failure, so the returned id is compared. For "ap-9" without
                // such a profile it returns the automatic one, whose id "auto" differs, and the
                // assignment is dropped.
                if (id == AudioProfile::automaticId || settings.byId(id).id == id)
                    return id;
                return std::nullopt;
            });
    }
    return settings;
}

} // namespace vintor
