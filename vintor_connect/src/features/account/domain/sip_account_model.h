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
    Q_GADGET
    Q_PROPERTY(QString id READ _lineId CONSTANT)
    Q_PROPERTY(vintor::SipAccount account READ account CONSTANT)
    Q_PROPERTY(QString title READ _title CONSTANT)
    Q_PROPERTY(bool autoRegister READ autoRegister CONSTANT)
    Q_PROPERTY(QString centralId READ _centralIdText CONSTANT)
public:
    /// An empty line record, for containers of values.
    SipAccountModel() : SipAccountModel(SipAccount()) {}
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

    friend bool operator==(const SipAccountModel &a, const SipAccountModel &b)
    {
        return a._account == b._account && a._autoRegister == b._autoRegister &&
               a._centralId == b._centralId && a.createdAt() == b.createdAt() &&
               a.updatedAt() == b.updatedAt();
    }

private:
    QString _lineId() const { return _account.id(); }
    QString _title() const { return _account.title(); }
    QString _centralIdText() const { return _centralId.value_or(QString()); }

    SipAccount _account;
    bool _autoRegister;
    std::optional<QString> _centralId;
};

/// A fresh, unsaved account: id "acc-" + the current microseconds since the epoch, empty
/// domain and user, port 5060, udp, codecs PCMU and PCMA.
[[nodiscard]] SipAccount newSipAccount();
/// The same, made at `epochMicros` (microseconds since the epoch).
[[nodiscard]] SipAccount newSipAccount(qint64 epochMicros);

} // namespace vintor
