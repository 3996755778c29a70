#pragma once

#include <vtest/plugin_channel_fixture.h>

#include <vplugins/keychain_plugin.h>

#include <QVariantMap>

namespace keychain_test {

/// The keychain plug-in on a messenger of its own, over whatever Secret Service (or none) the
/// test program's wrapper started.
class KeychainChannelFixture : public vplugins::testing::ChannelFixture
{
protected:
    void SetUp() override
    {
        setUpPlugin(QStringLiteral("KeychainStoragePlugin"),
                    &vplugins::registerKeychainStoragePlugin,
                    QStringLiteral("vintor/keychain_storage"));
    }
};

/// The arguments naming the item `key`, with `value` when it is given.
inline QVariantMap item(const QString &key, const QVariant &value = {})
{
    QVariantMap map{{QStringLiteral("key"), key}};
    if (value.isValid())
        map.insert(QStringLiteral("value"), value);
    return map;
}

} // namespace keychain_test
