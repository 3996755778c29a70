/*
 * Computes the layout values that the shell, header bar and footer bar views read through
 * properties. Window facts pass through stateless calculations for the drawer, the header fold and
 * the footer slots, and the results are stored in the layout object that signals them. The header
 * and footer send input changes through inputsChanged into recompute, while the shell's setters
 * call recompute themselves. Window resizes, device profile changes and locale changes lead to the
 * same recompute. The shell and header stay silent when nothing they track changed, so their
 * bindings can feed each other and settle; the footer signals on each run.
 */
#include "morvane_shell.h"

#include "config/morvane_config.h"
#include "core/device_profiles/morvane_device_profile_manager.h"
#include "core/morvane.h"
#include "haptics/morvane_haptics.h"
#include "i18n/morvane_i18n.h"
#include "theme/morvane_colors.h"
#include "theme/morvane_theme_manager.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace morvane {

namespace {

MorvaneHeaderConfig headerConfig()
{
    return Morvane::isInitialized() ? Morvane::config().ui().headerBar : MorvaneHeaderConfig{};
}

// Empty before start-up. The callers then use their own defaults: 80 for the bar's height, 1 for
// the divider's thickness and the scheme's outline colour.
std::optional<MorvaneFooterConfig> footerConfig()
{
    if (!Morvane::isInitialized())
        return std::nullopt;
    return Morvane::config().ui().footerBar;
}

// Without a window, metrics for 1280 by 800 are assumed, because the constructors run recompute
// before a window has been set.
MorvaneScreenMetrics metricsOfWindow(const QQuickWindow *window)
{
    return window ? metricsOf(window) : MorvaneScreenMetrics{QSizeF(1280, 800), 1.0, 15.0};
}

/// Recomputes `target` whenever `window` is resized, replacing the previous connections.
template <typename T>
void follow(T *target, QQuickWindow *window, QList<QMetaObject::Connection> &connections)
{
    // The old window's connections must go first, or its resizes would keep recomputing a target
    // that now shows in another window. A null window leaves the list empty.
    for (const auto &c : connections)
        QObject::disconnect(c);
    connections.clear();
    if (!window)
        return;
    connections.append(QObject::connect(window, &QWindow::widthChanged, target,
                                        [target] { target->recompute(); }));
    connections.append(QObject::connect(window, &QWindow::heightChanged, target,
                                        [target] { target->recompute(); }));
    // Moving to another screen recomputes too, even when the window's size stays the same.
    connections.append(QObject::connect(window, &QWindow::screenChanged, target,
                                        [target] { target->recompute(); }));
}

// Called once from each constructor, since these sources do not depend on the window. The target
// is the connection's context object, so Qt drops the connection when the target is destroyed and
// the captured pointer is not used afterwards.
template <typename T> void followProfiles(T *target)
{
    QObject::connect(MorvaneDeviceProfileManager::shared(),
                     &MorvaneDeviceProfileManager::stateChanged, target,
                     [target] { target->recompute(); });
    QObject::connect(MorvaneI18n::localeNotifier(), &MorvaneLocaleNotifier::localeChanged, target,
                     [target] { target->recompute(); });
}

/// `isLargeDesktopLandscape`, or a desktop whose window is more than 15 inches across.
bool isLargeDesktop(const MorvaneShellFacts &facts)
{
    // The optional is tested before it is dereferenced; an unknown diagonal does not make a
    // desktop large. The comparison is strict, so exactly 15 inches is not enough.
    return facts.largeDesktopLandscape ||
           (facts.desktop && facts.diagonalInches && *facts.diagonalInches > 15);
}

/// 1 when unset; a negative value counts as 0.
double thickness(std::optional<double> configured)
{
    return std::max(configured.value_or(1.0), 0.0);
}

/// The configured colour, else the scheme's outline-variant line at `alpha`.
QColor dividerOf(const std::optional<QString> &configured, int alpha)
{
    const MorvaneArgb line = MorvaneColors::withAlpha(
        MorvaneColors::argb(MorvaneThemeManager::shared()->colors().outlineVariant), alpha);
    return MorvaneColors::toQColor(MorvaneColors::parseHexColor(configured, line));
}

} // namespace

