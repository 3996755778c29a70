#include "app_delegate.h"
#include "main_window.h"
#include "single_instance.h"
#include "termination_signals.h"
#ifdef VINTOR_HOST_WAYLAND
#include "wayland_session.h"
#endif

#include <vengine/app_loader.h>
#include <vengine/engine.h>

#include <QApplication>
#include <QFileInfo>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <cstdio>

int main(int argc, char **argv)
{
#ifdef VINTOR_HOST_WAYLAND
    vhost::chooseInputContextForSeatlessWayland();
#endif
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vintor Doduror"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vintor Doduror"));
    QApplication::setDesktopFileName(QStringLiteral("vintor-doduror"));
    // Qt Quick draws with its software renderer unless the environment picks another
    // (QT_QUICK_BACKEND, QSG_RHI_BACKEND): the window is still nearly all the time, and an
    // OpenGL stack (Mesa's llvmpipe on a machine without a GPU) holds some 100 MB and a dozen
    // threads for it.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") &&
        qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);

    vhost::SingleInstance instance(QStringLiteral("vintor-doduror"));
    switch (instance.start()) {
    case vhost::SingleInstance::Role::Secondary:
        return 0;
    case vhost::SingleInstance::Role::Failed:
        std::fprintf(stderr, "Vintor Doduror: cannot tell whether another instance is running\n");
        return 1;
    case vhost::SingleInstance::Role::Primary:
        break;
    }

    vhost::AppDelegate delegate;
    // A termination signal ends the program the way a closed window does: through App.
    vhost::TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &vhost::TerminationSignals::received, &delegate,
                     [] { vhost::AppDelegate::terminate(); });
    QObject::connect(&instance, &vhost::SingleInstance::activationRequested, &delegate,
                     [&](const QString &activationToken) {
                         // Qt's Wayland window takes the token from here when it asks to be
                         // activated.
                         if (!activationToken.isEmpty())
                             qputenv("XDG_ACTIVATION_TOKEN", activationToken.toUtf8());
                         const auto *window = vhost::MainWindow::main();
                         delegate.applicationShouldHandleReopen(window && window->isVisible());
                     });

    vhost::MainWindow window;
    window.setTitle(QStringLiteral("Vintor Doduror"));
    window.resize(1440, 900);
    window.setMinimumSize(QSize(420, 560));

    QString library;
    for (const QString &candidate :
         vengine::AppLoader::defaultLibraryPaths(QCoreApplication::applicationDirPath())) {
        if (QFileInfo::exists(candidate)) {
            library = candidate;
            break;
        }
    }
    QString error = QStringLiteral("libApp not found beside the program");
    if (library.isEmpty() || !window.awakeFromNib(library, QCoreApplication::arguments(), &error)) {
        std::fprintf(stderr, "Vintor Doduror: cannot load the application: %s\n",
                     qPrintable(error));
        return 1;
    }
    // App's start-up runs on the event loop; when it fails the program ends with its code.
    QObject::connect(window.viewController()->engine(), &vengine::Engine::entryFailed, &app,
                     [](int exitCode) { QCoreApplication::exit(exitCode); });
    window.showCentred(QSize(1440, 900));
    return app.exec();
}
