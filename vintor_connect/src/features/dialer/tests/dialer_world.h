#pragma once

#include "composition_world.h"
#include "features/dialer/dialer.h"
#include "features/shortcuts/shortcuts.h"
#include <vtest/await.h>

using namespace vintor;

/// The application's holders as the composition root makes them, over the fake engine, with
/// stored lines registered through them and real settings and record files in a private data
/// folder.
class DialerWorld : public composition_world::CompositionWorld
{
protected:
    void SetUp() override
    {
        CompositionWorld::SetUp();
        vtest::await(keyboardShortcutsProvider.read(*scope)->loaded());
        vtest::await(lastLineByNumberProvider.read(*scope)->loaded());
    }

    /// Stores the lines (id, label) and waits until every one is registered.
    void addLines(const QList<std::pair<QString, QString>> &lines)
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
        const auto imported = vtest::await(accounts()->import(models, passwords, false));
        ASSERT_TRUE(imported.isSuccess()) << imported.failure().message().toStdString();
        ASSERT_TRUE(vtest::waitUntil([&] {
            for (const auto &entry : lines)
                if (!controller()->state().isRegistered(entry.first))
                    return false;
            return true;
        }));
    }
    /// A past outgoing call in the history.
    void addOutgoing(const QString &remoteUser, const QString &lineId,
                     std::optional<QString> displayName = std::nullopt)
    {
        CallLogEntry::Fields f;
        f.id = QStringLiteral("old_") + remoteUser;
        f.accountId = lineId;
        f.direction = CallDirection::outgoing;
        f.outcome = CallOutcome::answered;
        f.remoteUri = QStringLiteral("sip:") + remoteUser + QStringLiteral("@pbx.test");
        f.remoteUser = remoteUser;
        f.remoteDisplayName = displayName;
        f.startedAt = MorvaneDateTime::now();
        vtest::await(history()->add(CallLogEntry(f)));
    }

    SipController *controller() { return CompositionWorld::controller; }
    AccountsNotifier *accounts() { return CompositionWorld::accounts; }
    CallHistoryNotifier *history() { return CompositionWorld::history; }
    KeyboardShortcutsNotifier *shortcuts() { return keyboardShortcutsProvider.read(*scope); }
};
