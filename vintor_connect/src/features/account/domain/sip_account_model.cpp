/*
 * Builds, copies and stores line records, and makes blank accounts. toJson and fromJson are a
 * pair: both hand the account part to the SIP JSON helpers and treat the fields around it here.
 * Reading is strict about the id, the account, the flag and the central, which throw when
 * mistyped, but lenient about times, which fall back to the present.
 */
#include "features/account/domain/sip_account_model.h"

#include "sip_types_json.h"

#include <chrono>
#include <stdexcept>
#include <string>

#include "vintor_namespace.h"

namespace vintor {

namespace {

qint64 epochMicros()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// Absent, mistyped or unreadable times are the time of reading, as the stored form allows.
MorvaneDateTime readTime(const MorvaneJson &json, const char *key)
{
    const auto it = json.find(key);
    // The type is tested first because get<std::string>() throws on a number or null, and a bad
    // time must not reject the whole line.
    if (it != json.end() && it->is_string()) {
        if (auto parsed = MorvaneDateTime::parse(QString::fromStdString(it->get<std::string>())))
            return parsed->toLocal();
    }
    return MorvaneDateTime::now();
}

} // namespace

// The base reads the id before the account is moved into its member; bases are initialized first,
// so the order holds.
SipAccountModel::SipAccountModel(SipAccount account, bool autoRegister,
                                 std::optional<QString> centralId,
                                 std::optional<MorvaneDateTime> createdAt,
                                 std::optional<MorvaneDateTime> updatedAt)
    : MorvaneModel(account.id(), createdAt, updatedAt), _account(std::move(account)),
      _autoRegister(autoRegister), _centralId(std::move(centralId))
{
}

SipAccountModel SipAccountModel::copyWith(std::optional<SipAccount> account,
                                          std::optional<bool> autoRegister,
                                          std::optional<QString> centralId) const
{
    // Even a call without arguments renews `updatedAt`, which operator== compares, so the copy can
    // differ from its source.
    return SipAccountModel(
        account ? std::move(*account) : _account, autoRegister ? *autoRegister : _autoRegister,
        centralId ? std::move(centralId) : _centralId, createdAt(), MorvaneDateTime::now());
}

SipAccountModel SipAccountModel::fromJson(const MorvaneJson &json)
{
    if (!json.is_object())
        throw std::invalid_argument("SipAccountModel: se esperaba un objeto");
    const auto id = json.find("id");
    if (id == json.end() || !id->is_string())
        throw std::invalid_argument("SipAccountModel: falta \"id\"");
    const auto accountJson = json.find("account");
    if (accountJson == json.end() || !accountJson->is_object())
        throw std::invalid_argument("SipAccountModel: falta \"account\"");
    MorvaneJson account = *accountJson;
    // The outer id only fills a gap. An inner id that is present stays, and the model then takes
    // its own id from the account, not from the outer field.
    if (const auto inner = account.find("id"); inner == account.end() || inner->is_null())
        account["id"] = *id;

    bool autoRegister = true;
    // Absent and null both mean true; values such as 1 or "false" throw instead of being
    // converted.
    if (const auto it = json.find("autoRegister"); it != json.end() && !it->is_null()) {
        if (!it->is_boolean())
            throw std::invalid_argument("SipAccountModel: \"autoRegister\" no es verdadero/falso");
        autoRegister = it->get<bool>();
    }
    std::optional<QString> centralId;
    if (const auto it = json.find("centralId"); it != json.end() && !it->is_null()) {
        if (!it->is_string())
            throw std::invalid_argument("SipAccountModel: \"centralId\" no es un texto");
        centralId = QString::fromStdString(it->get<std::string>());
    }
    // `updatedAt` comes from the stored form too, so loading a line does not count as changing it.
    return SipAccountModel(sipAccountFromJson(account), autoRegister, std::move(centralId),
                           readTime(json, "createdAt"), readTime(json, "updatedAt"));
}

MorvaneJson SipAccountModel::toJson() const
{
    MorvaneJson json = MorvaneJson::object();
    // Written beside the account because fromJson requires this outer id.
    json["id"] = id().toStdString();
    json["account"] = sipAccountToJson(_account);
    json["autoRegister"] = _autoRegister;
    // Left out when unset; fromJson reads absence as no central.
    if (_centralId)
        json["centralId"] = _centralId->toStdString();
    json["createdAt"] = createdAt().toIso8601String().toStdString();
    json["updatedAt"] = updatedAt().toIso8601String().toStdString();
    return json;
}

StoragePolicy SipAccountModel::fixedPolicy()
{
    return StoragePolicy::localSqlite(collection(), 30, QStringLiteral("vintor_settings.db"),
                                      StorageStrategy::forSettings);
}

SipAccount newSipAccount()
{
    return newSipAccount(epochMicros());
}

SipAccount newSipAccount(qint64 madeAtEpochMicros)
{
    SipAccount::Fields f;
    // The id depends on the argument alone: 1500 gives "acc-1500", and two accounts made at the
    // same microsecond share an id. Port, transport and codecs are not set here and keep the
    // defaults of the fields structure.
    f.id = QStringLiteral("acc-") + QString::number(madeAtEpochMicros);
    f.domain = QString();
    f.username = QString();
    return SipAccount(std::move(f));
}

} // namespace vintor
