/*
 * Converts one recorded message to and from JSON and gives its time of arrival as a Qt value.
 * Reading rejects a message that lacks an identifying field, its time or its path, and fills in
 * the rest with defaults. The list around it is handled by VoiceMessagesNotifier.
 */
#include "features/autoanswer/domain/voice_message.h"

#include <stdexcept>

#include "vintor_namespace.h"

namespace vintor {

namespace {
std::string missingText(const char *key)
{
    return std::string("voice message without a text ") + key;
}
} // namespace

VoiceMessage VoiceMessage::fromJson(const MorvaneJson &json)
{
    if (!json.is_object())
        throw std::invalid_argument("a voice message is not an object");
    VoiceMessage message;
    message.id = morvane_json::requiredText(json, "id", missingText);
    message.accountId = morvane_json::requiredText(json, "accountId", missingText);
    message.remoteUser = morvane_json::requiredText(json, "remoteUser", missingText);
    const auto received =
        MorvaneDateTime::parse(morvane_json::requiredText(json, "receivedAt", missingText));
    // The text can be present and still not be a date, so this case needs its own error.
    if (!received)
        throw std::invalid_argument("voice message with an unparsable receivedAt");
    message.receivedAt = *received;
    message.path = morvane_json::requiredText(json, "path", missingText);
    // From here on a missing or mistyped field keeps its default: no display name, zero duration,
    // not heard.
    if (const auto it = json.find("remoteDisplayName"); it != json.end() && it->is_string())
        message.remoteDisplayName = QString::fromStdString(it->get<std::string>());
    if (const auto it = json.find("durationMs"); it != json.end() && it->is_number_integer())
        message.duration = std::chrono::milliseconds(it->get<qint64>());
    if (const auto it = json.find("heard"); it != json.end() && it->is_boolean())
        message.heard = it->get<bool>();
    return message;
}

MorvaneJson VoiceMessage::toJson() const
{
    MorvaneJson json = MorvaneJson::object();
    json["id"] = id.toStdString();
    json["accountId"] = accountId.toStdString();
    json["remoteUser"] = remoteUser.toStdString();
    // Left out when there is none, so reading it back gives none and not an empty name.
    if (remoteDisplayName)
        json["remoteDisplayName"] = remoteDisplayName->toStdString();
    json["receivedAt"] = receivedAt.toIso8601String().toStdString();
    json["durationMs"] = qint64(duration.count());
    json["path"] = path.toStdString();
    json["heard"] = heard;
    return json;
}

QDateTime VoiceMessage::_receivedAtTime() const
{
    // floor goes to the earlier millisecond even before 1970: -1.9 ms becomes -2, where a plain
    // cast would give -1. The resulting QDateTime is in local time.
    const auto ms = std::chrono::floor<std::chrono::milliseconds>(receivedAt.instant());
    return QDateTime::fromMSecsSinceEpoch(ms.time_since_epoch().count());
}

} // namespace vintor
