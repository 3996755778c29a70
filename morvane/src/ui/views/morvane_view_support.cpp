/*
 * Answers questions QML asks about a window and the running configuration. The layout queries turn
 * a window into screen metrics and put those through `MorvaneScreenQueries`, while the header
 * methods add the configured height and leave the sizing to `MorvaneHeaderMetrics`. Nothing is
 * cached here, so a view has to ask again after its window or the configuration changes.
 * Configuration is read only once `Morvane::isInitialized()` holds; before that, built-in values
 * stand in.
 */
#include "morvane_view_support.h"

#include "config/morvane_config.h"
#include "core/device_profiles/morvane_device_profile_manager.h"
#include "core/morvane.h"
#include "haptics/morvane_haptics.h"
#include "i18n/morvane_i18n.h"
#include "stack/morvane_stack_controller.h"
#include "workspace/morvane_workspace_layout.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace morvane {

namespace {

// Nullopt before start-up as well as when no height is set, so callers need just one fallback, the
// default inside `MorvaneHeaderMetrics`.
std::optional<double> configuredHeaderHeight()
{
    return Morvane::isInitialized() ? Morvane::config().ui().workspace.headerHeight : std::nullopt;
}

bool profileIsPhoneOrTablet(QQuickWindow *window)
{
    // Without a window the answer is false, which gives headers the desktop sizing.
    if (!window)
        return false;
    const MorvaneScreenMetrics metrics = metricsOf(window);
    return MorvaneScreenQueries::isPhone(metrics) || MorvaneScreenQueries::isTablet(metrics);
}

} // namespace

MorvaneHeaderMetrics MorvaneViewSupport::paneHeader(QQuickWindow *window) const
{
    return MorvaneHeaderMetrics::pane(configuredHeaderHeight(), profileIsPhoneOrTablet(window));
}

MorvaneHeaderMetrics MorvaneViewSupport::stackHeader(QQuickWindow *window, bool hasSubtitle) const
{
    // With a subtitle the configured height has no effect, because `stack` then starts from 44.
    return MorvaneHeaderMetrics::stack(configuredHeaderHeight(), profileIsPhoneOrTablet(window),
                                       hasSubtitle);
}

bool MorvaneViewSupport::pinningAllowed(QQuickWindow *window) const
{
    return window && MorvaneScreenQueries::allowPinning(metricsOf(window));
}

bool MorvaneViewSupport::phoneOrTablet(QQuickWindow *window) const
{
    return profileIsPhoneOrTablet(window);
}

bool MorvaneViewSupport::largeDesktopLandscape(QQuickWindow *window) const
{
    return window && MorvaneScreenQueries::isLargeDesktopLandscape(metricsOf(window));
}

bool MorvaneViewSupport::dockedLayout(QQuickWindow *window) const
{
    const MorvaneScreenMetrics metrics = metricsOf(window);
    return window && MorvaneScreenQueries::isDesktop(metrics) &&
           !MorvaneScreenQueries::isCompact(metrics);
}

bool MorvaneViewSupport::fullWidthDrawer(QQuickWindow *window) const
{
    const MorvaneScreenMetrics metrics = metricsOf(window);
    return window && (MorvaneScreenQueries::isPhone(metrics) ||
                      MorvaneScreenQueries::isTabletPortrait(metrics));
}

QVariantMap MorvaneViewSupport::branding() const
{
    const bool initialized = Morvane::isInitialized();
    // Turns an unset text into an empty string, so QML finds a string under each key.
    auto text = [](const std::optional<QString> &value) { return value.value_or(QString()); };
    if (!initialized)
        return {{QStringLiteral("initialized"), false},
                {QStringLiteral("name"), QStringLiteral("Kestrow Morvane")},
                {QStringLiteral("tagline"), QString()},
                {QStringLiteral("versionText"), QString()},
                {QStringLiteral("footerText"), QStringLiteral("Powered by Kestrow Morvane")}};
    // Taken only past the check above; both maps carry the same keys, so a new key belongs in
    // both.
    const MorvaneConfig &config = Morvane::config();
    return {{QStringLiteral("initialized"), true},
            {QStringLiteral("name"), config.name},
            {QStringLiteral("tagline"), text(config.branding.tagline)},
            {QStringLiteral("versionText"), text(config.branding.versionText)},
            {QStringLiteral("footerText"), text(config.branding.footerText)}};
}

QString MorvaneViewSupport::translate(const QString &key, const QString &fallback) const
{
    return MorvaneI18n::translate(key, fallback);
}

void MorvaneViewSupport::haptic() const
{
    MorvaneHaptics::shared()->trigger(MorvaneHaptic::selection);
}

// Climbs the visual parents (`parentItem`), not the QObject parents, and tests `from` itself
// first. An item without the property yields an invalid variant and so doesn't match a non-empty
// kind. A null `from` gives null.
QQuickItem *MorvaneViewSupport::nearestScope(QQuickItem *from, const QString &kind) const
{
    for (QQuickItem *item = from; item; item = item->parentItem()) {
        if (item->property("morvaneScope").toString() == kind)
            return item;
    }
    return nullptr;
}

void MorvaneViewSupport::setPinnedSilently(QObject *stack, bool pinned) const
{
    // The cast yields null for a null `stack` or another type, and the call then does nothing.
    if (auto *controller = qobject_cast<MorvaneStackController *>(stack))
        controller->setPinnedSilently(pinned);
}

QColor MorvaneViewSupport::withAlpha(const QColor &color, int alpha) const
{
    QColor c = color;
    c.setAlpha(alpha);
    return c;
}

} // namespace morvane
