// An item whose keyring gets locked after it was written (gnome-keyring, with-keyring.sh; the
// test locks the login collection through the Secret Service, which needs no prompt).
#include "keychain_channel_fixture.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>

using vengine::MethodOutcome;
using vplugins::testing::isNullValue;
using Kind = MethodOutcome::Kind;

namespace {

const QString secretsService = QStringLiteral("org.freedesktop.secrets");
const QString secretsPath = QStringLiteral("/org/freedesktop/secrets");
const QString serviceInterface = QStringLiteral("org.freedesktop.Secret.Service");

/// Locks the default collection; returns false when the Secret Service refused.
bool lockDefaultCollection()
{
    QDBusInterface service(secretsService, secretsPath, serviceInterface);
    const QDBusReply<QDBusObjectPath> collection =
        service.call(QStringLiteral("ReadAlias"), QStringLiteral("default"));
    if (!collection.isValid() || collection.value().path() == QLatin1String("/"))
        return false;
    const QDBusMessage locked = service.call(
        QStringLiteral("Lock"), QVariant::fromValue(QList<QDBusObjectPath>{collection.value()}));
    return locked.type() == QDBusMessage::ReplyMessage;
}

/// How many locked items of QtKeychain's attributes the Secret Service holds.
int lockedItems(const QString &service, const QString &key)
{
    using Attributes = QMap<QString, QString>;
    qDBusRegisterMetaType<Attributes>();
    QDBusInterface secrets(secretsService, secretsPath, serviceInterface);
    const QDBusMessage reply =
        secrets.call(QStringLiteral("SearchItems"),
                     QVariant::fromValue(Attributes{{QStringLiteral("server"), service},
                                                    {QStringLiteral("user"), key}}));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
        return -1;
    return qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(1)).size();
}

using RelockedKeychainTest = keychain_test::KeychainChannelFixture;

TEST_F(RelockedKeychainTest, EveryCall_ItemInLockedKeyring_RefusedAsLockedNeverMissing)
{
    // GIVEN a stored vault whose keyring is then locked
    const QVariantMap key = keychain_test::item(QStringLiteral("sip_passwords"));
    const QVariantMap write =
        keychain_test::item(QStringLiteral("sip_passwords"), QStringLiteral(R"({"1":"pw"})"));
    ASSERT_TRUE(isNullValue(call(QStringLiteral("write"), write)));
    ASSERT_TRUE(lockDefaultCollection());

    // WHEN it is read, looked for, deleted and written
    const auto answers = callAll({{QStringLiteral("read"), key},
                                  {QStringLiteral("containsKey"), key},
                                  {QStringLiteral("delete"), key},
                                  {QStringLiteral("write"), write}});

    // THEN every call is refused as locked (a read never passes the locked vault off as
    // missing) and the item is still there
    for (size_t i = 0; i < answers.size(); ++i) {
        EXPECT_EQ(answers[i].kind, Kind::Error) << i << ::testing::PrintToString(answers[i]);
        EXPECT_EQ(answers[i].code, QStringLiteral("keychain_locked"))
            << i << ::testing::PrintToString(answers[i]);
    }
    EXPECT_EQ(lockedItems(QStringLiteral("vintor_connect"), QStringLiteral("sip_passwords")), 1);
}

} // namespace
