// Stores N lines for the start-up benchmark, as a user's earlier runs would have left them:
// one central on the given registrar port and N lines marked for automatic registration, with
// their passwords in the plain password file, through the real SQLite plug-in. Runs in the
// HOME/XDG folders it is given by the environment. With AUTO_ANSWER_LINE (a line's id, such as
// "linea-banco000"), that line answers its calls by itself.
//
//   bench_shell_seed LINES PORT [AUTO_ANSWER_LINE]
#include "accounts_test_support.h"
#include "app/app_identity.h"
#include "data/morvane_data.h"
#include "features/account/account.h"
#include "features/autoanswer/autoanswer.h"
#include "features/centrals/centrals.h"
#include "features/lines/lines.h"
#include "storage/morvane_storage.h"
#include "storage/sqlite_storage_driver.h"

#include <vengine/engine.h>
#include <vplugins/keychain_plugin.h>
#include <vplugins/sqlite_plugin.h>

#include <QApplication>

#include <cstdio>

using namespace vintor;
using namespace accounts_test;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: bench_shell_seed LINES PORT [AUTO_ANSWER_LINE]\n");
        return 2;
    }
    const int lines = QString::fromLocal8Bit(argv[1]).toInt();
    const int port = QString::fromLocal8Bit(argv[2]).toInt();
    installAppIdentity();
    vengine::Engine uiEngine;
    vplugins::registerSqlitePlugin(
        uiEngine.plugins()->registrarForPlugin(QStringLiteral("SqlitePlugin")));
    // Switching to the plain file reads what the keychain holds first.
    vplugins::registerKeychainStoragePlugin(
        uiEngine.plugins()->registrarForPlugin(QStringLiteral("KeychainStoragePlugin")));
    installShippedConfig();
    StateScope scope;
    Central::Fields f;
    f.id = QStringLiteral("pbx-bench");
    f.name = QStringLiteral("Kamailio de prueba");
    f.domain = QStringLiteral("127.0.0.1");
    f.port = port;
    const Central central(f);
    await(centralsProvider.read(scope)->loaded());
    await(centralsProvider.read(scope)->save(central));
    if (!await(plainPasswordStorageProvider.read(scope)->set(true)).isSuccess()) {
        std::fprintf(stderr, "bench_shell_seed: plain password storage refused (a keychain must "
                             "answer: run under tests/support/with-keyring.sh)\n");
        return 1;
    }
    AccountRepository *repository = accountRepositoryProvider.read(scope);
    for (int i = 0; i < lines; ++i) {
        const QString user = QStringLiteral("banco%1").arg(i, 3, 10, QLatin1Char('0'));
        SipAccount::Fields a;
        a.id = QStringLiteral("linea-") + user;
        a.label = QStringLiteral("Línea ") + user;
        a.username = user;
        const SipAccountModel line(central.applyTo(SipAccount(a)), true, central.id());
        const Result<void> saved = await(repository->save(line, QStringLiteral("pw-") + user));
        if (!saved.isSuccess()) {
            std::fprintf(stderr, "bench_shell_seed: %s\n", qPrintable(saved.toString()));
            return 1;
        }
    }
    if (argc == 4) {
        const LineModeSources modes{*lineModesProvider.read(scope), *autoAnswerProvider.read(scope),
                                    *greetingsProvider.read(scope)};
        if (!await(setLineMode(modes, QString::fromLocal8Bit(argv[3]), LineMode::autoAnswer))) {
            std::fprintf(stderr, "bench_shell_seed: the line's mode was not stored\n");
            return 1;
        }
    }
    scope.dispose();
    await(SqliteStorageDriver::shared().resetForTesting());
    return 0;
}