// --- shell ---

MorvaneShellFacts MorvaneShellFacts::of(const QQuickWindow *window)
{
    const MorvaneScreenMetrics metrics = metricsOfWindow(window);
    MorvaneShellFacts facts;
    facts.compact = MorvaneScreenQueries::isCompact(metrics);
    facts.desktop = MorvaneScreenQueries::isDesktop(metrics);
    facts.largeDesktopLandscape = MorvaneScreenQueries::isLargeDesktopLandscape(metrics);
    facts.phone = MorvaneScreenQueries::isPhone(metrics);
    facts.tabletPortrait = MorvaneScreenQueries::isTabletPortrait(metrics);
    facts.diagonalInches = metrics.diagonalInches;
    return facts;
}

// The steps build on each other: dockable needs largeDesktop and compact, and drawerOpen needs
// both largeDesktop and dockable. For a desktop that is neither large nor compact, an unset choice
// gives an open, docked drawer, and a stored false closes it.
MorvaneShellDecision MorvaneShellDecision::decide(const MorvaneShellFacts &facts,
                                                  std::optional<bool> navDrawerOpen)
{
    MorvaneShellDecision d;
    d.compact = facts.compact;
    d.largeDesktop = isLargeDesktop(facts);
    d.dockable = (facts.desktop || d.largeDesktop) && !d.compact;
    // A large desktop overrides the user's choice. Elsewhere the choice wins, and dockable is
    // merely the default while there is none.
    d.drawerOpen = d.largeDesktop || navDrawerOpen.value_or(d.dockable);
    d.fullWidth = facts.phone || facts.tabletPortrait;
    return d;
}

MorvaneShellLayout::MorvaneShellLayout(QObject *parent) : QObject(parent)
{
    followProfiles(this);
    recompute();
}

void MorvaneShellLayout::setWindow(QQuickWindow *window)
{
    if (_window == window)
        return;
    _window = window;
    // Only a different window gets here, so setting the same one again does not rebuild the
    // connections.
    follow(this, window, _windowConnections);
    Q_EMIT windowChanged();
    recompute();
}

void MorvaneShellLayout::setHeaderShowsMenu(bool shows)
{
    if (_headerShowsMenu == shows)
        return;
    _headerShowsMenu = shows;
    Q_EMIT headerShowsMenuChanged();
    recompute();
}

void MorvaneShellLayout::setHasFooter(bool has)
{
    if (_hasFooter == has)
        return;
    _hasFooter = has;
    Q_EMIT hasFooterChanged();
    recompute();
}

bool MorvaneShellLayout::footerShown() const
{
    return _footerShown;
}

// Also runs as a result of its own signal: a new drawer state can change the header, whose menu
// button state returns through setHeaderShowsMenu. Comparing before storing ends that round trip
// once the values agree.
void MorvaneShellLayout::recompute()
{
    const MorvaneShellDecision next =
        MorvaneShellDecision::decide(MorvaneShellFacts::of(_window), _navDrawerOpen);
    // The footer takes over navigation when neither the drawer nor the header's menu button offers
    // it, so all three conditions must hold.
    const bool footer = _hasFooter && !next.drawerOpen && !_headerShowsMenu;
    if (next == _decision && footer == _footerShown)
        return;
    _decision = next;
    _footerShown = footer;
    Q_EMIT changed();
}

void MorvaneShellLayout::toggleNavDrawer()
{
    if (_decision.largeDesktop)
        return;
    MorvaneHaptics::shared()->trigger(MorvaneHaptic::selection);
    // Negates the state in effect, not the stored choice. With no choice yet and a docked drawer
    // open by default, the first toggle therefore stores false and closes it.
    _navDrawerOpen = !_decision.drawerOpen;
    recompute();
    // recompute signals only when the decision or the footer changed, but navDrawerOpen also
    // depends on the stored choice. Signalling here covers that case, so listeners can get changed
    // twice for one toggle.
    Q_EMIT changed();
}

