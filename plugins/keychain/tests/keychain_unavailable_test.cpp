// The keychain plug-in on a session bus without any Secret Service (with-dbus.sh).
#include "keychain_channel_fixture.h"

using vengine::MethodOutcome;
using Kind = MethodOutcome::Kind;

namespace {

using NoKeychainTest = keychain_test::KeychainChannelFixture;

TEST_F(NoKeychainTest, EveryCall_NoSecretService_AnswersUnavailable)
{
    // GIVEN a session bus on which nobody serves or can start org.freedesktop.secrets
    const QVariantMap key = keychain_test::item(QStringLiteral("sip_passwords"));
    const QVariantMap write =
        keychain_test::item(QStringLiteral("sip_passwords"), QStringLiteral("pw"));

    // WHEN each method is called
    const auto answers = callAll({{QStringLiteral("write"), write},
                                  {QStringLiteral("read"), key},
                                  {QStringLiteral("containsKey"), key},
                                  {QStringLiteral("delete"), key}});

    // THEN each is refused as unavailable: a missing keychain is not an empty one
    for (size_t i = 0; i < answers.size(); ++i) {
        EXPECT_EQ(answers[i].kind, Kind::Error) << i << ::testing::PrintToString(answers[i]);
        EXPECT_EQ(answers[i].code, QStringLiteral("keychain_unavailable"))
            << i << ::testing::PrintToString(answers[i]);
    }
}

} // namespace
