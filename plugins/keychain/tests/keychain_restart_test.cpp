// The keychain plug-in while the Secret Service goes and comes back under the running process
// (gnome-keyring started and stopped by the test on its private bus, with-dbus.sh).
#include "keychain_channel_fixture.h"

#include <vengine/application_identity.h>
#include <vtest/keyring.h>

#include <QTemporaryDir>

using vengine::MethodOutcome;
using vplugins::testing::isNullValue;
using Kind = MethodOutcome::Kind;

namespace {

using RestartedKeychainTest = keychain_test::KeychainChannelFixture;

TEST_F(RestartedKeychainTest, ServiceRestartedAfterAWrite_LaterCallsReachTheNewOne)
{
    // GIVEN an item written while the keyring ran
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    vtest::Keyring keyring(folder.path());
    ASSERT_TRUE(keyring.start()) << keyring.log().toStdString();
    const QVariantMap key = keychain_test::item(QStringLiteral("sip_passwords"));
    ASSERT_TRUE(isNullValue(
        call(QStringLiteral("write"), keychain_test::item(QStringLiteral("sip_passwords"),
                                                          QStringLiteral(R"({"1":"pw"})")))));

    // WHEN the keyring stops (the calls are refused as unavailable) and starts again
    keyring.stop();
    EXPECT_EQ(call(QStringLiteral("read"), key).code, QStringLiteral("keychain_unavailable"));
    ASSERT_TRUE(keyring.start()) << keyring.log().toStdString();

    // THEN the process reaches the new service: the item reads back, and is written and
    // deleted there
    const MethodOutcome read = call(QStringLiteral("read"), key);
    EXPECT_EQ(read.kind, Kind::Success) << ::testing::PrintToString(read);
    EXPECT_EQ(read.value.toString(), QStringLiteral(R"({"1":"pw"})"));
    EXPECT_TRUE(isNullValue(
        call(QStringLiteral("write"), keychain_test::item(QStringLiteral("sip_passwords"),
                                                          QStringLiteral(R"({"1":"pw2"})")))));
    EXPECT_EQ(keyring.lookup(vengine::applicationIdentity().keychainService,
                             QStringLiteral("sip_passwords")),
              QStringLiteral(R"({"1":"pw2"})"));
    EXPECT_TRUE(isNullValue(call(QStringLiteral("delete"), key)));
}

} // namespace
