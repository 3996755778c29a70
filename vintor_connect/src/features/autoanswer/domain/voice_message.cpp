#include "features/autoanswer/domain/voice_message.h"

#include <stdexcept>

#include "vintor_namespace.h"

namespace vintor {

namespace {
QString requiredText(const MorvaneJson &json, const char *key)
{
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string())
        throw std::invalid_argument(std::string("voice message without a text ") + key);
    return QString::fromStdString(it->get<std::string>());
}
} // namespace

VoiceMessage VoiceMessage::fromJson(const MorvaneJson &json)
{
    if (!json.is_object())
        throw std::invalid_argument("a voice message is not an object");
    VoiceMessage message;
    message.id = requiredText(json, "id");
    message.accountId = requiredText(json, "accountId");
    message.remoteUser = requiredText(json, "remoteUser");
    const auto received = MorvaneDateTime::parse(requiredText(json, "receivedAt"));
    if (!received)
        throw std::invalid_argument("voice message with an unparsable receivedAt");
    message.receivedAt = *received;
    message.path = requiredText(json, "path");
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
    const auto ms = std::chrono::floor<std::chrono::milliseconds>(receivedAt.instant());
    return QDateTime::fromMSecsSinceEpoch(ms.time_since_epoch().count());
}

} // namespace vintor
