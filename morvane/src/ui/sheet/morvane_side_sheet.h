#pragma once

#include "modal/morvane_modal.h"
#include "stack/morvane_stack_controller.h"
#include "workspace/morvane_workspace_controller.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariantMap>
#include <QtQmlIntegration/qqmlintegration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace morvane {

/// What decides a side sheet's width.
struct MorvaneSideSheetFacts
{
    double windowWidth = 0;
    bool compact = false;
    bool pinningAllowed = true;
    bool tabletPortrait = false;
    bool desktopPortrait = false;
};

namespace MorvaneSideSheetGeometry {
inline constexpr double widthFactor = 0.45;
inline constexpr double minimumWidth = 340;
bool fullWidth(const MorvaneSideSheetFacts &facts);
double defaultWidth(const MorvaneSideSheetFacts &facts);
/// The sheet's width for the user's dragged width (none before the first drag).
double width(const MorvaneSideSheetFacts &facts, std::optional<double> dragged);
/// The dragged width after a horizontal movement `delta` (leftwards widens).
double dragged(const MorvaneSideSheetFacts &facts, std::optional<double> dragged, double delta);
MorvaneSideSheetFacts factsOf(const QQuickWindow *window);
} // namespace MorvaneSideSheetGeometry

/// A side sheet's state: its width as the user dragged it, and its pin operation.
class MorvaneSideSheetState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY changed)
    Q_PROPERTY(double sheetWidth READ sheetWidth NOTIFY changed)
    Q_PROPERTY(bool fullWidth READ fullWidth NOTIFY changed)
public:
    explicit MorvaneSideSheetState(QObject *parent = nullptr) : QObject(parent) {}
    QQuickWindow *window() const { return _window; }
    void setWindow(QQuickWindow *window);
    double sheetWidth() const;
    bool fullWidth() const;
    Q_INVOKABLE void dragBy(double delta);

Q_SIGNALS:
    void changed();

private:
    QPointer<QQuickWindow> _window;
    QMetaObject::Connection _resize;
    std::optional<double> _dragged;
};

/// Opens sub-screens where the window best shows them: on a visible stack, or in a side
/// sheet holding the shared stack; and closes them again.
class MorvaneNav : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using Builder = std::function<QQuickItem *(QQuickItem *sheetContent)>;

    explicit MorvaneNav(QObject *parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE static void open(QQuickItem *context, QObject *stackable);
    /// Opens a sub-screen (a stackable view) from `context`: onto the navigation stack that
    /// encloses it, or, outside any stack, where `open` finds best (the pinned stack beside
    /// another pane, else a side sheet). `screen` is the view, or a component that is made into
    /// it here with `properties`; returns the screen shown (none when the component fails).
    Q_INVOKABLE static QObject *openSubscreen(QQuickItem *context, QObject *screen,
                                              const QVariantMap &properties = {});
    Q_INVOKABLE static bool pop(QQuickItem *context);

    /// The stackable as the only level of the shared stack, in a side sheet.
    static QCoro::Task<QVariant> show(QQuickItem *context, QObject *stackable,
                                      MorvaneWorkspaceController *workspace = nullptr);
    /// With `preferStack` and a stack around `context`, the builder's view goes onto it and
    /// the result completes at once; otherwise it opens in a new side sheet and the result
    /// completes with the value the sheet closes with.
    static QCoro::Task<QVariant> pushAdaptive(Builder builder, QQuickItem *context,
                                              MorvaneWorkspaceController *workspace = nullptr,
                                              bool preferStack = true);
    /// Asks the window's current route (the newest side sheet) to close; false with none.
    static bool maybePop(const QQuickWindow *window);
    /// The newest open side sheet of `window`.
    static MorvaneModalSurface *openSheet(const QQuickWindow *window);

    /// The sheet's pin operation: its stack moves, entries as they are, into a stack panel
    /// pinned in the workspace, and the sheet closes.
    Q_INVOKABLE static void pinSheet(QQuickItem *sheet);
    /// An unpinned stack panel's stack, reopened in a new sheet.
    Q_INVOKABLE static void reopenInSheet(QQuickItem *panel,
                                          morvane::MorvaneStackController *controller,
                                          morvane::MorvaneWorkspaceController *workspace);
    Q_INVOKABLE static bool maybePopOf(QQuickItem *context)
    {
        return maybePop(context ? context->window() : nullptr);
    }

    /// A stack screen over `controller` (unpinned), for a sheet.
    static QQuickItem *makeStackScreen(QQuickItem *context, MorvaneStackController *controller);
    /// A workspace stack panel over `controller`.
    static QQuickItem *makeStackPanel(QQuickItem *context, MorvaneStackController *controller);

private:
    static MorvaneWorkspaceController *workspaceAround(QQuickItem *context);
    static MorvaneStackController *targetStack(QQuickItem *context,
                                               MorvaneWorkspaceController *workspace);
};

} // namespace morvane