void MorvaneShellLayout::closeNavDrawer()
{
    // An empty optional does not equal false, so an undecided drawer goes on and gets an explicit
    // false. On a large desktop the drawer stays open, but the stored false takes effect once the
    // window no longer counts as large.
    if (_navDrawerOpen == false)
        return;
    MorvaneHaptics::shared()->trigger(MorvaneHaptic::selection);
    _navDrawerOpen = false;
    recompute();
    Q_EMIT changed();
}

// --- header ---

MorvaneHeaderFold MorvaneHeaderFold::compute(const QList<int> &counts, std::optional<int> limit,
                                             bool showAll)
{
    MorvaneHeaderFold f;
    const int n = int(counts.size());
    // No limit, a limit below 1 or room for every entry means no folding, and the default result
    // shows everything from index 0.
    if (!limit || *limit < 1 || *limit >= n)
        return f;
    f.folding = true;
    // One of the allowed places goes to the toggle. With counts 0, 2, 0, 1, 4 and a limit of 3, k
    // is 2: the first three entries fold, the badge is 2 and firstShown is 3, or 0 when expanded.
    // A limit of 1 leaves just the toggle.
    const int k = std::clamp(*limit - 1, 0, n);
    for (int i = 0; i < n - k; ++i)
        f.foldedBadge += std::max(counts[i], 0);
    f.firstShown = showAll ? 0 : n - k;
    return f;
}

MorvaneHeaderLayout::MorvaneHeaderLayout(QObject *parent) : QObject(parent)
{
    followProfiles(this);
    // Connected so that setWindow and the MEMBER properties need only emit inputsChanged to bring
    // the results up to date.
    connect(this, &MorvaneHeaderLayout::inputsChanged, this, &MorvaneHeaderLayout::recompute);
    recompute();
}

void MorvaneHeaderLayout::setWindow(QQuickWindow *window)
{
    if (_window == window)
        return;
    _window = window;
    follow(this, window, _windowConnections);
    Q_EMIT inputsChanged();
}

void MorvaneHeaderLayout::recompute()
{
    const MorvaneScreenMetrics metrics = metricsOfWindow(_window);
    const MorvaneHeaderConfig config = headerConfig();
    const MorvaneShellFacts facts = MorvaneShellFacts::of(_window);
    // An undefined or null value from QML counts as unset and leaves the decision to the
    // configuration; an explicit false overrides it.
    const bool hide = _hideOnLargeDesktop.isValid() && !_hideOnLargeDesktop.isNull()
                          ? _hideOnLargeDesktop.toBool()
                          : config.hideMenuButtonOnLargeDesktop;
    const bool showsMenu = _showMenuButton && !(isLargeDesktop(facts) && hide);
    const bool touch =
        MorvaneScreenQueries::isPhone(metrics) || MorvaneScreenQueries::isTablet(metrics);
    const QString menuIcon = touch && config.useMoreVertOnTouch ? QStringLiteral("more_vert")
                             : _isNavOpen                       ? QStringLiteral("menu_open")
                                                                : QStringLiteral("menu");
    // A limit in the configuration takes precedence over the device profile's; when both are
    // empty, nothing folds.
    const std::optional<int> limit =
        config.maxVisibleActions
            ? config.maxVisibleActions
            : MorvaneScreenQueries::deviceConfig(metrics).maxVisibleHeaderIcons;
    const MorvaneHeaderFold fold = MorvaneHeaderFold::compute(_entryCounts, limit, _showAllActions);
    // Only a change notifies: the shell reads the menu button's state back into its layout.
    if (_computed && showsMenu == _showsMenu && menuIcon == _menuIcon && fold == _fold &&
        _tipCount == _entryCounts.size() && _tipShowAll == _showAllActions)
        return;
    // Must be worked out before the fields below are overwritten, since it compares with the
    // previous state. The first run counts as a change, so listeners get an initial signal.
    const bool menuChanged = !_computed || showsMenu != _showsMenu;
    _computed = true;
    _showsMenu = showsMenu;
    _menuIcon = menuIcon;
    _fold = fold;
    // The toggle's tip is built from the entry count and the expanded flag, which can change while
    // the fold stays equal. Remembering both lets such a change notify as well.
    _tipCount = _entryCounts.size();
    _tipShowAll = _showAllActions;
    Q_EMIT changed();
    if (menuChanged)
        Q_EMIT showsMenuButtonChanged();
}

