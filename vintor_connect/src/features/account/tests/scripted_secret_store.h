#pragma once

#include "features/account/data/secret_store.h"

#include <QStringList>

#include <qcoro/qcorotimer.h>

#include <chrono>

using namespace vintor;

namespace vintor_test {

/// A store in memory whose operations take a turn of the event loop, can be told to fail, and
/// are recorded ("read k", "write k=value", "remove k").
class ScriptedSecretStore : public MemorySecretStore
{
public:
    bool failReads = false;
    bool failWrites = false;
    bool failRemoves = false;
    QStringList operations;
    /// Operations started and not yet ended, those nobody waits for included.
    int running = 0;

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        operations.append(QStringLiteral("read ") + key);
        const Running counted(running);
        auto pause = QCoro::sleepFor(std::chrono::milliseconds(1));
        co_await pause;
        if (failReads)
            throw SecretStoreError(QStringLiteral("keychain_locked"), QStringLiteral("locked"));
        auto reading = MemorySecretStore::read(key);
        co_return co_await reading;
    }

    QCoro::Task<void> write(QString key, QString value) override
    {
        operations.append(QStringLiteral("write ") + key + QLatin1Char('=') + value);
        const Running counted(running);
        auto pause = QCoro::sleepFor(std::chrono::milliseconds(1));
        co_await pause;
        if (failWrites)
            throw SecretStoreError(QStringLiteral("keychain_locked"), QStringLiteral("refused"));
        auto writing = MemorySecretStore::write(key, value);
        co_await writing;
    }

    QCoro::Task<void> remove(QString key) override
    {
        operations.append(QStringLiteral("remove ") + key);
        const Running counted(running);
        auto pause = QCoro::sleepFor(std::chrono::milliseconds(1));
        co_await pause;
        if (failRemoves)
            throw SecretStoreError(QStringLiteral("keychain_locked"), QStringLiteral("refused"));
        auto removing = MemorySecretStore::remove(key);
        co_await removing;
    }

    /// Puts a secret in place without recording it.
    void seed(const QString &key, const QString &value)
    {
        auto writing = MemorySecretStore::write(key, value);
        Q_UNUSED(writing);
    }

private:
    /// Counts one operation for as long as its coroutine runs, however it ends.
    struct Running
    {
        explicit Running(int &count) : count(count) { ++count; }
        ~Running() { --count; }
        Running(const Running &) = delete;
        Running &operator=(const Running &) = delete;
        int &count;
    };
};

} // namespace vintor_test
