/*
 * Turns the window, the item's size and the workspace state into rectangles for the panes and the
 * divider. Setters emit `inputsChanged`, which runs `recompute`; the controller's `changed` runs
 * it directly. `recompute` gathers a `MorvaneWorkspaceLayoutInput`, hands it to the pure function
 * `compute`, stores the result and emits `geometryChanged`. Drags and steps don't touch the
 * geometry: they change the controller's ratio, and the new rectangles come back through its
 * signal.
 */
#include "morvane_workspace_layout.h"

#include "config/morvane_config.h"
#include "core/device_profiles/morvane_device_profile_manager.h"
#include "core/morvane.h"
#include "morvane_workspace_controller.h"
#include "theme/morvane_colors.h"
#include "theme/morvane_theme_manager.h"

#include <QColor>
#include <QQuickWindow>

#include <algorithm>

namespace morvane {

namespace {

MorvaneWorkspaceConfig workspaceConfig()
{
    // Before start-up the built-in section applies.
    return Morvane::isInitialized() ? Morvane::config().ui().workspace : MorvaneWorkspaceConfig{};
}

MorvaneScreenMetrics metricsOfWindow(const QQuickWindow *window)
{
    // Without a window, fixed metrics of a 1280 by 800 area let `recompute` run all the same.
    return window ? metricsOf(window) : MorvaneScreenMetrics{QSizeF(1280, 800), 1.0, 15.0};
}

// Derives each size from the height within its own limits. On a desktop, 28.8 gives an icon of
// 15.84, a title of 12.67 and a subtitle of 9.22.
MorvaneHeaderMetrics headerFor(double h, bool phoneOrTablet, double titleMax)
{
    MorvaneHeaderMetrics m;
    // Comes first, so the other sizes follow the raised height: on a phone 28.8 becomes 44 and the
    // icon 21.12. Desktop heights are not limited.
    if (phoneOrTablet)
        h = std::clamp(h, 44.0, 64.0);
    m.height = h;
    m.controlSize = phoneOrTablet ? std::clamp(h, 38.0, 48.0) : std::clamp(h, 20.0, 48.0);
    m.iconSize =
        phoneOrTablet ? std::clamp(0.48 * h, 18.0, 24.0) : std::clamp(0.55 * h, 13.0, 18.0);
    m.titleSize = std::clamp(0.44 * h, 11.0, titleMax);
    m.subtitleSize = std::clamp(0.32 * h, 9.0, 12.0);
    return m;
}

} // namespace

MorvaneWorkspaceGeometry MorvaneWorkspaceGeometry::compute(const MorvaneWorkspaceLayoutInput &in)
{
    MorvaneWorkspaceGeometry g;
    const double w = in.box.width();
    const double h = in.box.height();
    // A split also needs room: below 600 by 450 the result is a single pane even though the
    // controller still holds two views.
    g.split = in.controllerSplit && w >= 600 && h >= 450 && in.pinningAllowed;
    const double gap = in.paneGap > 0 ? in.paneGap : 0;
    g.inset = gap;
    // The gap between the panes doubles as the divider. Without a gap the handle width applies,
    // but at least 4, so that there is something to grab.
    g.divider = gap > 0 ? gap : std::max(in.resizeHandleWidth, 4.0);
    g.lineThickness = std::clamp(0.35 * g.divider, 2.0, 6.0);
    g.fixedFirst = in.fixedPosition == MorvaneFixedPosition::left ||
                   in.fixedPosition == MorvaneFixedPosition::top;
    // Filled in for a split too; `split` tells which rectangles apply.
    g.single = QRectF(gap, gap, std::max(w - 2 * gap, 0.0), std::max(h - 2 * gap, 0.0));
    if (!g.split)
        return g;

    const bool horizontal = in.axis == MorvaneSplitAxis::horizontal;
    const double along = (horizontal ? w : h) - 2 * gap;
    const double across = std::max((horizontal ? h : w) - 2 * gap, 0.0);
    const double length = along > 0 ? along : 0;
    g.splitLength = length;
    // `splitRatio` is the dynamic pane's share, whichever side it is on, so a fixed pane that
    // comes first gets the rest.
    const double share = g.fixedFirst ? 1 - in.splitRatio : in.splitRatio;
    const double first = std::clamp(length * share, 0.0, length);
    // The divider's width comes out of the second pane. For a width of 1000, a gap of 8, a ratio
    // of 0.6 and the fixed pane on the left, the length is 984, the first pane 393.6, the divider
    // 8 and the second pane 582.4.
    const double second = std::clamp(length - first - g.divider, 0.0, length);
    // `start` counts from the inner edge of the gap along the split axis; the other direction is
    // always filled.
    auto rect = [&](double start, double size) {
        return horizontal ? QRectF(gap + start, gap, size, across)
                          : QRectF(gap, gap + start, across, size);
    };
    const QRectF firstRect = rect(0, first);
    g.dividerRect = rect(first, g.divider);
    const QRectF secondRect = rect(first + g.divider, second);
    g.fixedPane = g.fixedFirst ? firstRect : secondRect;
    g.dynamicPane = g.fixedFirst ? secondRect : firstRect;
    return g;
}

MorvaneHeaderMetrics MorvaneHeaderMetrics::pane(std::optional<double> configured,
                                                bool phoneOrTablet)
{
    return headerFor(configured.value_or(28.8), phoneOrTablet, 14);
}

MorvaneHeaderMetrics MorvaneHeaderMetrics::stack(std::optional<double> configured,
                                                 bool phoneOrTablet, bool hasSubtitle)
{
    // A subtitle needs the second text line's room, so 44 replaces even a configured height.
    return headerFor(hasSubtitle ? 44.0 : configured.value_or(28.8), phoneOrTablet, 15);
}

MorvaneWorkspaceLayout::MorvaneWorkspaceLayout(QObject *parent) : QObject(parent)
{
    connect(this, &MorvaneWorkspaceLayout::inputsChanged, this, &MorvaneWorkspaceLayout::recompute);
}

void MorvaneWorkspaceLayout::setWorkspace(MorvaneWorkspaceController *workspace)
{
    if (_workspace == workspace)
        return;
    // Otherwise the former controller would go on triggering `recompute` here.
    disconnect(_workspaceConnection);
    _workspace = workspace;
    if (workspace)
        _workspaceConnection = connect(workspace, &MorvaneWorkspaceController::changed, this,
                                       &MorvaneWorkspaceLayout::recompute);
    Q_EMIT inputsChanged();
}

void MorvaneWorkspaceLayout::setWindow(QQuickWindow *window)
{
    if (_window == window)
        return;
    _window = window;
    Q_EMIT inputsChanged();
}

void MorvaneWorkspaceLayout::setWidth(double width)
{
    if (qFuzzyCompare(_width, width))
        return;
    _width = width;
    Q_EMIT inputsChanged();
}

void MorvaneWorkspaceLayout::setHeight(double height)
{
    if (qFuzzyCompare(_height, height))
        return;
    _height = height;
    Q_EMIT inputsChanged();
}

bool MorvaneWorkspaceLayout::singleIsFixed() const
{
    // True whenever something is pinned, so a split that lacks room gives its single pane to the
    // pinned view.
    return _workspace && _workspace->pinnedScreen();
}

QColor MorvaneWorkspaceLayout::background() const
{
    const MorvaneWorkspaceConfig config = workspaceConfig();
    // `fromRgba` keeps the alpha part, which the QColor constructor taking a QRgb would ignore.
    if (config.backgroundColor)
        return QColor::fromRgba(MorvaneColors::parseHexColor(config.backgroundColor));
    return QColor::fromRgba(
        MorvaneColors::workspaceBackgroundOf(MorvaneThemeManager::shared()->built()));
}

void MorvaneWorkspaceLayout::recompute()
{
    const MorvaneScreenMetrics metrics = metricsOfWindow(_window);
    const MorvaneWorkspaceConfig config = workspaceConfig();
    MorvaneWorkspaceLayoutInput in;
    in.box = QSizeF(_width, _height);
    in.controllerSplit = _workspace && _workspace->isSplit();
    in.pinningAllowed = MorvaneScreenQueries::allowPinning(metrics);
    in.paneGap = MorvaneScreenQueries::deviceConfig(metrics).paneGap;
    in.resizeHandleWidth = config.resizeHandleWidth;
    // Without a workspace, position and ratio keep the defaults of the input struct.
    if (_workspace) {
        in.fixedPosition = _workspace->fixedPosition();
        in.splitRatio = _workspace->splitRatio();
    }
    in.axis = MorvaneWorkspaceController::resolveSplitAxis(metrics);
    _axis = in.axis;
    _pinningAllowed = in.pinningAllowed;
    _largeDesktopLandscape = MorvaneScreenQueries::isLargeDesktopLandscape(metrics);
    _geometry = MorvaneWorkspaceGeometry::compute(in);
    // Emitted once all results are stored, so readers get the axis, flags and rectangles of the
    // same pass.
    Q_EMIT geometryChanged();
}

void MorvaneWorkspaceLayout::attachChild(QObject *child)
{
    if (_workspace && child)
        _workspace->attachScreensSilently(child);
}

void MorvaneWorkspaceLayout::updateChild(QObject *child)
{
    // Unlike `attachChild`, this replaces the current view, and a null child empties the dynamic
    // pane. The call itself brings no `recompute`, as the controller stays silent.
    if (_workspace)
        _workspace->updateScreensSilently(child);
}

void MorvaneWorkspaceLayout::dragBy(double delta)
{
    if (!_workspace)
        return;
    // The fallback of 1 avoids dividing by zero when there is no split length.
    const double length = _geometry.splitLength > 0 ? _geometry.splitLength : 1;
    const double change = delta / length;
    // Moving the divider forward enlarges the first pane. With a length of 984 and the fixed pane
    // first, a drag of 98.4 takes the ratio from 0.6 to 0.5. There is no snapping yet, so that
    // slow drags don't stick.
    _workspace->adjustSplitRatio(_geometry.fixedFirst ? -change : change);
}

void MorvaneWorkspaceLayout::dragEnd()
{
    if (_workspace)
        _workspace->snapCurrentSplitRatio();
}

void MorvaneWorkspaceLayout::reset()
{
    if (_workspace)
        _workspace->resetSplitRatio();
}

void MorvaneWorkspaceLayout::step(double step)
{
    if (_workspace)
        _workspace->adjustSplitRatio(step, true);
}

} // namespace morvane
