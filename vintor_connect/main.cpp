// The application library's entry. The host's engine runs it on the event loop once the
// window and the native plug-ins are in place; it must return as soon as its start-up is
// under way.
#include "app/app.h"
#include "app/app_identity.h"
#include "core/detach.h"
#include "features/diagnostics/domain/diagnostic_log.h"

#include <vengine/engine.h>

#include <QUrl>

int main(int argc, char **argv)
{
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    // Named before anything reads a folder, the keychain or the configuration.
    vintor::installAppIdentity();
    auto *engine = vengine::Engine::instance();
    if (!engine)
        return 1;
    // Work nobody waits for reports its errors to the session's log.
    morvane::setDetachedErrorSink([](const QString &what, const QString &error) {
        vintor::logDiagnostic(QStringLiteral("Error"), what + QStringLiteral(": ") + error);
    });
    auto *app = new vintor::App(engine);
    // Every request to exit, the host's and App's own, ends in App's exit handler.
    engine->setExitRequestHandler([app] { return app->answerExitRequest(); });
    app->start();
    return engine->loadRoot(QUrl(QStringLiteral("qrc:/vintor/Root.qml"))) ? 0 : 1;
}
