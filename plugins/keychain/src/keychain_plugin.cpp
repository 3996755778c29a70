#include "vplugins/keychain_plugin.h"

#include "secret_service_probe.h"

#include <vengine/application_identity.h>
#include <vengine/method_channel.h>
#include <vengine/plugin_registry.h>
#include <vengine/serial_calls.h>

#include <qt6keychain/keychain.h>

#include <QCoroSignal>
#include <QCoroTask>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

// Awaited tasks and awaitables are built in named locals first: GCC 12 can destroy
// temporaries of a co_await expression twice.

namespace vplugins {

namespace {

Q_LOGGING_CATEGORY(lcKeychain, "vintor.plugins.keychain", QtWarningMsg)

const QString channelName = QStringLiteral("vintor/keychain_storage");

namespace Code {
const QString badArgs = QStringLiteral("bad_args");
const QString locked = QStringLiteral("keychain_locked");
const QString unavailable = QStringLiteral("keychain_unavailable");
const QString error = QStringLiteral("keychain_error");
} // namespace Code

using keychain::ItemState;
using vengine::MethodOutcome;

struct Item
{
    QString service;
    QString key;
};

/// The end of one QtKeychain job. `text` holds a read secret and must never be logged.
struct JobOutcome
{
    QKeychain::Error error = QKeychain::NoError;
    QString message;
    QString text;
};

struct DeleteLater
{
    void operator()(QObject *object) const { object->deleteLater(); }
};

MethodOutcome badArgs(const QString &message)
{
    return MethodOutcome::error(Code::badArgs, message);
}

/// Reads the service and key of a call; on a bad argument returns nothing and sets `error`.
std::optional<Item> parseItem(const QVariant &arguments, QString *error)
{
    if (arguments.typeId() != QMetaType::QVariantMap) {
        *error = QStringLiteral("arguments must be a map");
        return std::nullopt;
    }
    const QVariantMap map = arguments.toMap();
    Item item{vengine::applicationIdentity().keychainService, {}};
    const QVariant service = map.value(QStringLiteral("service"));
    if (!service.isValid() || service.isNull()) {
        if (item.service.isEmpty()) {
            *error = QStringLiteral("\"service\" is missing and the application names no "
                                    "keychain service");
            return std::nullopt;
        }
    } else {
        if (service.typeId() != QMetaType::QString || service.toString().isEmpty()) {
            *error = QStringLiteral("\"service\" must be a non-empty string");
            return std::nullopt;
        }
        item.service = service.toString();
    }
    const QVariant key = map.value(QStringLiteral("key"));
    if (key.typeId() != QMetaType::QString || key.toString().isEmpty()) {
        *error = QStringLiteral("\"key\" must be a non-empty string");
        return std::nullopt;
    }
    item.key = key.toString();
    return item;
}

QCoro::Task<JobOutcome> runJobOnce(QKeychain::Job *rawJob)
{
    // Not auto-deleted: the job must stay readable until this coroutine has taken its results.
    std::unique_ptr<QKeychain::Job, DeleteLater> job(rawJob);
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    auto finished = qCoro(job.get(), &QKeychain::Job::finished);
    job->start();
    co_await std::move(finished);
    JobOutcome outcome{job->error(), job->errorString(), {}};
    if (outcome.error == QKeychain::NoError) {
        if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(job.get()))
            outcome.text = read->textData();
    }
    co_return outcome;
}

/// Runs the job `make` gives. A keychain service that restarted since the process first
/// reached it (a keyring that came back) refuses every call through the old connection: after a
/// failure of another kind than the item's, the connection is dropped and the job runs once more.
QCoro::Task<JobOutcome> runJob(std::function<QKeychain::Job *()> make)
{
    auto first = runJobOnce(make());
    JobOutcome outcome = co_await first;
    if (outcome.error != QKeychain::OtherError || !keychain::forgetSecretServiceConnection())
        co_return outcome;
    auto again = runJobOnce(make());
    co_return co_await again;
}

/// Turns a failed job into the channel's error, telling a missing service apart.
QCoro::Task<MethodOutcome> failure(JobOutcome outcome)
{
    switch (outcome.error) {
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        co_return MethodOutcome::error(Code::locked, outcome.message);
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        co_return MethodOutcome::error(Code::unavailable, outcome.message);
    default:
        break;
    }
    auto keychainServiceReachableTask = keychain::keychainServiceReachable();
    const bool reachable = co_await keychainServiceReachableTask;
    if (!reachable)
        co_return MethodOutcome::error(Code::unavailable, outcome.message);
    co_return MethodOutcome::error(Code::error, outcome.message);
}

/// QtKeychain reports an item of a locked keyring as not found; only the secret service can
/// tell the two apart. A locked item must not pass for a missing one: a caller would then
/// write over, or give up, secrets it merely could not read.
QCoro::Task<std::optional<MethodOutcome>> lockedInstead(Item item)
{
    auto lookUpItemTask = keychain::lookUpItem(item.service, item.key);
    const ItemState state = co_await lookUpItemTask;
    if (state == ItemState::Locked) {
        co_return MethodOutcome::error(
            Code::locked, QStringLiteral("The keyring that holds this item is locked"));
    }
    co_return std::nullopt;
}

QCoro::Task<MethodOutcome> readItem(Item item)
{
    auto runJobTask = runJob([item] {
        auto *job = new QKeychain::ReadPasswordJob(item.service);
        job->setKey(item.key);
        return job;
    });
    JobOutcome outcome = co_await runJobTask;
    if (outcome.error == QKeychain::NoError)
        co_return MethodOutcome::success(std::move(outcome.text));
    if (outcome.error != QKeychain::EntryNotFound) {
        auto failureTask = failure(std::move(outcome));
        MethodOutcome failed = co_await failureTask;
        co_return failed;
    }
    auto lockedInsteadTask = lockedInstead(item);
    const std::optional<MethodOutcome> locked = co_await lockedInsteadTask;
    if (locked)
        co_return *locked;
    co_return MethodOutcome::success(QVariant::fromValue(nullptr));
}

QCoro::Task<MethodOutcome> containsItem(Item item)
{
    // The same read, answered as whether the item exists (a missing one reads as null).
    auto readTask = readItem(std::move(item));
    MethodOutcome outcome = co_await readTask;
    if (outcome.kind == MethodOutcome::Kind::Success)
        outcome.value = outcome.value.typeId() != QMetaType::Nullptr;
    co_return outcome;
}

QCoro::Task<MethodOutcome> writeItem(Item item, QString value)
{
    auto runJobTask = runJob([item, value] {
        auto *job = new QKeychain::WritePasswordJob(item.service);
        job->setKey(item.key);
        job->setTextData(value);
        return job;
    });
    JobOutcome outcome = co_await runJobTask;
    if (outcome.error == QKeychain::NoError)
        co_return MethodOutcome::success(QVariant::fromValue(nullptr));
    auto failureTask = failure(std::move(outcome));
    MethodOutcome failed = co_await failureTask;
    co_return failed;
}

QCoro::Task<MethodOutcome> deleteItem(Item item)
{
    auto runJobTask = runJob([item] {
        auto *job = new QKeychain::DeletePasswordJob(item.service);
        job->setKey(item.key);
        return job;
    });
    JobOutcome outcome = co_await runJobTask;
    if (outcome.error != QKeychain::NoError && outcome.error != QKeychain::EntryNotFound) {
        auto failureTask = failure(std::move(outcome));
        MethodOutcome failed = co_await failureTask;
        co_return failed;
    }
    // A locked item is left in place while QtKeychain may report success or "not found".
    auto lockedInsteadTask = lockedInstead(item);
    const std::optional<MethodOutcome> locked = co_await lockedInsteadTask;
    if (locked)
        co_return *locked;
    co_return MethodOutcome::success(QVariant::fromValue(nullptr));
}

/// The channel's handler. Calls are queued and run one at a time, in arrival order, so that a
/// read always sees the writes and deletes sent before it.
class KeychainStoragePlugin : public QObject
{
public:
    KeychainStoragePlugin(vengine::BinaryMessenger *messenger, QObject *parent)
        : QObject(parent), _channel(channelName, messenger)
    {
        QPointer<KeychainStoragePlugin> self(this);
        _channel.setMethodCallHandler(
            [self](const vengine::MethodCall &call, vengine::MethodResult result) {
                if (self)
                    self->handle(call, std::move(result));
            });
    }

