/*
 * Turns a stored JSON object into a user and back, and gives users value equality with a matching
 * hash. Reading goes through small helpers that treat a missing key and an explicit null alike and
 * throw `MorvaneUserParseError` when a text or date field holds another type;
 * `LocalGuestAuthDriver::init` catches that and restores no one. Both directions take provider
 * names from `memberName`, and equality and hash both see metadata through the same canonical
 * text, so equal users hash alike.
 */
#include "morvane_user.h"

#include <QHash>

#include <array>
#include <string>

namespace morvane {

namespace {

// `authProviderFromString` searches only this list, so a new enum member has to be added here as
// well as in `memberName`; otherwise its stored name reads back as guest.
constexpr std::array<MorvaneAuthProvider, 6> providers = {
    MorvaneAuthProvider::guest, MorvaneAuthProvider::email,    MorvaneAuthProvider::google,
    MorvaneAuthProvider::apple, MorvaneAuthProvider::supabase, MorvaneAuthProvider::custom};

[[noreturn]] void fail(const char *key, const char *expected)
{
    throw MorvaneUserParseError(std::string("stored user: \"") + key + "\" must be " + expected);
}

/// The value of `key`, or nullptr when it is missing or null.
const MorvaneJson *present(const MorvaneJson &json, const char *key)
{
    const auto it = json.find(key);
    return it == json.end() || it->is_null() ? nullptr : &*it;
}

// An empty text counts as a value; only a missing key or null gives nothing.
std::optional<QString> optionalText(const MorvaneJson &json, const char *key)
{
    const MorvaneJson *value = present(json, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        fail(key, "text");
    return QString::fromStdString(value->get<std::string>());
}

/// Nothing when missing; a text that is no date-time gives `unreadable`.
std::optional<MorvaneDateTime> dateTime(const MorvaneJson &json, const char *key,
                                        std::optional<MorvaneDateTime> unreadable)
{
    const MorvaneJson *value = present(json, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        fail(key, "an ISO 8601 text");
    const auto parsed = MorvaneDateTime::parse(QString::fromStdString(value->get<std::string>()));
    // The caller chooses what a malformed date becomes: `createdAt` passes the time of parsing,
    // `lastSignInAt` passes nothing. So "yesterday" does not reject the user, while the number 5
    // has already thrown above.
    return parsed ? parsed : unreadable;
}

MorvaneJson textOrNull(const std::optional<QString> &text)
{
    return text ? MorvaneJson(text->toStdString()) : MorvaneJson(nullptr);
}

} // namespace

QString memberName(MorvaneAuthProvider provider)
{
    switch (provider) {
    case MorvaneAuthProvider::guest:
        return QStringLiteral("guest");
    case MorvaneAuthProvider::email:
        return QStringLiteral("email");
    case MorvaneAuthProvider::google:
        return QStringLiteral("google");
    case MorvaneAuthProvider::apple:
        return QStringLiteral("apple");
    case MorvaneAuthProvider::supabase:
        return QStringLiteral("supabase");
    case MorvaneAuthProvider::custom:
        return QStringLiteral("custom");
    }
    // Reached only by a value outside the enum, which gets an empty name.
    return {};
}

QString toString(MorvaneAuthProvider provider)
{
    return QStringLiteral("MorvaneAuthProvider.") + memberName(provider);
}

MorvaneAuthProvider authProviderFromString(const std::optional<QString> &text)
{
    if (!text)
        return MorvaneAuthProvider::guest;
    // " Google " becomes "google" and matches. This works because the names from `memberName` are
    // entirely lower case.
    const QString name = text->toLower().trimmed();
    for (const MorvaneAuthProvider provider : providers) {
        if (memberName(provider) == name)
            return provider;
    }
    return MorvaneAuthProvider::guest;
}

MorvaneUser MorvaneUser::fromJson(const MorvaneJson &json)
{
    if (!json.is_object())
        throw MorvaneUserParseError("stored user: not an object");
    MorvaneUser user;
    const std::optional<QString> id = optionalText(json, "id");
    // Only a missing or null id is refused here; an empty text passes.
    if (!id)
        fail("id", "text");
    user.id = *id;
    user.email = optionalText(json, "email");
    user.displayName = optionalText(json, "displayName").value_or(QStringLiteral("Usuario"));
    user.photoUrl = optionalText(json, "photoUrl");
    user.provider = authProviderFromString(optionalText(json, "provider"));
    if (const MorvaneJson *anonymous = present(json, "isAnonymous")) {
        if (!anonymous->is_boolean())
            fail("isAnonymous", "a truth value");
        user.isAnonymous = anonymous->get<bool>();
    }
    // Metadata of another type is skipped without an error, unlike a wrongly typed `isAnonymous`,
    // and the member's default empty object stays.
    if (const MorvaneJson *metadata = present(json, "metadata"); metadata && metadata->is_object())
        user.metadata = *metadata;
    // The time of parsing stands in for a missing or unreadable creation time.
    const MorvaneDateTime now = MorvaneDateTime::now();
    // Reading the same JSON twice without a creation time can give two users that compare unequal,
    // as each read takes its own `now`.
    user.createdAt = dateTime(json, "createdAt", now).value_or(now);
    user.lastSignInAt = dateTime(json, "lastSignInAt", std::nullopt);
    return user;
}

MorvaneJson MorvaneUser::toJson() const
{
    MorvaneJson json = MorvaneJson::object();
    json["id"] = id.toStdString();
    json["email"] = textOrNull(email);
    json["displayName"] = displayName.toStdString();
    json["photoUrl"] = textOrNull(photoUrl);
    json["provider"] = memberName(provider).toStdString();
    json["isAnonymous"] = isAnonymous;
    // The field is public and may hold something other than an object; writing {} instead keeps
    // the stored form to what `fromJson` accepts.
    json["metadata"] = metadata.is_object() ? metadata : MorvaneJson::object();
    json["createdAt"] = createdAt.toIso8601String().toStdString();
    json["lastSignInAt"] = lastSignInAt ? MorvaneJson(lastSignInAt->toIso8601String().toStdString())
                                        : MorvaneJson(nullptr);
    return json;
}

namespace {

/// The metadata with its keys in a fixed order, for equality and hashing.
std::string canonicalMetadata(const MorvaneJson &metadata)
{
    // `nlohmann::json` sorts object keys, so {"b":1,"a":2} and {"a":2,"b":1} both end as
    // {"a":2,"b":1}. Arrays keep their order, and 1 and 1.0 stay different texts.
    return nlohmann::json::parse(metadata.dump()).dump();
}

} // namespace

bool operator==(const MorvaneUser &a, const MorvaneUser &b)
{
    // Metadata stands after the plain fields, so it is serialised only when those already agree.
    return a.id == b.id && a.email == b.email && a.displayName == b.displayName &&
           a.photoUrl == b.photoUrl && a.provider == b.provider && a.isAnonymous == b.isAnonymous &&
           canonicalMetadata(a.metadata) == canonicalMetadata(b.metadata) &&
           a.createdAt == b.createdAt && a.lastSignInAt == b.lastSignInAt;
}

size_t qHash(const MorvaneUser &user, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, user.id);
    // An absent and an empty email hash alike though they compare unequal; that costs a collision,
    // not a wrong lookup. The photo URL does the same.
    seed = combine(seed, user.email.value_or(QString()));
    seed = combine(seed, user.displayName);
    seed = combine(seed, user.photoUrl.value_or(QString()));
    seed = combine(seed, int(user.provider));
    seed = combine(seed, user.isAnonymous);
    seed = combine(seed, QString::fromStdString(canonicalMetadata(user.metadata)));
    seed = combine(seed, qint64(user.createdAt.instant().time_since_epoch().count()));
    seed = combine(seed, user.createdAt.isUtc());
    // An absent sign-in adds nothing to the seed. Equal users agree on whether it is present, so
    // they take the same branch.
    if (user.lastSignInAt) {
        seed = combine(seed, qint64(user.lastSignInAt->instant().time_since_epoch().count()));
        seed = combine(seed, user.lastSignInAt->isUtc());
    }
    return seed;
}

} // namespace morvane
