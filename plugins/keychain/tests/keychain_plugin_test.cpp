// The keychain plug-in against a real, unlocked Secret Service (gnome-keyring on a private bus,
// started by with-keyring.sh).
#include "keychain_channel_fixture.h"

#include <QProcess>

using vengine::MethodOutcome;
using vplugins::testing::isNullValue;
using Kind = MethodOutcome::Kind;
using keychain_test::item;

namespace {

QVariantMap inService(QVariantMap map, const QVariant &service)
{
    map.insert(QStringLiteral("service"), service);
    return map;
}

/// What the Secret Service itself holds for the item, asked with the libsecret tool.
QString lookUpWithSecretTool(const QString &service, const QString &key)
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), {QStringLiteral("lookup"), QStringLiteral("server"),
                                               service, QStringLiteral("user"), key});
    if (!tool.waitForFinished(10000))
        return QStringLiteral("<secret-tool did not answer>");
    return QString::fromUtf8(tool.readAllStandardOutput());
}

using KeychainStoragePluginTest = keychain_test::KeychainChannelFixture;

TEST_F(KeychainStoragePluginTest, WriteRead_StoredItem_ReadsBackFromSecretService)
{
    // GIVEN the vault's JSON text with characters outside ASCII
    const QString vault = QStringLiteral(R"({"line-1":"contraseña ñandú","line-2":"p\"w"})");

    // WHEN it is written under the default service and read back
    const auto answers =
        callAll({{QStringLiteral("write"), item(QStringLiteral("sip_passwords"), vault)},
                 {QStringLiteral("read"), item(QStringLiteral("sip_passwords"))},
                 {QStringLiteral("containsKey"), item(QStringLiteral("sip_passwords"))}});

    // THEN the read gives the same text, the item exists, and it is a real keyring item filed
    // under the service "vintor_connect"
    EXPECT_TRUE(isNullValue(answers[0])) << ::testing::PrintToString(answers[0]);
    EXPECT_EQ(answers[1], MethodOutcome::success(vault));
    EXPECT_EQ(answers[2], MethodOutcome::success(true));
    EXPECT_EQ(
        lookUpWithSecretTool(QStringLiteral("vintor_connect"), QStringLiteral("sip_passwords")),
        vault);
}

TEST_F(KeychainStoragePluginTest, Write_ExistingItem_ReplacesValue)
{
    // GIVEN a stored item
    ASSERT_TRUE(isNullValue(call(QStringLiteral("write"),
                                 item(QStringLiteral("replace_me"), QStringLiteral("first")))));

    // WHEN it is written again
    ASSERT_TRUE(isNullValue(call(QStringLiteral("write"),
                                 item(QStringLiteral("replace_me"), QStringLiteral("second")))));

    // THEN only the new value is read
    EXPECT_EQ(call(QStringLiteral("read"), item(QStringLiteral("replace_me"))),
              MethodOutcome::success(QStringLiteral("second")));
}

TEST_F(KeychainStoragePluginTest, Read_MissingItem_AnswersNullAndNotContained)
{
    // GIVEN no item under the key
    // WHEN it is read and looked for
    const auto answers =
        callAll({{QStringLiteral("read"), item(QStringLiteral("never_written"))},
                 {QStringLiteral("containsKey"), item(QStringLiteral("never_written"))}});

    // THEN the read answers null (not an error) and the item is not contained
    EXPECT_TRUE(isNullValue(answers[0])) << ::testing::PrintToString(answers[0]);
    EXPECT_EQ(answers[1], MethodOutcome::success(false));
}

TEST_F(KeychainStoragePluginTest, Delete_StoredThenMissing_RemovesAndToleratesMissing)
{
    // GIVEN a stored item
    ASSERT_TRUE(isNullValue(call(QStringLiteral("write"), item(QStringLiteral("sip_password_7"),
                                                               QStringLiteral("legacy")))));

    // WHEN it is deleted twice, then read
    const auto answers =
        callAll({{QStringLiteral("delete"), item(QStringLiteral("sip_password_7"))},
                 {QStringLiteral("delete"), item(QStringLiteral("sip_password_7"))},
                 {QStringLiteral("read"), item(QStringLiteral("sip_password_7"))},
                 {QStringLiteral("containsKey"), item(QStringLiteral("sip_password_7"))}});

    // THEN both deletes succeed and the item is gone, also from the keyring
    EXPECT_TRUE(isNullValue(answers[0])) << ::testing::PrintToString(answers[0]);
    EXPECT_TRUE(isNullValue(answers[1])) << ::testing::PrintToString(answers[1]);
    EXPECT_TRUE(isNullValue(answers[2])) << ::testing::PrintToString(answers[2]);
    EXPECT_EQ(answers[3], MethodOutcome::success(false));
    EXPECT_EQ(
        lookUpWithSecretTool(QStringLiteral("vintor_connect"), QStringLiteral("sip_password_7")),
        QString());
}

