#pragma once
// What the end-to-end tests of the real program set up before and at its start: one central
// on the local registrar with its lines stored through the program's own plug-ins, and the
// program started until the registrar holds those lines.
#include "accounts_test_support.h"
#include "data/morvane_data.h"
#include "features/account/account.h"
#include "features/centrals/centrals.h"
#include "fresh_stores.h"
#include "storage/morvane_storage.h"
#include "storage/sqlite_storage_driver.h"

#include <vengine/engine.h>
#include <vplugins/keychain_plugin.h>
#include <vplugins/sqlite_plugin.h>
#include <vtest/await.h>
#include <vtest/kamailio_registrar.h>
#include <vtest/test_process.h>

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>

namespace vintor_e2e {

/// One line to store: its user on the registrar (its id is "linea-<user>") and its label.
struct StoredLine
{
    QString user;
    QString label;
};

/// The lines of `users`, each labelled "Línea <user>".
inline QList<StoredLine> linesOf(const QStringList &users)
{
    QList<StoredLine> lines;
    for (const QString &user : users)
        lines.append({user, QStringLiteral("Línea ") + user});
    return lines;
}

/// One central on the registrar at 127.0.0.1 and its lines, marked for automatic registration.
struct StoredLines
{
    QString centralId;
    QString centralName;
    quint16 port = 0;
    QList<StoredLine> lines;
    /// The passwords in the plain password file rather than in the keychain.
    bool plainPasswords = false;
};

/// Stores `stored` under the shipped configuration through the program's own plug-ins
/// (records in SQLite, passwords in the keychain or the plain file), then starts the stores
/// afresh so that the program reads them from the files.
inline void storeLines(const StoredLines &stored)
{
    using namespace vintor;
    vengine::Engine uiEngine;
    vplugins::registerSqlitePlugin(
        uiEngine.plugins()->registrarForPlugin(QStringLiteral("SqlitePlugin")));
    vplugins::registerKeychainStoragePlugin(
        uiEngine.plugins()->registrarForPlugin(QStringLiteral("KeychainStoragePlugin")));
    accounts_test::installShippedConfig();
    restartStores();
    StateScope setup;
    Central::Fields f;
    f.id = stored.centralId;
    f.name = stored.centralName;
    f.domain = QStringLiteral("127.0.0.1");
    f.port = stored.port;
    const Central central(f);
    vtest::await(centralsProvider.read(setup)->loaded());
    vtest::await(centralsProvider.read(setup)->save(central));
    AccountRepository *repository = accountRepositoryProvider.read(setup);
    if (stored.plainPasswords) {
        const Result<void> plain =
            vtest::await(plainPasswordStorageProvider.read(setup)->set(true));
        ASSERT_TRUE(plain.isSuccess()) << plain.toString().toStdString();
    }
    for (const StoredLine &one : stored.lines) {
        SipAccount::Fields a;
        a.id = QStringLiteral("linea-") + one.user;
        a.label = one.label;
        a.username = one.user;
        const SipAccountModel line(central.applyTo(SipAccount(a)), true, central.id());
        const Result<void> saved =
            vtest::await(repository->save(line, vtest::testPassword(one.user)));
        ASSERT_TRUE(saved.isSuccess()) << saved.toString().toStdString();
    }
    setup.dispose();
    restartStores();
}

/// Starts the real program at `path` with `environment`, its output into `log`, and waits
/// until the registrar holds every one of `users`; false, with the failure added (what is
/// registered, the program's output and `more`), when it does not start or they do not
/// register.
[[nodiscard]] inline bool startRegistering(vtest::TestProcess &program, const QString &path,
                                           const QString &log, const QStringList &environment,
                                           const vtest::KamailioRegistrar &registrar,
                                           const QStringList &users, const std::string &more = {})
{
    if (!program.start(path, {}, log, environment)) {
        ADD_FAILURE() << "the program does not start\n" << vtest::fileText(log).toStdString();
        return false;
    }
    const QSet<QString> all(users.begin(), users.end());
    if (!vtest::waitUntil([&] { return registrar.registeredUsers().contains(all); }, 40000)) {
        ADD_FAILURE() << "registered: "
                      << QStringList(registrar.registeredUsers().values())
                             .join(QStringLiteral(", "))
                             .toStdString()
                      << "\n"
                      << vtest::fileText(log).toStdString() << more;
        return false;
    }
    return true;
}

} // namespace vintor_e2e
