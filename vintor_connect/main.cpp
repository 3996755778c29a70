// The application library's entry. The host's engine runs it on the event loop once the
// window and the native plug-ins are in place; it must return as soon as its start-up is
// under way.
#include "app/app.h"
#include "app/app_identity.h"
#include "app/diagnostic_hooks.h"
#include "app/licences.h"
#include "core/detach.h"
#include "core/morvane.h"
#include "features/diagnostics/data/log_categories.h"
#include "i18n/morvane_toolkit_translations.h"
#include "ui/fonts/morvane_fonts.h"
#include "ui/text/morvane_caret_blink.h"
#include "ui/text/morvane_plain_tooltips.h"

#include <vengine/engine.h>

#include <QPointer>
#include <QQmlEngine>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <exception>

using namespace vintor;

namespace {

/// The framework first, then the application and its root view: nothing shows before the
/// framework is up, and a failed start-up ends the program.
QCoro::Task<void> start(QPointer<vengine::Engine> engine)
{
    QString failure;
    try {
        auto initializing = Morvane::initWithJson();
        co_await initializing;
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    if (!failure.isEmpty()) {
        // The engine prints the failure as a warning, which the hooks log under "Error".
        if (engine)
            engine->reportEntryFailure(1, failure);
        else
            qCWarning(lcApp).noquote() << failure;
        co_return;
    }
    if (!engine)
        co_return;
    // The toolkit's own texts (dialog buttons, context menus) follow the frame's locale.
    MorvaneToolkitTranslations::installForPlatform();
    auto *app = new App(engine);
    // Every request to exit, the host's and App's own, ends in App's exit handler.
    engine->setExitRequestHandler([app] { return app->answerExitRequest(); });
    app->start();
    // Tooltips show lines' statuses and callers' numbers: as plain text, as every view does.
    morvane::showToolTipsAsPlainText(*engine->qmlEngine());
    if (!engine->loadRoot(QUrl(QStringLiteral("qrc:/vintor/Root.qml"))))
        engine->reportEntryFailure(1, QStringLiteral("the root view could not be loaded"));
}

} // namespace

int main(int argc, char **argv)
{
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    // Named before anything reads a folder, the keychain or the configuration.
    vintor::installAppIdentity();
    auto *engine = vengine::Engine::instance();
    if (!engine)
        return 1;
    // The log and its hooks exist before any framework code runs: every line the program
    // prints, every QML error and every error of work nobody waits for lands in the log.
    startDiagnosticLog();
    // The fonts are App's own assets; nothing is fetched at run time. The about page lists
    // their licences.
    MorvaneFonts::shared()->install(QStringLiteral(":/assets/fonts"), QStringLiteral("Montserrat"),
                                    QStringLiteral("DejaVu Sans Mono"));
    addLicenceCollector(fontLicenceCollector());
    // The focused number field's caret would keep the window drawing all day.
    morvane::MorvaneCaretBlink::install();
    // The softphone's QML modules are compiled in under this prefix.
    engine->qmlEngine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    // Left running: the task ends on its own, reporting a failure to the engine.
    auto starting = start(engine);
    Q_UNUSED(starting);
    return 0;
}