TEST_F(KeychainStoragePluginTest, Service_GivenOrDefault_KeepsItemsApart)
{
    // GIVEN one key written under the default service and under another one
    const auto written = callAll(
        {{QStringLiteral("write"), item(QStringLiteral("shared_key"), QStringLiteral("default"))},
         {QStringLiteral("write"),
          inService(item(QStringLiteral("shared_key"), QStringLiteral("other")),
                    QStringLiteral("other_service"))}});
    ASSERT_TRUE(isNullValue(written[0]) && isNullValue(written[1]));

    // WHEN each is read, the default one also with an explicit and a null service
    const auto answers =
        callAll({{QStringLiteral("read"), item(QStringLiteral("shared_key"))},
                 {QStringLiteral("read"),
                  inService(item(QStringLiteral("shared_key")), QStringLiteral("vintor_connect"))},
                 {QStringLiteral("read"),
                  inService(item(QStringLiteral("shared_key")), QVariant::fromValue(nullptr))},
                 {QStringLiteral("read"),
                  inService(item(QStringLiteral("shared_key")), QStringLiteral("other_service"))}});

    // THEN the default service is "vintor_connect" and the two items stay apart
    EXPECT_EQ(answers[0], MethodOutcome::success(QStringLiteral("default")));
    EXPECT_EQ(answers[1], MethodOutcome::success(QStringLiteral("default")));
    EXPECT_EQ(answers[2], MethodOutcome::success(QStringLiteral("default")));
    EXPECT_EQ(answers[3], MethodOutcome::success(QStringLiteral("other")));
}

TEST_F(KeychainStoragePluginTest, DefaultService_IsTheApplicationsOwn_ReadAtEachCall)
{
    // GIVEN an application that names another keychain service
    vengine::ApplicationIdentity identity = vtest::testApplicationIdentity();
    identity.keychainService = QStringLiteral("renamed_service");
    vengine::setApplicationIdentity(identity);
    // WHEN an item is written without a service
    const auto written =
        call(QStringLiteral("write"), item(QStringLiteral("named_key"), QStringLiteral("v")));
    // AND then with no service named at all
    vengine::setApplicationIdentity({});
    const auto unnamed = call(QStringLiteral("read"), item(QStringLiteral("named_key")));
    vtest::useTestApplicationIdentity();
    // THEN the item went under the application's service, and without one the call is refused
    EXPECT_TRUE(isNullValue(written)) << written.message.toStdString();
    EXPECT_EQ(lookUpWithSecretTool(QStringLiteral("renamed_service"), QStringLiteral("named_key")),
              QStringLiteral("v"));
    EXPECT_EQ(unnamed.kind, MethodOutcome::Kind::Error);
    EXPECT_EQ(unnamed.code, QStringLiteral("bad_args"));
    const auto removed =
        call(QStringLiteral("delete"),
             inService(item(QStringLiteral("named_key")), QStringLiteral("renamed_service")));
    EXPECT_TRUE(isNullValue(removed));
}

TEST_F(KeychainStoragePluginTest, Calls_SentTogether_RunInArrivalOrder)
{
    // GIVEN writes, reads and a delete of one key sent without waiting for any answer
    const QString key = QStringLiteral("ordered");
    const auto answers = callAll({{QStringLiteral("write"), item(key, QStringLiteral("a"))},
                                  {QStringLiteral("read"), item(key)},
                                  {QStringLiteral("write"), item(key, QStringLiteral("b"))},
                                  {QStringLiteral("read"), item(key)},
                                  {QStringLiteral("delete"), item(key)},
                                  {QStringLiteral("read"), item(key)}});

    // THEN each read sees exactly the calls before it
    EXPECT_EQ(answers[1], MethodOutcome::success(QStringLiteral("a")));
    EXPECT_EQ(answers[3], MethodOutcome::success(QStringLiteral("b")));
    EXPECT_TRUE(isNullValue(answers[5])) << ::testing::PrintToString(answers[5]);
}

TEST_F(KeychainStoragePluginTest, Arguments_MissingOrMistyped_AnswerBadArgs)
{
    struct Case
    {
        const char *method;
        QVariant arguments;
    };
    const QVariantMap key = item(QStringLiteral("k"));
    const std::vector<Case> cases{
        {"read", {}},
        {"read", QVariantList{QStringLiteral("k")}},
        {"read", QVariantMap{}},
        {"read", item(QString())},
        {"containsKey", QVariantMap{{QStringLiteral("key"), 5}}},
        {"delete", inService(key, QString())},
        {"delete", inService(key, 3)},
        {"write", key},
        {"write", item(QStringLiteral("k"), 42)},
        {"write", item(QStringLiteral("k"), QVariant::fromValue(nullptr))},
        {"write", item(QStringLiteral("k"), QByteArray("bytes"))},
        // The keychain would keep only the text before the NUL.
        {"write",
         item(QStringLiteral("k"), QStringLiteral("abc") + QChar(u'\0') + QStringLiteral("def"))},
    };
    for (const Case &c : cases) {
        // GIVEN a call whose arguments break the protocol
        // WHEN it is sent
        const MethodOutcome answer = call(QString::fromLatin1(c.method), c.arguments);

        // THEN it is refused as bad arguments and nothing is stored
        EXPECT_EQ(answer.kind, Kind::Error) << c.method << " " << ::testing::PrintToString(answer);
        EXPECT_EQ(answer.code, QStringLiteral("bad_args")) << c.method;
    }
    EXPECT_TRUE(isNullValue(call(QStringLiteral("read"), key)));
}

TEST_F(KeychainStoragePluginTest, UnknownMethod_AnswersNotImplemented)
{
    // GIVEN the channel
    // WHEN a method outside the protocol is called
    // THEN the caller sees the missing-handler answer
    EXPECT_EQ(call(QStringLiteral("readAll"), QVariantMap{}).kind, Kind::NotImplemented);
    EXPECT_EQ(call(QStringLiteral("deleteAll")).kind, Kind::NotImplemented);
}

} // namespace
