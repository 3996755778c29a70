// The keychain plug-in against a locked keyring: gnome-keyring started without --unlock over an
// existing, password-protected login keyring (with-keyring-locked.sh), with no prompter to
// unlock it.
#include "keychain_channel_fixture.h"

using vengine::MethodOutcome;
using vplugins::testing::isNullValue;
using Kind = MethodOutcome::Kind;

namespace {

using LockedKeychainTest = keychain_test::KeychainChannelFixture;

TEST_F(LockedKeychainTest, Write_LockedKeyring_RefusedAsLockedWithoutTheSecret)
{
    // GIVEN a locked login keyring
    const QString secret = QStringLiteral("s3cr3t-never-shown");

    // WHEN a secret is written
    const MethodOutcome answer =
        call(QStringLiteral("write"), keychain_test::item(QStringLiteral("sip_passwords"), secret));

    // THEN it is refused with the locked code and the keychain's message, never the secret
    ASSERT_EQ(answer.kind, Kind::Error) << ::testing::PrintToString(answer);
    EXPECT_EQ(answer.code, QStringLiteral("keychain_locked")) << answer.message.toStdString();
    EXPECT_FALSE(answer.message.isEmpty());
    EXPECT_FALSE(answer.message.contains(secret));
    EXPECT_FALSE(answer.details.toString().contains(secret));
}

TEST_F(LockedKeychainTest, ReadDelete_NoSuchItem_AnswerMissing)
{
    // GIVEN a locked login keyring that holds no item of the key
    const QVariantMap key = keychain_test::item(QStringLiteral("sip_passwords"));

    // WHEN the item is read, looked for and deleted
    const auto answers = callAll({{QStringLiteral("read"), key},
                                  {QStringLiteral("containsKey"), key},
                                  {QStringLiteral("delete"), key}});

    // THEN the answers are those of a missing item: the keyring can tell without unlocking
    EXPECT_TRUE(isNullValue(answers[0])) << ::testing::PrintToString(answers[0]);
    EXPECT_EQ(answers[1], MethodOutcome::success(false));
    EXPECT_TRUE(isNullValue(answers[2])) << ::testing::PrintToString(answers[2]);
}

} // namespace