QString MorvaneHeaderLayout::menuTip() const
{
    return _isNavOpen ? QStringLiteral("Cerrar navegación") : QStringLiteral("Abrir navegación");
}

QString MorvaneHeaderLayout::toggleTip() const
{
    return _showAllActions ? QStringLiteral("Colapsar acciones")
                           : QStringLiteral("Ver más acciones (%1)").arg(_entryCounts.size());
}

bool MorvaneHeaderLayout::showIcon() const
{
    return headerConfig().showIcon;
}

bool MorvaneHeaderLayout::showAppName() const
{
    return headerConfig().showAppName;
}

bool MorvaneHeaderLayout::showBrand() const
{
    return headerConfig().showBrand && !brandAsset().isEmpty();
}

QString MorvaneHeaderLayout::brandAsset() const
{
    return Morvane::isInitialized() ? Morvane::config().branding.brandAsset
                                    : MorvaneAppBranding{}.brandAsset;
}

double MorvaneHeaderLayout::dividerThickness() const
{
    return thickness(headerConfig().dividerThickness);
}

QColor MorvaneHeaderLayout::dividerColor() const
{
    return dividerOf(headerConfig().dividerColor, 80);
}

// --- footer ---

double MorvaneFooterSlots::measureItemWidth(const QFont &font, const QString &text,
                                            double textScale)
{
    QFont scaled = font;
    // A font sized in points reports a pixel size of -1, so the scale goes to whichever unit is in
    // use. Rounding a small pixel size could give 0, which Qt does not accept, hence the minimum
    // of 1.
    if (scaled.pixelSize() > 0)
        scaled.setPixelSize(std::max(1, int(std::lround(scaled.pixelSize() * textScale))));
    else
        scaled.setPointSizeF(scaled.pointSizeF() * textScale);
    const double width = QFontMetricsF(scaled).horizontalAdvance(text);
    return std::clamp(width + 16, 64.0, 320.0);
}

// Tries slot counts from requested downwards and returns the first whose equal-width slots fit.
// With five labels of 100, a more width of 64 and 400 available, not centred, five slots need 500
// and fail; four need 400 and fit, giving three items and the more destination.
int MorvaneFooterSlots::calculateOptimalVisibleItems(int requested,
                                                     const std::vector<double> &widths,
                                                     bool centred, double available,
                                                     double moreWidth, double minItemWidth)
{
    const int n = int(widths.size());
    if (n == 0)
        return 0;
    if (n == 1)
        return 1;
    double w = available;
    if (centred)
        w = std::clamp(w, 200.0, 1200.0);
    for (int k = requested; k >= 2; --k) {
        double slot = 0;
        if (k == n) {
            slot = *std::max_element(widths.begin(), widths.end());
        } else {
            // With fewer slots than items, the last slot is the more destination, so just the
            // first k - 1 labels are measured. The i < n test keeps the index valid if requested
            // exceeds the number of labels.
            slot = moreWidth;
            for (int i = 0; i <= k - 2 && i < n; ++i)
                slot = std::max(slot, widths[i]);
        }
        if (centred)
            slot = std::max(slot, minItemWidth);
        if (w >= k * slot)
            return k;
    }
    // Two slots are accepted even when they do not fit. A request of 1 skips the loop and returns
    // 1, which with several labels leaves the more destination alone.
    return std::min(2, requested);
}