    ~KeychainStoragePlugin() override { _channel.setMethodCallHandler({}); }

private:
    using Operation = vengine::SerialCalls::Operation;

    void handle(const vengine::MethodCall &call, vengine::MethodResult result)
    {
        const QString &method = call.method;
        if (method != QLatin1String("write") && method != QLatin1String("read") &&
            method != QLatin1String("delete") && method != QLatin1String("containsKey")) {
            result.notImplemented();
            return;
        }
        QString error;
        const std::optional<Item> item = parseItem(call.arguments, &error);
        if (!item) {
            result.answer(badArgs(error));
            return;
        }
        Operation operation;
        if (method == QLatin1String("write")) {
            const QVariant value = call.arguments.toMap().value(QStringLiteral("value"));
            if (value.typeId() != QMetaType::QString) {
                result.answer(badArgs(QStringLiteral("\"value\" must be a string")));
                return;
            }
            // The keychain would give back only the text before a NUL character.
            if (value.toString().contains(QChar(u'\0'))) {
                result.answer(
                    badArgs(QStringLiteral("\"value\" must be a string without NUL characters")));
                return;
            }
            operation = [item = *item, value = value.toString()] { return writeItem(item, value); };
        } else if (method == QLatin1String("read")) {
            operation = [item = *item] { return readItem(item); };
        } else if (method == QLatin1String("delete")) {
            operation = [item = *item] { return deleteItem(item); };
        } else {
            operation = [item = *item] { return containsItem(item); };
        }
        _calls.enqueue(std::move(operation), std::move(result));
    }

    vengine::MethodChannel _channel;
    /// Calls run one at a time, in the order they arrive.
    vengine::SerialCalls _calls{
        Code::error,
        [](const QString &text) { qCWarning(lcKeychain) << "keychain call failed:" << text; },
        this};
};

} // namespace

void registerKeychainStoragePlugin(vengine::PluginRegistrar *registrar)
{
    new KeychainStoragePlugin(registrar->messenger(), registrar->owner());
}

} // namespace vplugins
