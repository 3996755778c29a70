#pragma once

#include "config/device_config.h"
#include "core/screen/morvane_screen_metrics.h"
#include "haptics/morvane_haptics.h"
#include "morvane_workspace_types.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QtQmlIntegration/qqmlintegration.h>

#include <optional>

namespace morvane {

/// The whole state of the two-pane workspace: the view in each pane, where the fixed pane
/// sits, the split ratio, the active pane and the side actions per pane. One notification
/// (`changed`) per change.
///
/// Views are QObjects compared by identity, kept with C++ ownership. A view may carry a key
/// (property `screenKey`, any value; two views with equal set keys are the same screen) and a
/// `controller` (two views of one type with the same controller are the same screen). A view
/// is a stack view when its property `stackView` is true, or, without that property, when
/// its type name contains "StackPanel", "StackPane" or "StackScreen".
class MorvaneWorkspaceController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *pinnedScreen READ pinnedScreen NOTIFY changed)
    Q_PROPERTY(QObject *dynamicScreen READ dynamicScreen NOTIFY changed)
    Q_PROPERTY(morvane::MorvaneWorkspace::MorvaneFixedPosition fixedPosition READ fixedPosition
                   NOTIFY changed)
    Q_PROPERTY(double splitRatio READ splitRatio NOTIFY changed)
    Q_PROPERTY(morvane::MorvaneWorkspace::MorvaneWorkspacePaneType activePane READ activePane WRITE
                   setActivePane NOTIFY changed)
    Q_PROPERTY(bool isSplit READ isSplit NOTIFY changed)
    Q_PROPERTY(bool isStackPinned READ isStackPinned NOTIFY changed)
    Q_PROPERTY(double minimumRatio READ minimumRatio CONSTANT)
    Q_PROPERTY(double maximumRatio READ maximumRatio CONSTANT)
public:
    explicit MorvaneWorkspaceController(QObject *parent = nullptr);
    /// With `haptics` in place of the shared service.
    explicit MorvaneWorkspaceController(MorvaneHaptics *haptics, QObject *parent = nullptr);

    QObject *pinnedScreen() const { return _pinned.data(); }
    QObject *dynamicScreen() const { return _dynamic.data(); }
    MorvaneFixedPosition fixedPosition() const { return _fixedPosition; }
    double splitRatio() const { return _splitRatio; }
    MorvaneWorkspacePaneType activePane() const { return _activePane; }
    double minimumRatio() const { return 0.2; }
    double maximumRatio() const { return 0.8; }
    /// Both a pinned and a dynamic screen are set.
    bool isSplit() const { return _pinned && _dynamic; }
    /// Split, and one of the two is a stack view.
    bool isStackPinned() const;

    Q_INVOKABLE void setDynamicScreen(QObject *screen);
    void setActivePane(MorvaneWorkspacePaneType pane);
    Q_INVOKABLE bool isScreenPinned(QObject *screen) const;
    Q_INVOKABLE void closeScreen(QObject *screen);
    Q_INVOKABLE void closePane(morvane::MorvaneWorkspace::MorvaneWorkspacePaneType pane);
    Q_INVOKABLE void togglePin(QObject *screen);
    /// Pins a stack panel (the side sheet's stack) on the right.
    Q_INVOKABLE void pinScreen(QObject *panel);
    Q_INVOKABLE void unpin();

    /// The actions of the active pane when split, of the dynamic pane when nothing is pinned,
    /// of the fixed pane when only a pinned screen is set; none when that pane has none.
    std::optional<QList<MorvaneSideAction>> activePaneActions() const;
    std::optional<QList<MorvaneSideAction>> paneActions(MorvaneWorkspacePaneType pane) const;
    /// An empty list removes the pane's entry (notifying only when there was one).
    void setPaneActions(MorvaneWorkspacePaneType pane, const QList<MorvaneSideAction> &actions);

    /// Clamped to [0.2, 0.8]; with `snap`, a value less than 0.02 from 0.5, 0.33 or 0.66
    /// (tried in that order) becomes it.
    Q_INVOKABLE void setSplitRatio(double ratio, bool snap = false);
    Q_INVOKABLE void adjustSplitRatio(double delta, bool snap = false);
    /// Back to 0.5, notifying also when it already was.
    Q_INVOKABLE void resetSplitRatio();
    Q_INVOKABLE void snapCurrentSplitRatio();

    /// Vertical in the four portrait profiles, horizontal in the others.
    static MorvaneSplitAxis resolveSplitAxis(MorvaneDeviceProfile activeProfile);
    /// The axis for the active device profile of a window with `metrics`.
    static MorvaneSplitAxis resolveSplitAxis(const MorvaneScreenMetrics &metrics);

    /// Sets the dynamic screen when none is set; never notifies.
    void attachScreensSilently(QObject *screen);
    /// Replaces what is given; never notifies.
    void updateScreensSilently(std::optional<QObject *> dynamicScreen,
                               std::optional<MorvaneFixedPosition> fixedPosition = std::nullopt);

    /// Whether `view` counts as a stack view.
    static bool isStackView(const QObject *view);

Q_SIGNALS:
    void changed();

private:
    void setPinnedScreen(QObject *screen);
    void setDynamic(QObject *screen);
    void haptic();
    static bool sameKey(const QObject *a, const QObject *b);

    QPointer<QObject> _pinned;
    QPointer<QObject> _dynamic;
    MorvaneFixedPosition _fixedPosition = MorvaneFixedPosition::right;
    double _splitRatio = 0.5;
    MorvaneWorkspacePaneType _activePane = MorvaneWorkspacePaneType::dynamicPane;
    QHash<int, QList<MorvaneSideAction>> _paneActions;
    MorvaneHaptics *_haptics;
};

} // namespace morvane
