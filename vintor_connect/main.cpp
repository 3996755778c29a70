// The application library's entry. The host's engine runs it on the event loop once the
// window and the native plug-ins are in place; it must return as soon as its start-up is
// under way.
#include "app/app.h"
#include "core/detach.h"
#include "features/diagnostics/domain/diagnostic_log.h"

#include <vengine/engine.h>

#include <QQmlEngine>
#include <QUrl>

int main(int argc, char **argv)
{
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    auto *engine = vengine::Engine::instance();
    if (!engine)
        return 1;
    // Work nobody waits for reports its errors to the session's log.
    morvane::setDetachedErrorSink([](const QString &what, const QString &error) {
        vintor::logDiagnostic(QStringLiteral("Error"), what + QStringLiteral(": ") + error);
    });
    // The softphone's QML modules are compiled in under this prefix.
    engine->qmlEngine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    auto *app = new vintor::App(engine);
    app->start();
    return engine->loadRoot(QUrl(QStringLiteral("qrc:/vintor/Root.qml"))) ? 0 : 1;
}
