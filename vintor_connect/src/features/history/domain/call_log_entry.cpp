/*
 * Turns an ended call into a history record and converts that record to and from JSON. fromCall
 * derives the outcome and the id from the engine's call; toJson writes enum values by name, and
 * fromJson matches those names again and throws when a required field is unusable. Both, like the
 * marking of an entry, finish in the one constructor, which also cuts out the call id. Times
 * become QDateTime only for the properties.
 */
#include "features/history/domain/call_log_entry.h"

#include <stdexcept>

#include "vintor_namespace.h"

namespace vintor {

namespace {

// Widens whole milliseconds to microseconds: 1500 ms becomes 1500000.
MorvaneDateTime fromQDateTime(const QDateTime &time)
{
    return MorvaneDateTime(
        MorvaneDateTime::Instant(std::chrono::microseconds(time.toMSecsSinceEpoch() * 1000)));
}

std::string missingText(const char *key)
{
    return std::string("history entry without a text ") + key;
}

std::string mistyped(const char *key)
{
    return std::string("history entry with a mistyped ") + key;
}

// A missing key gives no time, but a value that is not a string, null included, throws.
std::optional<MorvaneDateTime> recordTime(const MorvaneJson &json, const char *key)
{
    const auto it = json.find(key);
    if (it == json.end())
        return std::nullopt;
    if (!it->is_string())
        throw std::invalid_argument(mistyped(key));
    return MorvaneDateTime::parse(QString::fromStdString(it->get<std::string>()));
}

// An empty text stays an empty string; only a missing one becomes null.
MorvaneJson textOrNull(const std::optional<QString> &text)
{
    return text ? MorvaneJson(text->toStdString()) : MorvaneJson(nullptr);
}

// Floor goes to the earlier millisecond before 1970 too: -1500 microseconds give -2 ms, where a
// truncating cast would give -1.
QDateTime toQDateTime(const MorvaneDateTime &time)
{
    const auto ms = std::chrono::floor<std::chrono::milliseconds>(time.instant());
    return QDateTime::fromMSecsSinceEpoch(ms.time_since_epoch().count());
}

} // namespace

// These names are also the stored form: fromJson compares against them, so changing one makes
// records already written with it throw on load. A new outcome must also join the list that
// fromJson loops over.
QString memberName(CallOutcome outcome)
{
    switch (outcome) {
    case CallOutcome::answered:
        return QStringLiteral("answered");
    case CallOutcome::missed:
        return QStringLiteral("missed");
    case CallOutcome::rejected:
        return QStringLiteral("rejected");
    case CallOutcome::failed:
        return QStringLiteral("failed");
    }
    return {};
}

QString memberName(AutoHandled kind)
{
    switch (kind) {
    case AutoHandled::answeringMachine:
        return QStringLiteral("answeringMachine");
    case AutoHandled::doNotDisturb:
        return QStringLiteral("doNotDisturb");
    case AutoHandled::autoHangup:
        return QStringLiteral("autoHangup");
    }
    return {};
}

// The base takes its copy of the id before the fields are moved into _f, so the body must read _f
// and not the emptied parameter.
CallLogEntry::CallLogEntry(Fields fields, std::optional<MorvaneDateTime> createdAt,
                           std::optional<MorvaneDateTime> updatedAt)
    : MorvaneModel(fields.id, createdAt, updatedAt), _f(std::move(fields))
{
    // Cuts at the last underscore because the engine's id may hold some itself: "a_b_1500" gives
    // "a_b". An id without one is kept whole.
    const qsizetype cut = _f.id.lastIndexOf(QLatin1Char('_'));
    _callId = cut < 0 ? _f.id : _f.id.left(cut);
}

CallLogEntry CallLogEntry::fromCall(const SipCall &call)
{
    Fields f;
    // The order decides: a call that ever connected counts as answered, even if it failed later.
    // An unconnected incoming call that did not fail is rejected when its end reason starts with
    // SIP's decline code 603, and otherwise missed, as with "486 Busy Here" or no reason. Every
    // other unconnected call, so each outgoing one, is failed.
    if (call.connectedAt())
        f.outcome = CallOutcome::answered;
    else if (call.state() != CallState::failed && call.direction() == CallDirection::incoming)
        f.outcome = call.endReason() && call.endReason()->startsWith(QStringLiteral("603"))
                        ? CallOutcome::rejected
                        : CallOutcome::missed;
    else
        f.outcome = CallOutcome::failed;
    const qint64 startMs = call.startedAt().toMSecsSinceEpoch();
    // Depends only on the call's id and start, so converting the same call again gives the same
    // entry id.
    f.id = call.id() + QLatin1Char('_') + QString::number(startMs);
    if (!call.accountId().isEmpty())
        f.accountId = call.accountId();
    f.direction = call.direction();
    f.remoteUri = call.remoteUri();
    f.remoteUser = call.remoteUser();
    f.remoteDisplayName = call.remoteDisplayName();
    f.startedAt = fromQDateTime(call.startedAt());
    // Part seconds are cut off, so 59.9 s is stored as 59; without a talk time the 0 stays.
    if (const auto talk = call.talkTime())
        f.talkSeconds = int(std::chrono::duration_cast<std::chrono::seconds>(*talk).count());
    f.endReason = call.endReason();
    return CallLogEntry(std::move(f));
}

CallLogEntry CallLogEntry::fromJson(const MorvaneJson &json)
{
    if (!json.is_object())
        throw std::invalid_argument("a history entry is not an object");
    Fields f;
    f.id = morvane_json::requiredText(json, "id", missingText);
    f.remoteUri = morvane_json::requiredText(json, "remoteUri", missingText);
    f.remoteUser = morvane_json::requiredText(json, "remoteUser", missingText);
    const QString direction = morvane_json::requiredText(json, "direction", missingText);
    if (direction == QStringLiteral("incoming"))
        f.direction = CallDirection::incoming;
    else if (direction == QStringLiteral("outgoing"))
        f.direction = CallDirection::outgoing;
    else
        throw std::invalid_argument("history entry with an unknown direction");
    const QString outcome = morvane_json::requiredText(json, "outcome", missingText);
    // Trying each outcome's own name keeps reading in step with what toJson writes.
    bool known = false;
    for (CallOutcome o :
         {CallOutcome::answered, CallOutcome::missed, CallOutcome::rejected, CallOutcome::failed}) {
        if (memberName(o) == outcome) {
            f.outcome = o;
            known = true;
        }
    }
    if (!known)
        throw std::invalid_argument("history entry with an unknown outcome");
    const auto started =
        MorvaneDateTime::parse(morvane_json::requiredText(json, "startedAt", missingText));
    if (!started)
        throw std::invalid_argument("history entry with an unparsable startedAt");
    f.startedAt = *started;
    f.accountId = morvane_json::optionalText(json, "accountId", mistyped);
    f.remoteDisplayName = morvane_json::optionalText(json, "remoteDisplayName", mistyped);
    f.endReason = morvane_json::optionalText(json, "endReason", mistyped);
    // Missing or null leaves 0 seconds, while a fraction such as 12.5 is refused.
    if (const auto it = json.find("talkSeconds"); it != json.end() && !it->is_null()) {
        if (!it->is_number_integer())
            throw std::invalid_argument("history entry with a mistyped talkSeconds");
        f.talkSeconds = it->get<int>();
    }
    // An unknown mark is passed over instead of thrown on, so the call itself still loads.
    if (const auto it = json.find("autoHandled"); it != json.end() && it->is_string()) {
        const QString name = QString::fromStdString(it->get<std::string>());
        for (AutoHandled k :
             {AutoHandled::answeringMachine, AutoHandled::doNotDisturb, AutoHandled::autoHangup}) {
            if (memberName(k) == name)
                f.autoHandled = k;
        }
    }
    // The older flag counts only when no kind was recognised, so it cannot override one.
    if (!f.autoHandled) {
        // Entries written before the marks had kinds.
        if (const auto it = json.find("autoAnswered");
            it != json.end() && it->is_boolean() && it->get<bool>())
            f.autoHandled = AutoHandled::answeringMachine;
    }
    const auto created = recordTime(json, "createdAt");
    const auto updated = recordTime(json, "updatedAt");
    return CallLogEntry(std::move(f), created, updated);
}

MorvaneJson CallLogEntry::toJson() const
{
    MorvaneJson json = MorvaneJson::object();
    json["id"] = _f.id.toStdString();
    json["accountId"] = textOrNull(_f.accountId);
    json["direction"] = memberName(_f.direction).toStdString();
    json["outcome"] = memberName(_f.outcome).toStdString();
    json["remoteUri"] = _f.remoteUri.toStdString();
    json["remoteUser"] = _f.remoteUser.toStdString();
    json["remoteDisplayName"] = textOrNull(_f.remoteDisplayName);
    json["startedAt"] = _f.startedAt.toLocal().toIso8601String().toStdString();
    json["talkSeconds"] = _f.talkSeconds;
    json["endReason"] = textOrNull(_f.endReason);
    // Without a mark the key is left out, unlike the optional texts, which are written as null.
    if (_f.autoHandled)
        json["autoHandled"] = memberName(*_f.autoHandled).toStdString();
    json["createdAt"] = createdAt().toLocal().toIso8601String().toStdString();
    json["updatedAt"] = updatedAt().toLocal().toIso8601String().toStdString();
    return json;
}

// Works on a copy of the fields and replaces any earlier mark. Equality includes updatedAt, so
// setting the same kind again can still give an entry that compares unequal.
CallLogEntry CallLogEntry::markAutoHandled(AutoHandled kind) const
{
    Fields f = _f;
    f.autoHandled = kind;
    return CallLogEntry(std::move(f), createdAt(), MorvaneDateTime::now());
}

StoragePolicy CallLogEntry::fixedPolicy()
{
    return StoragePolicy::localSqlite(collection(), 30, QStringLiteral("vintor_app.db"));
}

QString CallLogEntry::_directionName() const
{
    return memberName(_f.direction);
}

QDateTime CallLogEntry::_startedAtTime() const
{
    return toQDateTime(_f.startedAt);
}

QString CallLogEntry::_autoHandledName() const
{
    return _f.autoHandled ? memberName(*_f.autoHandled) : QString();
}

// Keeps whole milliseconds only, so creation times closer than that can look equal here.
QDateTime CallLogEntry::_createdAtTime() const
{
    return toQDateTime(createdAt());
}

} // namespace vintor
