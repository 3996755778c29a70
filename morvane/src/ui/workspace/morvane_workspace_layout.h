#pragma once

#include "morvane_workspace_controller.h"
#include "morvane_workspace_types.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QtQmlIntegration/qqmlintegration.h>

#include <QQuickWindow>

namespace morvane {

/// What the workspace's geometry depends on.
struct MorvaneWorkspaceLayoutInput
{
    QSizeF box;
    bool controllerSplit = false;
    bool pinningAllowed = true;
    /// The active profile's pane gap; 0 or less means none.
    double paneGap = 0;
    /// `ui.workspace` `resizeHandleWidth`.
    double resizeHandleWidth = 4;
    MorvaneFixedPosition fixedPosition = MorvaneFixedPosition::right;
    MorvaneSplitAxis axis = MorvaneSplitAxis::horizontal;
    /// The dynamic pane's share.
    double splitRatio = 0.5;
};

/// Where the panes and the divider go, in the box's coordinates.
struct MorvaneWorkspaceGeometry
{
    bool split = false;
    double inset = 0;
    double divider = 4;
    double lineThickness = 2;
    /// The length the two panes and the divider share (0 when nothing is left).
    double splitLength = 0;
    bool fixedFirst = false;
    QRectF single, fixedPane, dynamicPane, dividerRect;

    static MorvaneWorkspaceGeometry compute(const MorvaneWorkspaceLayoutInput &in);
};

/// Header numbers shared by the titled pane and the stack screen.
struct MorvaneHeaderMetrics
{
    Q_GADGET
    QML_VALUE_TYPE(morvaneHeaderMetrics)
    Q_PROPERTY(double height MEMBER height CONSTANT)
    Q_PROPERTY(double controlSize MEMBER controlSize CONSTANT)
    Q_PROPERTY(double iconSize MEMBER iconSize CONSTANT)
    Q_PROPERTY(double titleSize MEMBER titleSize CONSTANT)
    Q_PROPERTY(double subtitleSize MEMBER subtitleSize CONSTANT)
public:
    double height = 28.8;
    double controlSize = 28.8;
    double iconSize = 15.84;
    double titleSize = 12.672;
    double subtitleSize = 9.216;

    /// A titled pane's header (`configured` is `ui.workspace` `headerHeight`).
    static MorvaneHeaderMetrics pane(std::optional<double> configured, bool phoneOrTablet);
    /// A stack screen's header: 44 high whenever there is a subtitle.
    static MorvaneHeaderMetrics stack(std::optional<double> configured, bool phoneOrTablet,
                                      bool hasSubtitle);
};

/// The workspace container's geometry, read by its view: fed with the controller, the box
/// and the window (whose profile decides pinning, the pane gap and the split axis).
class MorvaneWorkspaceLayout : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(morvane::MorvaneWorkspaceController *workspace READ workspace WRITE setWorkspace
                   NOTIFY inputsChanged)
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY inputsChanged)
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY inputsChanged)
    Q_PROPERTY(double height READ height WRITE setHeight NOTIFY inputsChanged)
    Q_PROPERTY(bool split READ split NOTIFY geometryChanged)
    Q_PROPERTY(bool fixedFirst READ fixedFirst NOTIFY geometryChanged)
    Q_PROPERTY(bool verticalAxis READ verticalAxis NOTIFY geometryChanged)
    Q_PROPERTY(double dividerThickness READ dividerThickness NOTIFY geometryChanged)
    Q_PROPERTY(double lineThickness READ lineThickness NOTIFY geometryChanged)
    Q_PROPERTY(QRectF singleRect READ singleRect NOTIFY geometryChanged)
    Q_PROPERTY(QRectF fixedRect READ fixedRect NOTIFY geometryChanged)
    Q_PROPERTY(QRectF dynamicRect READ dynamicRect NOTIFY geometryChanged)
    Q_PROPERTY(QRectF dividerRect READ dividerRect NOTIFY geometryChanged)
    /// The single pane holds the pinned screen.
    Q_PROPERTY(bool singleIsFixed READ singleIsFixed NOTIFY geometryChanged)
    Q_PROPERTY(bool largeDesktopLandscape READ largeDesktopLandscape NOTIFY geometryChanged)
    Q_PROPERTY(bool pinningAllowed READ pinningAllowed NOTIFY geometryChanged)
    Q_PROPERTY(QColor background READ background NOTIFY geometryChanged)
public:
    explicit MorvaneWorkspaceLayout(QObject *parent = nullptr);

    MorvaneWorkspaceController *workspace() const { return _workspace.data(); }
    void setWorkspace(MorvaneWorkspaceController *workspace);
    QQuickWindow *window() const { return _window.data(); }
    void setWindow(QQuickWindow *window);
    double width() const { return _width; }
    void setWidth(double width);
    double height() const { return _height; }
    void setHeight(double height);

    bool split() const { return _geometry.split; }
    bool fixedFirst() const { return _geometry.fixedFirst; }
    bool verticalAxis() const { return _axis == MorvaneSplitAxis::vertical; }
    double dividerThickness() const { return _geometry.divider; }
    double lineThickness() const { return _geometry.lineThickness; }
    QRectF singleRect() const { return _geometry.single; }
    QRectF fixedRect() const { return _geometry.fixedPane; }
    QRectF dynamicRect() const { return _geometry.dynamicPane; }
    QRectF dividerRect() const { return _geometry.dividerRect; }
    bool singleIsFixed() const;
    bool largeDesktopLandscape() const { return _largeDesktopLandscape; }
    bool pinningAllowed() const { return _pinningAllowed; }
    QColor background() const;

    /// The divider moved by `delta` logical pixels along the axis; the divider follows it.
    Q_INVOKABLE void dragBy(double delta);
    Q_INVOKABLE void dragEnd();
    Q_INVOKABLE void reset();
    /// A keyboard step of the ratio, snapping; Left and Up always shrink the dynamic pane.
    Q_INVOKABLE void step(double step);
    Q_INVOKABLE void recompute();
    /// The container's child offered silently as the dynamic screen.
    Q_INVOKABLE void attachChild(QObject *child);
    /// The container's new child, silently, as the dynamic screen.
    Q_INVOKABLE void updateChild(QObject *child);

Q_SIGNALS:
    void inputsChanged();
    void geometryChanged();

private:
    QPointer<MorvaneWorkspaceController> _workspace;
    QPointer<QQuickWindow> _window;
    QMetaObject::Connection _workspaceConnection;
    double _width = 0;
    double _height = 0;
    MorvaneSplitAxis _axis = MorvaneSplitAxis::horizontal;
    bool _largeDesktopLandscape = false;
    bool _pinningAllowed = true;
    MorvaneWorkspaceGeometry _geometry;
};

} // namespace morvane