MorvaneFooterLayout::MorvaneFooterLayout(QObject *parent) : QObject(parent)
{
    followProfiles(this);
    connect(this, &MorvaneFooterLayout::inputsChanged, this, &MorvaneFooterLayout::recompute);
    recompute();
}

void MorvaneFooterLayout::setWindow(QQuickWindow *window)
{
    if (_window == window)
        return;
    _window = window;
    follow(this, window, _windowConnections);
    Q_EMIT inputsChanged();
}

void MorvaneFooterLayout::recompute()
{
    const MorvaneScreenMetrics metrics = metricsOfWindow(_window);
    const MorvaneDeviceProfileConfig profile = MorvaneScreenQueries::deviceConfig(metrics);
    double available = _available;
    // Until the view supplies a usable width, the window's width is used, or 0 without a window.
    if (!std::isfinite(available) || available <= 0)
        available = _window ? _window->width() : 0;

    std::vector<double> widths;
    widths.reserve(_labels.size());
    for (const QString &label : _labels)
        widths.push_back(MorvaneFooterSlots::measureItemWidth(_font, label, _textScale));
    const double more = MorvaneFooterSlots::measureItemWidth(_font, _moreLabel, _textScale);
    const int n = int(widths.size());
    int requested = n;
    // The profile's limit is held to 1..12 and then to the number of labels. The max with 1 keeps
    // the upper bound from falling below the lower one when there are no labels, as std::clamp
    // requires.
    if (profile.maxVisibleFooterItems)
        requested =
            std::clamp(std::clamp(*profile.maxVisibleFooterItems, 1, 12), 1, std::max(n, 1));
    _centred = profile.centerFooterItems;
    _slots = MorvaneFooterSlots::calculateOptimalVisibleItems(requested, widths, _centred,
                                                              available, more, _minItemWidth);
    _overflow = _slots < n;
    // On overflow one slot belongs to the more destination, so four slots for seven labels show
    // three items.
    _shown = _overflow ? _slots - 1 : n;

    const std::optional<MorvaneFooterConfig> config = footerConfig();
    _barHeight = profile.footerHeight ? *profile.footerHeight
                 : config             ? config->defaultHeight
                                      : 80.0;
    if (_centred) {
        // Measures just what is displayed, so a long label hidden behind the more destination does
        // not widen the bar. Four slots with a widest label of 100 and a minimum of 96 give 400,
        // if that much is available.
        double widest = _overflow ? more : 0;
        for (int i = 0; i < _shown; ++i)
            widest = std::max(widest, widths[i]);
        const double upper = std::min(1200.0, available);
        // Below 200 available the bar takes what there is.
        _barWidth = upper < 200
                        ? available
                        : std::clamp(_slots * std::max(widest, _minItemWidth), 200.0, upper);
    } else {
        _barWidth = available;
    }
    Q_EMIT changed();
}

int MorvaneFooterLayout::highlighted() const
{
    // The more destination sits right after the shown items, so its index equals their number:
    // with three shown, selecting item 5 highlights 3. Otherwise the index is clamped, and -1
    // highlights the first item.
    if (selectedHidden())
        return _shown;
    return _shown <= 0 ? 0 : std::clamp(_selectedIndex, 0, _shown - 1);
}

double MorvaneFooterLayout::dividerThickness() const
{
    const std::optional<MorvaneFooterConfig> config = footerConfig();
    return thickness(config ? config->dividerThickness : std::nullopt);
}

QColor MorvaneFooterLayout::dividerColor() const
{
    const std::optional<MorvaneFooterConfig> config = footerConfig();
    return dividerOf(config ? config->dividerColor : std::nullopt, 60);
}

QColor MorvaneFooterLayout::background() const
{
    return MorvaneThemeManager::shared()->barBackground();
}

bool MorvaneFooterLayout::darkBackground() const
{
    return MorvaneColors::isDark(MorvaneColors::argb(background()));
}

} // namespace morvane
