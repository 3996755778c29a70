/*
 * Applies the window title, the device profile's text scale and the default locale in one pass,
 * run at construction and again on each connected signal. A pass counts itself and ends with
 * rebuilt(), whether or not a value changed.
 */
#include "features/shell/presentation/app_frame.h"

#include "core/device_profiles/morvane_device_profile_manager.h"
#include "core/screen/morvane_screen_metrics.h"
#include "i18n/morvane_i18n.h"
#include "theme/morvane_theme_manager.h"

#include <QLocale>

#include "vintor_namespace.h"

namespace vintor {

AppFrame::AppFrame(QQuickWindow *window, QObject *parent) : QObject(parent), _window(window)
{
    const auto build = [this] { _build(); };
    connect(morvane::MorvaneDeviceProfileManager::shared(),
            &morvane::MorvaneDeviceProfileManager::stateChanged, this, build);
    connect(morvane::MorvaneI18n::localeNotifier(), &morvane::MorvaneLocaleNotifier::localeChanged,
            this, build);
    if (window) {
        // The size decides the profile (a narrow window is not a desktop landscape one).
        connect(window, &QWindow::widthChanged, this, build);
        connect(window, &QWindow::heightChanged, this, build);
        connect(window, &QWindow::screenChanged, this, build);
    }
    // Runs inside the constructor, so this first rebuilt() comes before a caller can connect to
    // it.
    _build();
}

void AppFrame::_build()
{
    ++_builds;
    // Null if no window was given or it is already destroyed; the locale is still applied then.
    if (_window) {
        _window->setTitle(QStringLiteral("Vintor Doduror"));
        const morvane::MorvaneDeviceProfileConfig config =
            morvane::MorvaneScreenQueries::deviceConfig(morvane::metricsOf(_window));
        morvane::MorvaneThemeManager::shared()->setTextScale(config.fontScale);
    }
    const QLocale locale(morvane::MorvaneI18n::currentLocale().toString());
    // QLocale() is the current default, so an unchanged locale is not set again.
    if (locale != QLocale())
        QLocale::setDefault(locale);
    Q_EMIT rebuilt();
}

} // namespace vintor
