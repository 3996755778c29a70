#include "secret_service_probe.h"

#if defined(Q_OS_LINUX)
#include <QCoroDBusPendingCall>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingReply>
#include <QMap>

#include <dlfcn.h>
#endif

namespace vplugins::keychain {

#if defined(Q_OS_LINUX)

namespace {

const QString secretsService = QStringLiteral("org.freedesktop.secrets");
constexpr int probeTimeoutMs = 5000;

using Attributes = QMap<QString, QString>;

} // namespace

QCoro::Task<ItemState> lookUpItem(QString service, QString key)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return ItemState::Unknown;
    qDBusRegisterMetaType<Attributes>();
    // QtKeychain files its items under these two attributes; SearchItems matches them without
    // unlocking and answers the unlocked and the locked matches apart.
    QDBusMessage message = QDBusMessage::createMethodCall(
        secretsService, QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
    const Attributes attributes{{QStringLiteral("server"), service}, {QStringLiteral("user"), key}};
    message << QVariant::fromValue(attributes);
    // Only ask a service that already runs (QtKeychain's own call has started it if it could
    // be started): a look-up must never start a keyring daemon of its own.
    message.setAutoStartService(false);
    const QDBusPendingCall pending = bus.asyncCall(message, probeTimeoutMs);
    const QDBusMessage answer = co_await pending;
    const QDBusPendingReply<QList<QDBusObjectPath>, QList<QDBusObjectPath>> reply = answer;
    if (reply.isError())
        co_return ItemState::Unknown;
    if (!reply.argumentAt<0>().isEmpty())
        co_return ItemState::Unlocked;
    if (!reply.argumentAt<1>().isEmpty())
        co_return ItemState::Locked;
    co_return ItemState::Absent;
}

QCoro::Task<bool> keychainServiceReachable()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return false;
    QDBusConnectionInterface *daemon = bus.interface();
    if (!daemon)
        co_return true;
    const QDBusPendingCall ownedCall =
        daemon->asyncCall(QStringLiteral("NameHasOwner"), secretsService);
    const QDBusMessage ownedAnswer = co_await ownedCall;
    const QDBusPendingReply<bool> owned = ownedAnswer;
    if (owned.isError())
        co_return true;
    if (owned.value())
        co_return true;
    const QDBusPendingCall activatableCall =
        daemon->asyncCall(QStringLiteral("ListActivatableNames"));
    const QDBusMessage activatableAnswer = co_await activatableCall;
    const QDBusPendingReply<QStringList> activatable = activatableAnswer;
    co_return activatable.isError() || activatable.value().contains(secretsService);
}

bool forgetSecretServiceConnection()
{
    // QtKeychain reaches the service through libsecret, loaded at run time; only a library
    // already loaded is asked, never loaded here.
    void *library = ::dlopen("libsecret-1.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (!library)
        return false;
    using Disconnect = void (*)();
    const auto disconnect =
        reinterpret_cast<Disconnect>(::dlsym(library, "secret_service_disconnect"));
    if (disconnect)
        disconnect();
    ::dlclose(library);
    return disconnect != nullptr;
}

#else

QCoro::Task<ItemState> lookUpItem(QString, QString)
{
    co_return ItemState::Unknown;
}

QCoro::Task<bool> keychainServiceReachable()
{
    co_return true;
}

bool forgetSecretServiceConnection()
{
    return false;
}

#endif

} // namespace vplugins::keychain
