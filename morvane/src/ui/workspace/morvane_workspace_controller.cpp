/*
 * Keeps two view slots, pinned and dynamic, and moves views and their side actions between them as
 * screens are opened, pinned and closed. Whether the workspace is split follows from both slots
 * being filled and isn't stored. Public operations finish all their changes before emitting
 * `changed` once, so listeners don't see a half-done move; the silent methods leave the signal
 * out. Slots are written through `setPinnedScreen` and `setDynamic`, which also fix the ownership
 * of the view.
 */
#include "morvane_workspace_controller.h"

#include "core/device_profiles/morvane_device_profile_manager.h"

#include <QJSEngine>
#include <QMetaProperty>

#include <cmath>
#include <cstring>

namespace morvane {

namespace {

// Nullopt means the type declares no such property, which differs from a property holding an
// invalid value. Only declared properties count; those added with `setProperty` at run time aren't
// found. `view` must not be null.
std::optional<QVariant> readMember(const QObject *view, const char *name)
{
    const int index = view->metaObject()->indexOfProperty(name);
    if (index < 0)
        return std::nullopt;
    return view->metaObject()->property(index).read(view);
}

} // namespace

MorvaneWorkspaceController::MorvaneWorkspaceController(QObject *parent)
    : MorvaneWorkspaceController(nullptr, parent)
{
}

// The pointer is kept without ownership, so a service passed in must outlive the controller.
MorvaneWorkspaceController::MorvaneWorkspaceController(MorvaneHaptics *haptics, QObject *parent)
    : QObject(parent), _haptics(haptics ? haptics : MorvaneHaptics::shared())
{
}

void MorvaneWorkspaceController::haptic()
{
    _haptics->trigger(MorvaneHaptic::selection);
}

void MorvaneWorkspaceController::setPinnedScreen(QObject *screen)
{
    // Keeps the QML engine's garbage collector from deleting a view that only this controller
    // still refers to. The slot is a QPointer: it deletes nothing itself, and turns null without a
    // `changed` when the view is destroyed elsewhere.
    if (screen)
        QJSEngine::setObjectOwnership(screen, QJSEngine::CppOwnership);
    _pinned = screen;
}

void MorvaneWorkspaceController::setDynamic(QObject *screen)
{
    if (screen)
        QJSEngine::setObjectOwnership(screen, QJSEngine::CppOwnership);
    _dynamic = screen;
}

bool MorvaneWorkspaceController::isStackView(const QObject *view)
{
    if (!view)
        return false;
    // A declared property decides both ways: a type named "StackPanel" with `stackView` false is
    // not a stack view.
    if (const auto flag = readMember(view, "stackView"))
        return flag->toBool();
    const char *name = view->metaObject()->className();
    // Substring search, because the class name of a QML type carries a generated suffix.
    return std::strstr(name, "StackPanel") || std::strstr(name, "StackPane") ||
           std::strstr(name, "StackScreen");
}

bool MorvaneWorkspaceController::isStackPinned() const
{
    return isSplit() && (isStackView(_pinned) || isStackView(_dynamic));
}

bool MorvaneWorkspaceController::sameKey(const QObject *a, const QObject *b)
{
    const auto key = readMember(a, "screenKey");
    // Views without a set key must not match each other, or all keyless views would count as one
    // screen.
    if (!key || !key->isValid() || key->isNull())
        return false;
    const auto other = readMember(b, "screenKey");
    return other && *key == *other;
}

void MorvaneWorkspaceController::setDynamicScreen(QObject *screen)
{
    // Setting the view already shown changes nothing, not even the active pane.
    if (screen == _dynamic)
        return;
    setDynamic(screen);
    _activePane = MorvaneWorkspacePaneType::dynamicPane;
    Q_EMIT changed();
}

void MorvaneWorkspaceController::setActivePane(MorvaneWorkspacePaneType pane)
{
    if (pane == _activePane)
        return;
    _activePane = pane;
    Q_EMIT changed();
}

bool MorvaneWorkspaceController::isScreenPinned(QObject *screen) const
{
    if (!_pinned || !screen)
        return false;
    // A view shown in the dynamic pane is never reported as pinned.
    if (_dynamic && (screen == _dynamic || sameKey(screen, _dynamic)))
        return false;
    // Identity or an equal key settles it; the class and controller comparison below is for views
    // that have neither in common.
    if (screen == _pinned || sameKey(screen, _pinned))
        return true;
    // Two separately built views of one navigation stack count as the same screen.
    if (std::strcmp(screen->metaObject()->className(), _pinned->metaObject()->className()) != 0)
        return false;
    const auto mine = readMember(screen, "controller");
    const auto theirs = readMember(_pinned, "controller");
    if (!mine || !theirs)
        return false;
    QObject *controller = mine->value<QObject *>();
    // Null controllers don't match, so two views of one type that both lack a controller stay
    // different screens.
    return controller && controller == theirs->value<QObject *>();
}

void MorvaneWorkspaceController::closeScreen(QObject *screen)
{
    // Whatever is not pinned, null included, is taken to mean the dynamic pane.
    closePane(isScreenPinned(screen) ? MorvaneWorkspacePaneType::fixedPane
                                     : MorvaneWorkspacePaneType::dynamicPane);
}

// Closing a pane of a split leaves the other view in the dynamic slot. With A pinned and B
// dynamic, closing the fixed pane drops A and keeps B; closing the dynamic pane drops B and moves
// A over, unpinned.
void MorvaneWorkspaceController::closePane(MorvaneWorkspacePaneType pane)
{
    haptic();
    const int fixed = MorvaneWorkspacePaneType::fixedPane;
    const int dynamic = MorvaneWorkspacePaneType::dynamicPane;
    if (!isSplit()) {
        if (pane == MorvaneWorkspacePaneType::fixedPane) {
            setPinnedScreen(nullptr);
            _paneActions.remove(fixed);
        } else {
            setDynamic(nullptr);
            _paneActions.remove(dynamic);
        }
    } else if (pane == MorvaneWorkspacePaneType::fixedPane) {
        setPinnedScreen(nullptr);
        _paneActions.remove(fixed);
    } else {
        // The pinned screen takes the dynamic pane, with its actions.
        setDynamic(_pinned);
        // Has to follow `setDynamic(_pinned)`, which still needs the old value.
        setPinnedScreen(nullptr);
        // The closed view's actions must not stay behind for its successor: they are overwritten
        // by the pinned view's actions, or removed if it had none.
        if (_paneActions.contains(fixed))
            _paneActions.insert(dynamic, _paneActions.take(fixed));
        else
            _paneActions.remove(dynamic);
    }
    _activePane = MorvaneWorkspacePaneType::dynamicPane;
    Q_EMIT changed();
}

// Covers four cases, split or not and pinned or not. Alone, a pinned view becomes dynamic and
// another view becomes pinned; in a split, the pinned view is dropped, while an unpinned one
// trades places with it.
void MorvaneWorkspaceController::togglePin(QObject *screen)
{
    haptic();
    // Read before any slot changes, since the answer depends on both slots.
    const bool pinned = isScreenPinned(screen);
    const int fixed = MorvaneWorkspacePaneType::fixedPane;
    const int dynamic = MorvaneWorkspacePaneType::dynamicPane;
    if (!isSplit()) {
        if (pinned) {
            setDynamic(_pinned);
            setPinnedScreen(nullptr);
            _paneActions.remove(fixed);
            _activePane = MorvaneWorkspacePaneType::dynamicPane;
        } else {
            // The next dynamic screen opens beside it, on the right.
            setPinnedScreen(screen);
            setDynamic(nullptr);
            _fixedPosition = MorvaneFixedPosition::left;
            _paneActions.remove(dynamic);
            _activePane = MorvaneWorkspacePaneType::fixedPane;
        }
    } else if (pinned) {
        setPinnedScreen(nullptr);
        _paneActions.remove(fixed);
        _activePane = MorvaneWorkspacePaneType::dynamicPane;
    } else {
        // Held here because the next call overwrites `_pinned`.
        QObject *formerPinned = _pinned;
        setPinnedScreen(screen);
        setDynamic(formerPinned);
        // Moving the fixed pane to the opposite end keeps both views where they were. With A fixed
        // on the left and B on the right, pinning B makes B the fixed pane on the right, and A
        // stays left as the dynamic one.
        _fixedPosition = (_fixedPosition == MorvaneFixedPosition::left ||
                          _fixedPosition == MorvaneFixedPosition::top)
                             ? MorvaneFixedPosition::right
                             : MorvaneFixedPosition::left;
        // Both lists are copied out before either entry is removed; otherwise the exchange would
        // lose one of them.
        const auto fixedActions = paneActions(MorvaneWorkspacePaneType::fixedPane);
        const auto dynamicActions = paneActions(MorvaneWorkspacePaneType::dynamicPane);
        _paneActions.remove(fixed);
        _paneActions.remove(dynamic);
        if (dynamicActions)
            _paneActions.insert(fixed, *dynamicActions);
        if (fixedActions)
            _paneActions.insert(dynamic, *fixedActions);
        _activePane = MorvaneWorkspacePaneType::fixedPane;
    }
    Q_EMIT changed();
}

// The view pinned so far moves to the dynamic pane and takes the place of the one there. With A
// pinned and B dynamic, pinning P leaves P fixed and A dynamic, and B is dropped. With nothing
// pinned, B stays dynamic beside P.
void MorvaneWorkspaceController::pinScreen(QObject *panel)
{
    haptic();
    QObject *shown = _pinned ? _pinned.data() : _dynamic.data();
    if (shown && shown != panel)
        setDynamic(shown);
    setPinnedScreen(panel);
    _fixedPosition = MorvaneFixedPosition::right;
    _activePane = MorvaneWorkspacePaneType::fixedPane;
    Q_EMIT changed();
}

void MorvaneWorkspaceController::unpin()
{
    if (!_pinned)
        return;
    haptic();
    // The pinned view moves over only into an empty dynamic pane; in a split it is let go and the
    // dynamic view remains.
    if (!_dynamic)
        setDynamic(_pinned);
    setPinnedScreen(nullptr);
    _paneActions.remove(MorvaneWorkspacePaneType::fixedPane);
    _activePane = MorvaneWorkspacePaneType::dynamicPane;
    Q_EMIT changed();
}

std::optional<QList<MorvaneSideAction>>
MorvaneWorkspaceController::paneActions(MorvaneWorkspacePaneType pane) const
{
    // An entry found here is never an empty list, because `setPaneActions` removes instead of
    // storing one and the other methods only move entries.
    const auto it = _paneActions.constFind(pane);
    if (it == _paneActions.cend())
        return std::nullopt;
    return *it;
}

std::optional<QList<MorvaneSideAction>> MorvaneWorkspaceController::activePaneActions() const
{
    // `_activePane` counts only in a split. It can name the dynamic pane while just a pinned view
    // is left, so the slots decide in the other cases.
    if (isSplit())
        return paneActions(_activePane);
    if (!_pinned)
        return paneActions(MorvaneWorkspacePaneType::dynamicPane);
    return paneActions(MorvaneWorkspacePaneType::fixedPane);
}

void MorvaneWorkspaceController::setPaneActions(MorvaneWorkspacePaneType pane,
                                                const QList<MorvaneSideAction> &actions)
{
    if (actions.isEmpty()) {
        if (_paneActions.remove(pane) > 0)
            Q_EMIT changed();
        return;
    }
    const auto current = paneActions(pane);
    // An equal list stays silent, so a view that sends its actions again on each update causes no
    // chain of notifications.
    if (current && *current == actions)
        return;
    _paneActions.insert(pane, actions);
    Q_EMIT changed();
}

void MorvaneWorkspaceController::setSplitRatio(double ratio, bool snap)
{
    // Clamped before snapping; the snap points lie inside the limits, so the result does too. A
    // ratio of 0.9 becomes 0.8, and with `snap` 0.34 becomes 0.33 while 0.55 stays.
    double value = std::clamp(ratio, minimumRatio(), maximumRatio());
    if (snap) {
        // Exactly 0.02 away stays; the margin keeps binary rounding (0.35 - 0.33 comes out
        // just below 0.02) from snapping it.
        constexpr double reach = 0.02 - 1e-9;
        for (double point : {0.5, 0.33, 0.66}) {
            if (std::abs(value - point) < reach) {
                value = point;
                break;
            }
        }
    }
    if (value == _splitRatio)
        return;
    _splitRatio = value;
    Q_EMIT changed();
}

void MorvaneWorkspaceController::adjustSplitRatio(double delta, bool snap)
{
    // With `snap`, a step below 0.02 can't leave a snap point: 0.5 plus 0.01 returns to 0.5 and
    // nothing is emitted.
    setSplitRatio(_splitRatio + delta, snap);
}

void MorvaneWorkspaceController::resetSplitRatio()
{
    haptic();
    _splitRatio = 0.5;
    Q_EMIT changed();
}

void MorvaneWorkspaceController::snapCurrentSplitRatio()
{
    setSplitRatio(_splitRatio, true);
}

MorvaneSplitAxis MorvaneWorkspaceController::resolveSplitAxis(MorvaneDeviceProfile profile)
{
    switch (profile) {
    case MorvaneDeviceProfile::phoneLowResPortrait:
    case MorvaneDeviceProfile::phoneHighResPortrait:
    case MorvaneDeviceProfile::tabletPortrait:
    case MorvaneDeviceProfile::desktopPortrait:
        // Vertical places the panes one above the other, so the longer side of a portrait window
        // is divided.
        return MorvaneSplitAxis::vertical;
    default:
        return MorvaneSplitAxis::horizontal;
    }
}

MorvaneSplitAxis MorvaneWorkspaceController::resolveSplitAxis(const MorvaneScreenMetrics &metrics)
{
    return resolveSplitAxis(MorvaneScreenQueries::deviceProfile(metrics));
}

void MorvaneWorkspaceController::attachScreensSilently(QObject *screen)
{
    // Only fills an empty slot, so a screen opened earlier isn't replaced. The active pane stays
    // as it is.
    if (!_dynamic)
        setDynamic(screen);
}

void MorvaneWorkspaceController::updateScreensSilently(std::optional<QObject *> dynamicScreen,
                                                       std::optional<MorvaneFixedPosition> position)
{
    // Nullopt keeps the current view, while a given null pointer empties the slot.
    if (dynamicScreen)
        setDynamic(*dynamicScreen);
    if (position)
        _fixedPosition = *position;
}

} // namespace morvane
