// The scope's own SIP engine, the liblinphone one, under the user's folders.
#include "app/composition.h"
#include "engine_test_support.h"
#include "features/call/call.h"
#include "platform/app_paths.h"

#include <QDir>

#include <vtest/await.h>

using namespace vintor;

TEST(SipControllerLinphone, Providers_ScopeEngine_UsesUserFoldersAndSurvivesScopeEnd)
{
    // GIVEN a registrar and the application's controller from a state scope
    QTemporaryDir dir;
    KamailioRegistrar registrar(dir.path());
    ASSERT_TRUE(registrar.start()) << registrar.log().toStdString();
    auto scope = std::make_unique<StateScope>();
    SipController *controller = sipControllerProvider.read(*scope);
    auto *engine = qobject_cast<LinphoneSipEngine *>(sipEngineProvider.read(*scope));
    ASSERT_TRUE(engine);
    EXPECT_EQ(controller->engine(), engine);
    EXPECT_FALSE(engine->hasCore());
    // WHEN a line registers through it
    const auto registered = awaitTask(controller->connect(
        testAccount(QStringLiteral("l1"), QStringLiteral("bob"), registrar.port()),
        testPassword(QStringLiteral("bob"))));
    ASSERT_TRUE(registered.isSuccess()) << registered.toString().toStdString();
    // THEN the engine keeps its data under the data folder and its log in the session folder
    EXPECT_TRUE(QDir(appDataDir() + QStringLiteral("/linphone")).exists());
    const QStringList logs = QDir(sessionLogDir()).entryList(QDir::Files);
    EXPECT_FALSE(logs.filter(QStringLiteral("linphone")).isEmpty())
        << logs.join(QLatin1Char(' ')).toStdString();
    // WHEN the scope ends while the line is registered
    scope.reset();
    // THEN the engine's dispose, cut short by the engine's release, ends quietly
    vtest::runFor(3500); // nothing faults while what is left of it runs out
}
