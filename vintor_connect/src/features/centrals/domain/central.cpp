/*
 * Creates a PBX profile from scratch or from JSON, writes it back as JSON, and lays its connection
 * over a SIP account. Reading is where values are checked: a wrong text or port throws, while an
 * unknown transport falls back to udp. toJson leaves unset optional texts out and fromJson reads
 * their absence as unset, so that state survives a round trip.
 */
#include "features/centrals/domain/central.h"

#include "config/config_json.h"
#include "sip_types_json.h"

#include <chrono>
#include <stdexcept>
#include <string>

#include "vintor_namespace.h"

namespace vintor {

namespace {

using Json = nlohmann::ordered_json;

std::string notText(const char *key)
{
    return std::string("Central: \"") + key + "\" no es un texto";
}

} // namespace

qint64 currentEpochMicros()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

Central Central::empty()
{
    Fields f;
    // The id comes from the clock at the call, so a second call gives another central; callers
    // keep the result to hold on to one id.
    f.id = QStringLiteral("pbx-") + QString::number(currentEpochMicros());
    return Central(std::move(f));
}

Central Central::fromJson(const Json &json)
{
    if (!json.is_object())
        throw std::invalid_argument("Central: se esperaba un objeto");
    Fields f;
    f.id = morvane_json::requiredText(json, "id", notText);
    f.name = morvane_json::optionalText(json, "name", notText);
    f.domain = morvane_json::requiredText(json, "domain", notText);
    // An explicit null counts as absent and leaves the default 5060; a value that is present but
    // not a valid port throws instead of falling back.
    if (const auto it = json.find("port"); it != json.end() && !it->is_null()) {
        const std::optional<int> port = sipPortFromJson(*it);
        if (!port)
            throw std::invalid_argument("Central: \"port\" no es un puerto de 1 a 65535");
        f.port = *port;
    }
    if (const auto it = json.find("transport"); it != json.end() && it->is_string()) {
        const std::string name = it->get<std::string>();
        for (auto t :
             {SipTransport::udp, SipTransport::tcp, SipTransport::tls, SipTransport::wss}) {
            // The comparison is exact and uses the same memberName that toJson writes, so changing
            // those names would make stored transports read back as udp.
            if (memberName(t).toStdString() == name)
                f.transport = t;
        }
    }
    f.wsUrl = morvane_json::optionalText(json, "wsUrl", notText);
    return Central(std::move(f));
}

Json Central::toJson() const
{
    Json json = Json::object();
    json["id"] = _f.id.toStdString();
    if (_f.name)
        json["name"] = _f.name->toStdString();
    json["domain"] = _f.domain.toStdString();
    json["port"] = _f.port;
    json["transport"] = memberName(_f.transport).toStdString();
    if (_f.wsUrl)
        json["wsUrl"] = _f.wsUrl->toStdString();
    return json;
}

QString Central::title() const
{
    const QString trimmed = _f.name ? _f.name->trimmed() : QString();
    return trimmed.isEmpty() ? _f.domain : trimmed;
}

QString Central::address() const
{
    return _f.domain + QLatin1Char(':') + QString::number(_f.port) + QStringLiteral(" · ") +
           memberName(_f.transport).toUpper();
}

SipAccount Central::applyTo(const SipAccount &account) const
{
    // The account is rebuilt field by field, so a field added to SipAccount::Fields must be copied
    // here too, or it falls back to its default.
    SipAccount::Fields f;
    f.id = account.id();
    f.label = account.label();
    f.tags = account.tags();
    f.domain = _f.domain;
    f.port = _f.port;
    f.transport = _f.transport;
    f.username = account.username();
    f.authUsername = account.authUsername();
    f.displayName = account.displayName();
    f.wsUrl = _f.wsUrl;
    f.codecs = account.codecs();
    return SipAccount(std::move(f));
}

bool Central::sameConnection(const SipAccount &account) const
{
    // Both domains are normalised only for the comparison: " PBX.local" matches "pbx.local", and
    // neither stored text changes.
    return account.domain().trimmed().toLower() == _f.domain.trimmed().toLower() &&
           account.port() == _f.port && account.transport() == _f.transport;
}

} // namespace vintor
