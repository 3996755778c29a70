#pragma once

#include "data/morvane_model.h"
#include "sip_types.h"

#include <QString>

#include <optional>

#include "vintor_namespace.h"

namespace vintor {

/// One configured line: the engine's account record, whether it registers at start and the
/// central it belongs to. Its id is always the account's id. Holds no password.
class SipAccountModel : public MorvaneModel
{
public:
    /// Times left out are the current time.
    explicit SipAccountModel(SipAccount account, bool autoRegister = true,
                             std::optional<QString> centralId = std::nullopt,
                             std::optional<MorvaneDateTime> createdAt = std::nullopt,
                             std::optional<MorvaneDateTime> updatedAt = std::nullopt);

    [[nodiscard]] static QString typeName() { return QStringLiteral("SipAccountModel"); }

    [[nodiscard]] const SipAccount &account() const { return _account; }
    [[nodiscard]] bool autoRegister() const { return _autoRegister; }
    [[nodiscard]] const std::optional<QString> &centralId() const { return _centralId; }

    /// A copy with the given values; `createdAt` stays, `updatedAt` becomes now. A central
    /// cannot be removed through it.
    [[nodiscard]] SipAccountModel copyWith(std::optional<SipAccount> account = std::nullopt,
                                           std::optional<bool> autoRegister = std::nullopt,
                                           std::optional<QString> centralId = std::nullopt) const;

    /// Reads the stored form. Throws std::invalid_argument without a text "id", without an
    /// "account" object, or when the account does not parse.
    [[nodiscard]] static SipAccountModel fromJson(const MorvaneJson &json);
    /// "id", "account", "autoRegister", "centralId" (only when set), "createdAt", "updatedAt".
    [[nodiscard]] MorvaneJson toJson() const override;

    [[nodiscard]] StorageStrategy strategy() const override { return StorageStrategy::forSettings; }
    [[nodiscard]] QString collectionName() const override { return collection(); }

    static QString collection() { return QStringLiteral("sip_accounts"); }
    /// The fixed policy with which the lines are listed and deleted: forSettings, SQLite, no
    /// sync, "sip_accounts", 30 days, "vintor_settings.db".
    [[nodiscard]] static StoragePolicy fixedPolicy();

private:
    SipAccount _account;
    bool _autoRegister;
    std::optional<QString> _centralId;
};

/// A fresh, unsaved account: id "acc-" + the current microseconds since the epoch, empty
/// domain and user, port 5060, udp, codecs PCMU and PCMA.
[[nodiscard]] SipAccount newSipAccount();

} // namespace vintor
