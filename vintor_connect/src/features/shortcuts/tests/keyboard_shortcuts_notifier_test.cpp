#include "accounts_test_support.h"
#include "features/shortcuts/shortcuts.h"
#include "storage/morvane_storage.h"

#include <gtest/gtest.h>
#include <vtest/await.h>

using namespace vintor;
using vtest::await;
using vtest::waitUntil;

namespace {

/// The real settings store in a private data folder, with the shipped configuration.
using KeyboardShortcuts = accounts_test::ShippedConfigTest;

} // namespace

// GIVEN the settings store WHEN the switches are stored, partly stored or stored wrong THEN they
// read as the rules say and every change is written as one object of five booleans in order.
TEST_F(KeyboardShortcuts, Switches_StoredUnderTheirKey)
{
    struct Case
    {
        const char *what;
        std::string stored;
        KeyboardShortcutsConfig expected;
    };
    KeyboardShortcutsConfig navOn;
    navOn.answerWithEnter = false;
    const QList<Case> cases{
        {"nothing stored", "", {}},
        {"navigation missing",
         R"({"dialerDirectTyping":true,"answerWithEnter":false,)"
         R"("hangupWithEscape":true,"toggleMuteWithShortcut":true})",
         navOn},
        {"a text instead of a boolean", R"({"answerWithEnter":"no"})", {}},
        {"not an object", R"([true])", {}},
    };
    for (const Case &c : cases) {
        if (!c.stored.empty())
            await(
                MorvaneStorage::setJson(QString::fromLatin1(KeyboardShortcutsNotifier::storageKey),
                                        MorvaneJson::parse(c.stored)));
        KeyboardShortcutsNotifier notifier;
        await(notifier.loaded());
        EXPECT_EQ(notifier.state(), c.expected) << c.what;
    }
    KeyboardShortcutsNotifier notifier;
    await(notifier.loaded());
    notifier.setNavigationShortcuts(false);
    notifier.setHangupWithEscape(false);
    ASSERT_TRUE(waitUntil([&] {
        const auto stored = await(
            MorvaneStorage::getJson(QString::fromLatin1(KeyboardShortcutsNotifier::storageKey)));
        return stored && stored->dump() ==
                             R"({"dialerDirectTyping":true,"answerWithEnter":true,)"
                             R"("hangupWithEscape":false,"toggleMuteWithShortcut":true,)"
                             R"("navigationShortcuts":false})";
    }));
    notifier.resetDefaults();
    EXPECT_EQ(notifier.state(), KeyboardShortcutsConfig());
}
