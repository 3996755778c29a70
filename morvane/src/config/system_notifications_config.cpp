/*
 * Moves the notification settings between JSON and structs. Reading starts from default or
 * fallback values and replaces them with what the JSON holds, building the channels one by one
 * through the channel's own fromJson. Writing does the reverse and leaves out optional values that
 * are unset. Comparing two configurations also goes through the channels' toJson, so a field added
 * to a channel must be written there to count in a comparison.
 */
#include "system_notifications_config.h"

#include <QHashFunctions>

namespace morvane {

using namespace morvane_json;

// fromJson matches an importance against these names and toJson writes them, so after renaming
// one, settings written with the old name read back as defaultImportance.
QString memberName(MorvaneNotificationImportance value)
{
    switch (value) {
    case MorvaneNotificationImportance::low:
        return QStringLiteral("low");
    case MorvaneNotificationImportance::defaultImportance:
        return QStringLiteral("defaultImportance");
    case MorvaneNotificationImportance::high:
        return QStringLiteral("high");
    case MorvaneNotificationImportance::max:
        return QStringLiteral("max");
    }
    return {};
}

MorvaneNotificationChannel MorvaneNotificationChannel::fromJson(const MorvaneJson &json)
{
    MorvaneNotificationChannel out;
    out.id = text(json, {"id"}, out.id);
    out.title = text(json, {"title"}, out.title);
    out.description = optionalText(json, {"description"}, std::nullopt);
    out.defaultEnabled = truth(json, {"defaultEnabled"}, true);
    // A missing, non-string or unknown importance leaves the defaultImportance the struct starts
    // with; "High" matches nothing because the comparison is case-sensitive.
    if (const MorvaneJson *importance = find(json, {"importance"});
        importance && importance->is_string()) {
        const QString name = toQString(importance->get<std::string>());
        for (auto member :
             {MorvaneNotificationImportance::low, MorvaneNotificationImportance::defaultImportance,
              MorvaneNotificationImportance::high, MorvaneNotificationImportance::max}) {
            if (memberName(member) == name)
                out.importance = member;
        }
    }
    out.playSound = truth(json, {"playSound"}, true);
    out.enableVibration = truth(json, {"enableVibration"}, true);
    return out;
}

MorvaneJson MorvaneNotificationChannel::toJson() const
{
    MorvaneJson out = MorvaneJson::object();
    out["id"] = toStd(id);
    out["title"] = toStd(title);
    if (description)
        out["description"] = toStd(*description);
    out["defaultEnabled"] = defaultEnabled;
    out["importance"] = toStd(memberName(importance));
    out["playSound"] = playSound;
    out["enableVibration"] = enableVibration;
    return out;
}

QString MorvaneNotificationChannel::toString() const
{
    return QStringLiteral("MorvaneNotificationChannel(id: ") + id + QStringLiteral(", title: ") +
           title + QLatin1Char(')');
}

// Uses the id alone because channel equality does; equal channels must hash alike.
size_t qHash(const MorvaneNotificationChannel &channel, size_t seed) noexcept
{
    return qHash(channel.id, seed);
}

MorvaneSystemNotificationsConfig
MorvaneSystemNotificationsConfig::fromJson(const MorvaneJson &json,
                                           const MorvaneSystemNotificationsConfig &fallback)
{
    MorvaneSystemNotificationsConfig out;
    out.enabled = truth(json, {"enabled"}, fallback.enabled);
    out.channels = fallback.channels;
    // An array replaces the fallback channels as a whole, so [] leaves none; a missing or
    // non-array value keeps them.
    if (const MorvaneJson *list = find(json, {"channels"}); list && list->is_array()) {
        out.channels.clear();
        for (size_t i = 0; i < list->size(); ++i) {
            const MorvaneJson &item = (*list)[i];
            // Items that are not objects are skipped but still counted: in [5, {...}] the object
            // is labelled channels[1], its place in the JSON, though it becomes the first channel.
            if (item.is_object())
                out.channels.push_back(within("channels[" + std::to_string(i) + "]", [&] {
                    return MorvaneNotificationChannel::fromJson(item);
                }));
        }
    }
    const MorvaneJson *windows = find(json, {"windows"});
    // Anything but an object counts as empty here, so both ids then come from the fallback.
    const MorvaneJson ids = windows && windows->is_object() ? *windows : MorvaneJson::object();
    within("windows", [&] {
        out.appUserModelId = optionalText(ids, {"appUserModelId"}, fallback.appUserModelId);
        out.guid = optionalText(ids, {"guid"}, fallback.guid);
    });
    return out;
}

MorvaneJson MorvaneSystemNotificationsConfig::toJson() const
{
    MorvaneJson out = MorvaneJson::object();
    out["enabled"] = enabled;
    MorvaneJson list = MorvaneJson::array();
    for (const MorvaneNotificationChannel &channel : channels)
        list.push_back(channel.toJson());
    out["channels"] = std::move(list);
    if (appUserModelId || guid) {
        MorvaneJson windows = MorvaneJson::object();
        if (appUserModelId)
            windows["appUserModelId"] = toStd(*appUserModelId);
        if (guid)
            windows["guid"] = toStd(*guid);
        out["windows"] = std::move(windows);
    }
    return out;
}

bool operator==(const MorvaneSystemNotificationsConfig &a,
                const MorvaneSystemNotificationsConfig &b)
{
    if (a.enabled != b.enabled || a.appUserModelId != b.appUserModelId || a.guid != b.guid ||
        a.channels.size() != b.channels.size())
        return false;
    for (size_t i = 0; i < a.channels.size(); ++i) {
        // The channels' own == looks at ids only, so their JSON is compared instead. Position
        // matters: two different channels in swapped order make the configurations unequal.
        if (a.channels[i].toJson() != b.channels[i].toJson())
            return false;
    }
    return true;
}

} // namespace morvane
