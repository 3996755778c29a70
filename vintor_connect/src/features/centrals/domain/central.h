#pragma once

#include "sip_types.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

#include "vintor_namespace.h"

namespace vintor {

/// A PBX profile: the connection that every line of that PBX takes. Immutable.
class Central
{
    Q_GADGET
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString name READ _nameText CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString address READ address CONSTANT)
    Q_PROPERTY(QString domain READ domain CONSTANT)
    Q_PROPERTY(int port READ port CONSTANT)
    Q_PROPERTY(QString transport READ _transportName CONSTANT)
    Q_PROPERTY(QString wsUrl READ _wsUrlText CONSTANT)
public:
    struct Fields
    {
        QString id;
        std::optional<QString> name;
        /// Host name or IP address of the PBX.
        QString domain;
        int port = 5060;
        SipTransport transport = SipTransport::udp;
        /// WebSocket gateway address, meaningful with wss.
        std::optional<QString> wsUrl;
    };

    Central() = default;
    explicit Central(Fields fields) : _f(std::move(fields)) {}

    /// A new, unsaved central: id "pbx-" + the current microseconds, empty domain, 5060, udp.
    [[nodiscard]] static Central empty();

    /// Strict reading: "id" and "domain" must be texts, "name" and "wsUrl" texts or absent,
    /// "port" an integer from 1 to 65535 or absent; anything else throws
    /// std::invalid_argument. "transport" must be an exact member name, else udp.
    [[nodiscard]] static Central fromJson(const nlohmann::ordered_json &json);
    /// "id", "name" (only when set), "domain", "port", "transport", "wsUrl" (only when set).
    [[nodiscard]] nlohmann::ordered_json toJson() const;

    [[nodiscard]] const QString &id() const { return _f.id; }
    [[nodiscard]] const std::optional<QString> &name() const { return _f.name; }
    [[nodiscard]] const QString &domain() const { return _f.domain; }
    [[nodiscard]] int port() const { return _f.port; }
    [[nodiscard]] SipTransport transport() const { return _f.transport; }
    [[nodiscard]] const std::optional<QString> &wsUrl() const { return _f.wsUrl; }
    [[nodiscard]] const Fields &fields() const { return _f; }

    /// The trimmed name when not blank, else the domain as stored.
    [[nodiscard]] QString title() const;
    /// "domain:port · TRANSPORT".
    [[nodiscard]] QString address() const;

    /// The account with this central's domain, port, transport and WebSocket address (also
    /// when that address is unset); everything else stays the account's.
    [[nodiscard]] SipAccount applyTo(const SipAccount &account) const;
    /// Same domain (trimmed, case-insensitive), port and transport as the account.
    [[nodiscard]] bool sameConnection(const SipAccount &account) const;

    friend bool operator==(const Central &a, const Central &b)
    {
        return a._f.id == b._f.id && a._f.name == b._f.name && a._f.domain == b._f.domain &&
               a._f.port == b._f.port && a._f.transport == b._f.transport &&
               a._f.wsUrl == b._f.wsUrl;
    }

private:
    QString _nameText() const { return _f.name.value_or(QString()); }
    QString _transportName() const { return memberName(_f.transport); }
    QString _wsUrlText() const { return _f.wsUrl.value_or(QString()); }

    Fields _f;
};

/// The current time in microseconds since the epoch, as new central and line ids use it.
[[nodiscard]] qint64 currentEpochMicros();

} // namespace vintor
