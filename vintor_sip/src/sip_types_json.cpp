/*
 * Converts a SipAccount to its stored JSON object and back. Reading starts from the defaults of
 * SipAccount::Fields and overwrites them key by key; a refused value throws std::invalid_argument
 * with a Spanish message, so a caller never receives a half-filled account. Writing puts in every
 * key, with null for an absent optional text, which reading takes as absent again.
 */
#include "sip_types_json.h"

#include <cstdint>
#include <stdexcept>

namespace vintor {

namespace {

// A missing key and an explicit null both mean absent, while an empty string comes back as a
// present, empty text. A value of another type throws instead of counting as absent.
std::optional<QString> optionalString(const nlohmann::ordered_json &json, const char *key)
{
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw std::invalid_argument(std::string("SipAccount: \"") + key + "\" no es texto");
    return QString::fromStdString(it->get<std::string>());
}

// Null is refused like a missing key, with the same message. An empty string passes, since only
// presence and type are checked.
QString requiredString(const nlohmann::ordered_json &json, const char *key)
{
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string())
        throw std::invalid_argument(std::string("SipAccount: falta \"") + key + "\"");
    return QString::fromStdString(it->get<std::string>());
}

nlohmann::ordered_json jsonText(const std::optional<QString> &value)
{
    // A default-constructed JSON value is null, the form optionalString reads back as absent.
    return value ? nlohmann::ordered_json(value->toStdString()) : nlohmann::ordered_json();
}

nlohmann::ordered_json jsonList(const QStringList &list)
{
    // Starting from an explicit array writes an empty list as [] and not as null; a null for
    // codecs would bring PCMU and PCMA back on reading.
    auto array = nlohmann::ordered_json::array();
    for (const auto &item : list)
        array.push_back(item.toStdString());
    return array;
}

} // namespace

std::optional<int> sipPortFromJson(const nlohmann::ordered_json &value)
{
    // Positive JSON integers are held unsigned, negative ones signed: each is compared whole,
    // before it is narrowed.
    std::int64_t port = 0;
    // Tested first because is_number_integer is also true for unsigned values. As a 32-bit int
    // 4294972356 would wrap to 5060; compared at full width it is refused.
    if (value.is_number_unsigned()) {
        const auto whole = value.get<std::uint64_t>();
        if (whole > 65535)
            return std::nullopt;
        port = std::int64_t(whole);
    } else if (value.is_number_integer()) {
        port = value.get<std::int64_t>();
    } else {
        return std::nullopt;
    }
    if (port < 1 || port > 65535)
        return std::nullopt;
    return int(port);
}

SipAccount sipAccountFromJson(const nlohmann::ordered_json &json)
{
    if (!json.is_object())
        throw std::invalid_argument("SipAccount: se esperaba un objeto");
    SipAccount::Fields f;
    if (auto id = optionalString(json, "id"))
        f.id = *id;
    f.label = optionalString(json, "label");
    if (const auto it = json.find("tags"); it != json.end() && !it->is_null()) {
        if (!it->is_array())
            throw std::invalid_argument("SipAccount: \"tags\" no es una lista");
        for (const auto &tag : *it) {
            // A tag that is not text is skipped, whereas such a codec throws.
            if (tag.is_string())
                f.tags.append(QString::fromStdString(tag.get<std::string>()));
        }
    }
    f.domain = requiredString(json, "domain");
    if (const auto it = json.find("port"); it != json.end() && !it->is_null()) {
        const std::optional<int> port = sipPortFromJson(*it);
        if (!port)
            throw std::invalid_argument("SipAccount: \"port\" no es un puerto de 1 a 65535");
        f.port = *port;
    }
    // The transport is read leniently: a missing, mistyped or unknown name keeps udp. The
    // comparison is case-sensitive, so "TLS" also ends as udp.
    if (const auto it = json.find("transport"); it != json.end() && it->is_string()) {
        const auto name = it->get<std::string>();
        for (auto t :
             {SipTransport::udp, SipTransport::tcp, SipTransport::tls, SipTransport::wss}) {
            if (memberName(t).toStdString() == name)
                f.transport = t;
        }
    }
    f.username = requiredString(json, "username");
    f.authUsername = optionalString(json, "authUsername");
    f.displayName = optionalString(json, "displayName");
    f.wsUrl = optionalString(json, "wsUrl");
    if (const auto it = json.find("codecs"); it != json.end() && !it->is_null()) {
        if (!it->is_array())
            throw std::invalid_argument("SipAccount: \"codecs\" no es una lista");
        // The defaults go first, or ["opus"] would be read as PCMU, PCMA, opus. An empty list
        // leaves no codecs at all.
        f.codecs.clear();
        for (const auto &codec : *it) {
            if (!codec.is_string())
                throw std::invalid_argument("SipAccount: códec que no es texto");
            f.codecs.append(QString::fromStdString(codec.get<std::string>()));
        }
    }
    return SipAccount(std::move(f));
}

nlohmann::ordered_json sipAccountToJson(const SipAccount &account)
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = account.id().toStdString();
    json["label"] = jsonText(account.label());
    json["tags"] = jsonList(account.tags());
    json["domain"] = account.domain().toStdString();
    json["port"] = account.port();
    json["transport"] = memberName(account.transport()).toStdString();
    json["username"] = account.username().toStdString();
    json["authUsername"] = jsonText(account.authUsername());
    json["displayName"] = jsonText(account.displayName());
    json["wsUrl"] = jsonText(account.wsUrl());
    json["codecs"] = jsonList(account.codecs());
    return json;
}

} // namespace vintor
