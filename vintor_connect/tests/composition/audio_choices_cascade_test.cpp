// The audio choices of a line or a central deleted from its editor, with the views' objects as
// the composition root hands them over.
#include "accounts_test_support.h"
#include "app/composition.h"
#include "fake_sip_engine.h"
#include "features/account/account.h"
#include "features/account/presentation/account_edit_form.h"
#include "features/audio/audio.h"
#include "features/audio/tests/audio_lines_setup.h"
#include "features/call/call.h"
#include "features/centrals/centrals.h"
#include "features/centrals/presentation/central_edit_form.h"
#include <vtest/await.h>

#include <gtest/gtest.h>

using namespace vintor;
using namespace accounts_test;

using audio_test::account;
using vtest::await;
using L = CascadeLevel;

namespace {

/// The application's holders in a state scope, over the fake engine and the lines' real
/// repository (SQLite), with a memory keychain.
class AudioRouting : public ShippedConfigTest
{
protected:
    void SetUp() override
    {
        ShippedConfigTest::SetUp();
        scope = std::make_unique<StateScope>();
        sipEngineProvider.overrideWith(*scope, std::make_unique<FakeSipEngine>());
        audio_test::storeCentralC1(*scope);
        audio = audioSettingsProvider.read(*scope);
        ringtones = ringtoneSettingsProvider.read(*scope);
        ASSERT_TRUE(vtest::waitUntil([&] { return audio->isLoaded() && ringtones->isLoaded(); }));
    }
    void TearDown() override
    {
        scope.reset();
        ShippedConfigTest::TearDown();
    }

    void addLine(const QString &id)
    {
        const auto saved = await(accountsProvider.read(*scope)->save(
            account(id), QStringLiteral("c1"), QStringLiteral("pw"), false));
        ASSERT_TRUE(saved.isSuccess()) << saved.failure().message().toStdString();
    }

    std::unique_ptr<StateScope> scope;
    AudioSettingsNotifier *audio = nullptr;
    RingtoneSettingsNotifier *ringtones = nullptr;
};

TEST_F(AudioRouting, DeletedLineOrCentral_ForgetsItsProfileAndRingtone)
{
    // GIVEN a line of central c1 and a central c2 without lines, each with a profile and a
    // ringtone of its own, and the views' objects as the application hands them over
    addLine(QStringLiteral("l1"));
    await(centralsProvider.read(*scope)->save(
        Central({QStringLiteral("c2"), std::nullopt, QStringLiteral("otra.example"), 5060,
                 SipTransport::udp, std::nullopt})));
    await(audio->saveProfile(
        AudioProfile{QStringLiteral("p1"), QStringLiteral("Auriculares"), {}, {}, {}}));
    for (const auto &[level, key] :
         {std::pair{L::line, QStringLiteral("l1")}, {L::central, QStringLiteral("c2")}}) {
        await(audio->assign(level, key, QStringLiteral("p1")));
        await(ringtones->assign(level, key, QStringLiteral("builtin:oldphone-mono.wav")));
    }
    readQmlFaces(*scope);

    // WHEN the line is deleted from its editor THEN its choices go with it
    AccountEditForm lineEditor;
    lineEditor.setSources(QmlInstance<AccountEditViews>::instance());
    const auto line = accountsProvider.read(*scope)->byId(QStringLiteral("l1"));
    ASSERT_TRUE(line);
    lineEditor.start(line->account(), false);
    ASSERT_EQ(await(lineEditor.remove()), std::nullopt);
    EXPECT_EQ(audio->state().assignment.own(L::line, QStringLiteral("l1")), std::nullopt);
    EXPECT_EQ(ringtones->state().own(L::line, QStringLiteral("l1")), std::nullopt);

    // WHEN the central is deleted from its editor THEN so do its choices
    CentralEditForm centralEditor;
    centralEditor.setSources(QmlInstance<CentralViews>::instance());
    centralEditor.start(QStringLiteral("c2"));
    EXPECT_TRUE(await(centralEditor.remove()));
    // (cleared on its own, once the central is gone)
    EXPECT_TRUE(vtest::waitUntil([&] {
        return !audio->state().assignment.own(L::central, QStringLiteral("c2")) &&
               !ringtones->state().own(L::central, QStringLiteral("c2"));
    }));
    // AND the profile itself stays
    EXPECT_EQ(audio->state().profiles.size(), 1);
}

} // namespace
