#pragma once

// Centrals and lines as a user saves them, for the worlds the view and holder tests run in.
#include "features/account/account.h"
#include "features/call/call.h"
#include "features/centrals/centrals.h"
#include "features/history/history.h"
#include <vtest/await.h>

#include <gtest/gtest.h>

#include <optional>
#include <utility>

namespace stored_lines {

using namespace vintor;

/// A saved central on port 5060 over UDP.
inline void addCentral(CentralsNotifier &centrals, const QString &id, const QString &domain,
                       std::optional<QString> name = {})
{
    vtest::await(
        centrals.save(Central({id, std::move(name), domain, 5060, SipTransport::udp, {}})));
}

/// A saved line "acc-<user>"; with a password unless `password` is empty; registered when asked.
inline QString addLine(AccountsNotifier &accounts, const QString &user, const QString &centralId,
                       const QString &label = {}, QStringList tags = {},
                       const QString &password = QStringLiteral("pw"), bool registerLine = false)
{
    SipAccount::Fields f;
    f.id = QStringLiteral("acc-") + user;
    f.username = user;
    if (!label.isEmpty())
        f.label = label;
    f.tags = std::move(tags);
    const auto saved = vtest::await(accounts.save(
        SipAccount(f), centralId,
        password.isEmpty() ? std::nullopt : std::optional<QString>(password), registerLine));
    EXPECT_TRUE(saved.isSuccess() || password.isEmpty()) << saved.toString().toStdString();
    return f.id;
}

/// Whether the line reaches the registration state asked for within 3 s.
inline bool waitRegistered(const SipController &controller, const QString &id,
                           bool registered = true)
{
    return vtest::waitUntil([&] { return controller.state().isRegistered(id) == registered; },
                            3000);
}

/// Imports the lines (id, label) on "pbx.test", each with a password, and waits until every one
/// is registered.
inline void importRegistered(AccountsNotifier &accounts, const SipController &controller,
                             const QList<std::pair<QString, QString>> &lines)
{
    QList<SipAccountModel> models;
    QHash<QString, QString> passwords;
    for (const auto &[id, label] : lines) {
        SipAccount::Fields f;
        f.id = id;
        f.label = label;
        f.username = id;
        f.domain = QStringLiteral("pbx.test");
        models << SipAccountModel(SipAccount(f), true);
        passwords.insert(id, QStringLiteral("secreto"));
    }
    const auto imported = vtest::await(accounts.import(models, passwords, false));
    ASSERT_TRUE(imported.isSuccess()) << imported.failure().message().toStdString();
    ASSERT_TRUE(vtest::waitUntil([&] {
        for (const auto &entry : lines)
            if (!controller.state().isRegistered(entry.first))
                return false;
        return true;
    }));
}

/// A past answered outgoing call to `remoteUser` at "pbx.test" in the history.
inline void addOutgoing(CallHistoryNotifier &history, const QString &remoteUser,
                        const QString &lineId, std::optional<QString> displayName = std::nullopt)
{
    CallLogEntry::Fields f;
    f.id = QStringLiteral("old_") + remoteUser;
    f.accountId = lineId;
    f.direction = CallDirection::outgoing;
    f.outcome = CallOutcome::answered;
    f.remoteUri = QStringLiteral("sip:") + remoteUser + QStringLiteral("@pbx.test");
    f.remoteUser = remoteUser;
    f.remoteDisplayName = std::move(displayName);
    f.startedAt = MorvaneDateTime::now();
    vtest::await(history.add(CallLogEntry(f)));
}

} // namespace stored_lines
