/*
 * Opens, closes and pins side sheets, and routes screens to the stack that should show them. The
 * navigation functions walk up the visual parents of a context item to find its workspace and
 * stack, then either push onto a stack or lay a modal surface over the window. A sheet opened
 * through `show` displays the shared stack; pinning moves content from a sheet into a workspace
 * panel, and `reopenInSheet` shows a panel's controller in a sheet. `sheetRecords` links an open
 * surface to its workspace for pinning. The geometry functions work out the sheet's width, and
 * `MorvaneSideSheetState` adds the width the user dragged.
 */
#include "morvane_side_sheet.h"

#include "core/device_profiles/morvane_device_profile_manager.h"
#include "core/screen/morvane_screen_info.h"
#include "haptics/morvane_haptics.h"

#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <qcoro/qcorosignal.h>

#include <algorithm>

namespace morvane {

namespace {

Q_LOGGING_CATEGORY(lcNav, "morvane.nav")

QQuickItem *nearest(QQuickItem *from, const char *scope)
{
    // The walk begins with the item itself, so an item that carries the scope finds itself; a null
    // start gives null.
    const QString kind = QString::fromLatin1(scope);
    for (QQuickItem *item = from; item; item = item->parentItem())
        if (item->property("morvaneScope").toString() == kind)
            return item;
    return nullptr;
}

// Other modal surfaces may lie around the item too; the `sideSheet` property tells a side sheet
// from them.
MorvaneModalSurface *sheetAround(QQuickItem *from)
{
    for (QQuickItem *item = from; item; item = item->parentItem())
        if (auto *surface = qobject_cast<MorvaneModalSurface *>(item))
            if (surface->property("sideSheet").toBool())
                return surface;
    return nullptr;
}

// An item made in C++ may belong to no QML engine, so its visual parents are asked in turn.
QQmlEngine *engineOf(QQuickItem *context)
{
    if (QQmlEngine *engine = qmlEngine(context))
        return engine;
    for (QQuickItem *item = context ? context->parentItem() : nullptr; item;
         item = item->parentItem())
        if (QQmlEngine *engine = qmlEngine(item))
            return engine;
    return nullptr;
}

QQuickItem *createView(QQuickItem *context, const char *file, const QVariantMap &properties)
{
    QQmlEngine *engine = engineOf(context);
    if (!engine)
        return nullptr;
    QQmlComponent component(
        engine, QUrl(QStringLiteral("qrc:/qt/qml/Morvane/Ui/views/") + QLatin1String(file)));
    QObject *object = component.createWithInitialProperties(properties);
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item) {
        qCWarning(lcNav) << component.errorString();
        // Covers a failed creation, where the pointer is null and deleting does nothing, as well
        // as a root object that is not an item.
        delete object;
        return nullptr;
    }
    // Keeps the JavaScript garbage collector from deleting the item; its lifetime is then up to
    // the C++ side.
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    return item;
}

/// Each open sheet's builder and workspace, for its pin operation.
struct SheetRecord
{
    MorvaneNav::Builder builder;
    QPointer<MorvaneWorkspaceController> workspace;
};
// Keyed by address, so an entry has to go when its surface is destroyed; `openSheetSurface`
// connects that removal.
QHash<const QObject *, SheetRecord> &sheetRecords()
{
    static QHash<const QObject *, SheetRecord> records;
    return records;
}

// Returns null when there is no window or the view cannot be made. A builder that gives no content
// still leaves an open, empty sheet.
MorvaneModalSurface *openSheetSurface(QQuickItem *context, const MorvaneNav::Builder &builder,
                                      MorvaneWorkspaceController *workspace)
{
    QQuickWindow *window = context ? context->window() : nullptr;
    if (!window) {
        qCWarning(lcNav) << "no window to open a side sheet over" << context;
        return nullptr;
    }
    // The workspace travels as a property because the sheet hangs under the window's content item,
    // outside the workspace's own items; `workspaceAround` reads it back from there.
    auto *surface = qobject_cast<MorvaneModalSurface *>(
        createView(context, "MorvaneSideSheetSurface.qml",
                   {{QStringLiteral("workspace"), QVariant::fromValue(workspace)}}));
    if (!surface)
        return nullptr;
    // `openSheet` searches the direct children of the content item, so the surface must be placed
    // exactly there to be found.
    surface->setParentItem(window->contentItem());
    surface->setZ(1500);
    sheetRecords().insert(surface, {builder, workspace});
    // The pointer serves only as a key: when `destroyed` is emitted, the derived parts of the
    // surface are already gone.
    QObject::connect(surface, &QObject::destroyed, surface,
                     [key = static_cast<const QObject *>(surface)] { sheetRecords().remove(key); });
    // Runs last, so the builder gets a surface that already sits in the window and has its record.
    if (QQuickItem *content = builder(surface))
        QMetaObject::invokeMethod(surface, "setContent",
                                  Q_ARG(QVariant, QVariant::fromValue(content)));
    return surface;
}

// Finishes at once with an empty value when no sheet could be opened; otherwise it waits for
// `closed` and hands on that signal's value.
QCoro::Task<QVariant> awaitSheet(QPointer<MorvaneModalSurface> surface)
{
    if (!surface)
        co_return QVariant();
    const QVariant value = co_await qCoro(surface.data(), &MorvaneModalSurface::closed);
    // The surface may have gone in the meantime. It is deleted later, not here, because this code
    // may still be running inside its own signal.
    if (surface)
        surface->deleteLater();
    co_return value;
}

// An already finished task, for the path of `pushAdaptive` that opens no sheet to wait for.
QCoro::Task<QVariant> ready()
{
    co_return QVariant();
}

} // namespace

namespace MorvaneSideSheetGeometry {

// Any one condition suffices: a window 599 wide is covered fully, while one of 600 depends on the
// other three.
bool fullWidth(const MorvaneSideSheetFacts &f)
{
    return f.compact || f.windowWidth < 600 || !f.pinningAllowed || f.tabletPortrait;
}

// On a desktop in portrait a window 1000 wide gives 900; other windows that are not fully covered
// use `widthFactor`.
double defaultWidth(const MorvaneSideSheetFacts &f)
{
    if (fullWidth(f))
        return f.windowWidth;
    return f.windowWidth * (f.desktopPortrait ? 0.9 : widthFactor);
}

double width(const MorvaneSideSheetFacts &f, std::optional<double> dragged)
{
    // A dragged width has no effect while the sheet covers the whole window.
    if (fullWidth(f))
        return f.windowWidth;
    const double upper = f.windowWidth * (f.desktopPortrait ? 0.95 : 0.85);
    // In a landscape window 1000 wide a stored width of 950 comes out as 850, given a smaller
    // `minimumWidth`. The upper bound is raised to `minimumWidth` because `std::clamp` needs its
    // bounds in order; in a narrow window the minimum therefore wins.
    return std::clamp(dragged.value_or(defaultWidth(f)), minimumWidth,
                      std::max(upper, minimumWidth));
}

// A positive `delta` makes the sheet narrower: 600 dragged by 50 becomes 550, as long as that is
// within the limits. Without an earlier drag it starts from the default width.
double dragged(const MorvaneSideSheetFacts &f, std::optional<double> dragged, double delta)
{
    // Also on a desktop in portrait, a drag stops at 85 % of the window.
    return std::clamp(dragged.value_or(defaultWidth(f)) - delta, minimumWidth,
                      std::max(f.windowWidth * 0.85, minimumWidth));
}

// Without a window the facts keep their default values.
MorvaneSideSheetFacts factsOf(const QQuickWindow *window)
{
    MorvaneSideSheetFacts f;
    if (!window)
        return f;
    const MorvaneScreenMetrics metrics = metricsOf(window);
    f.windowWidth = window->width();
    f.compact = MorvaneScreenQueries::isCompact(metrics);
    f.pinningAllowed = MorvaneScreenQueries::allowPinning(metrics);
    f.tabletPortrait = MorvaneScreenQueries::isTabletPortrait(metrics);
    f.desktopPortrait = MorvaneScreenQueries::isDesktopPortrait(metrics);
    return f;
}

} // namespace MorvaneSideSheetGeometry

void MorvaneSideSheetState::setWindow(QQuickWindow *window)
{
    if (_window == window)
        return;
    // Otherwise the previous window would go on triggering `changed` when resized.
    disconnect(_resize);
    _window = window;
    if (window)
        _resize = connect(window, &QWindow::widthChanged, this, &MorvaneSideSheetState::changed);
    Q_EMIT changed();
}

// Worked out anew at each call, while `_dragged` keeps the user's choice. With 800 dragged in a
// landscape window of 1000, shrinking it to 900 shows 765, and widening it again brings back 800,
// provided `minimumWidth` is below these values.
double MorvaneSideSheetState::sheetWidth() const
{
    return MorvaneSideSheetGeometry::width(MorvaneSideSheetGeometry::factsOf(_window), _dragged);
}

bool MorvaneSideSheetState::fullWidth() const
{
    return MorvaneSideSheetGeometry::fullWidth(MorvaneSideSheetGeometry::factsOf(_window));
}

void MorvaneSideSheetState::dragBy(double delta)
{
    // The limited result is stored, so dragging on past a limit builds up no distance that would
    // have to be dragged back.
    _dragged = MorvaneSideSheetGeometry::dragged(MorvaneSideSheetGeometry::factsOf(_window),
                                                 _dragged, delta);
    Q_EMIT changed();
}

MorvaneWorkspaceController *MorvaneNav::workspaceAround(QQuickItem *context)
{
    // A workspace scope around the item decides alone: if its `controller` is of another type the
    // answer is null, and the sheet is not tried.
    if (QQuickItem *scope = nearest(context, "workspace"))
        return qobject_cast<MorvaneWorkspaceController *>(
            scope->property("controller").value<QObject *>());
    if (MorvaneModalSurface *sheet = sheetAround(context))
        return qobject_cast<MorvaneWorkspaceController *>(
            sheet->property("workspace").value<QObject *>());
    return nullptr;
}

// A stack around the context comes before the pinned one. The pinned screen counts only while the
// workspace is split and only if it marks itself as a stack panel. Null means that neither
// applies.
MorvaneStackController *MorvaneNav::targetStack(QQuickItem *context,
                                                MorvaneWorkspaceController *workspace)
{
    if (QQuickItem *stack = nearest(context, "stack"))
        return qobject_cast<MorvaneStackController *>(stack->property("inUse").value<QObject *>());
    if (workspace && workspace->isSplit()) {
        QObject *pinned = workspace->pinnedScreen();
        if (pinned && pinned->property("morvaneStackPanel").toBool())
            return qobject_cast<MorvaneStackController *>(
                pinned->property("controller").value<QObject *>());
    }
    return nullptr;
}

// Pushes onto an existing stack only if the workspace has a stack pinned and something on screen
// shows the target; in other cases `show` opens a new sheet.
void MorvaneNav::open(QQuickItem *context, QObject *stackable)
{
    MorvaneWorkspaceController *workspace = workspaceAround(context);
    MorvaneStackController *target = targetStack(context, workspace);
    // The shared stack counts only while a sheet shows it: a push where nothing shows the
    // level would open nothing, so a sheet opens instead.
    const bool shown = target || openSheet(context ? context->window() : nullptr);
    // With no target but an open sheet, the push below goes to the shared stack.
    if (!target)
        target = MorvaneStackController::shared();
    if (workspace && workspace->isStackPinned() && shown) {
        target->push(stackable);
        return;
    }
    // Nobody waits for this task; the coroutine runs on by itself and does its clearing once the
    // sheet has closed.
    show(context, stackable, workspace);
}

// Takes either a component, which is instantiated with `properties`, or a finished screen, for
// which `properties` is ignored and ownership is left as it is. Returns the screen, or null if
// there is none to show.
QObject *MorvaneNav::openSubscreen(QQuickItem *context, QObject *screen,
                                   const QVariantMap &properties)
{
    if (auto *component = qobject_cast<QQmlComponent *>(screen)) {
        // Made in the component's own context, so that it sees the ids around its declaration.
        screen = component->createWithInitialProperties(properties, component->creationContext());
        if (!screen) {
            qCWarning(lcNav).noquote() << component->errorString();
            return nullptr;
        }
        // The stack that shows it keeps it, and destroys it once it is closed (with what its
        // form held, a typed password too); the view that asked only gets to see it.
        QQmlEngine::setObjectOwnership(screen, QQmlEngine::CppOwnership);
        MorvaneStackable::giveToStack(screen);
    }
    if (!screen)
        return nullptr;
    // The nearest stack view around the context, as the stack views mark themselves.
    for (QQuickItem *item = context; item; item = item->parentItem()) {
        if (item->property("morvaneScope").toString() != QLatin1String("stack"))
            continue;
        // A stack view without a controller in use is passed over and the search goes on outwards,
        // unlike in `targetStack`, which stops at the first stack scope.
        if (auto *stack = item->property("inUse").value<MorvaneStackController *>()) {
            stack->push(screen);
            return screen;
        }
    }
    open(context, screen);
    return screen;
}

// Takes the smallest step back available: one level off a stack deeper than one, else closing the
// sheet when the workspace is not split, else unpinning.
bool MorvaneNav::pop(QQuickItem *context)
{
    MorvaneWorkspaceController *workspace = workspaceAround(context);
    MorvaneStackController *target = targetStack(context, workspace);
    if (target && target->depth() > 1)
        return target->pop();
    // Answers true even if there was no sheet to close, because the result of `maybePop` is not
    // used.
    if (!workspace || !workspace->isSplit()) {
        maybePop(context ? context->window() : nullptr);
        return true;
    }
    workspace->unpin();
    return true;
}

QCoro::Task<QVariant> MorvaneNav::show(QQuickItem *context, QObject *stackable,
                                       MorvaneWorkspaceController *workspace)
{
    // The workspace can be destroyed while the sheet is open, and it is needed again after the
    // wait.
    QPointer<MorvaneWorkspaceController> ws = workspace ? workspace : workspaceAround(context);
    MorvaneStackController *shared = MorvaneStackController::shared();
    // Replaces whatever the shared stack held, before the sheet's screen is built on it.
    shared->clearAndPush(stackable);
    // Resumes when the sheet has closed. `preferStack` is false, so a stack around the context
    // cannot take the screen in place of a sheet.
    const QVariant value = co_await pushAdaptive(
        [shared](QQuickItem *sheet) { return makeStackScreen(sheet, shared); }, context, ws, false);
    // After any pinning that closed the sheet: a sheet closed without a split workspace
    // leaves nothing behind.
    if (!ws || !ws->isSplit())
        shared->clear();
    co_return value;
}

// With `preferStack` and a usable stack around the context, the built item is pushed there and the
// task is already finished. Otherwise a sheet opens and the task ends with the value it closes
// with.
QCoro::Task<QVariant> MorvaneNav::pushAdaptive(Builder builder, QQuickItem *context,
                                               MorvaneWorkspaceController *workspace,
                                               bool preferStack)
{
    if (preferStack) {
        if (QQuickItem *stack = nearest(context, "stack")) {
            if (auto *target = qobject_cast<MorvaneStackController *>(
                    stack->property("inUse").value<QObject *>())) {
                target->push(builder(nullptr));
                return ready();
            }
        }
    }
    MorvaneHaptics::shared()->trigger(MorvaneHaptic::selection);
    return awaitSheet(
        openSheetSurface(context, builder, workspace ? workspace : workspaceAround(context)));
}

MorvaneModalSurface *MorvaneNav::openSheet(const QQuickWindow *window)
{
    if (!window)
        return nullptr;
    const QList<QQuickItem *> items = window->contentItem()->childItems();
    // Goes backwards because later children lie on top among equal `z` values, so the newest sheet
    // is found first. Finished surfaces are skipped, since they can remain in the window until
    // they are deleted.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        auto *surface = qobject_cast<MorvaneModalSurface *>(*it);
        if (surface && !surface->isFinished() && surface->property("sideSheet").toBool())
            return surface;
    }
    return nullptr;
}

// Only asks the topmost sheet to finish; `awaitSheet` deletes it after `closed`. False means there
// was no open sheet.
bool MorvaneNav::maybePop(const QQuickWindow *window)
{
    MorvaneModalSurface *sheet = openSheet(window);
    if (!sheet)
        return false;
    sheet->finish();
    return true;
}

// Closes the sheet and shows its content in a panel pinned to the workspace. Items that are not
// recorded sheets are ignored.
void MorvaneNav::pinSheet(QQuickItem *sheetItem)
{
    auto *sheet = qobject_cast<MorvaneModalSurface *>(sheetItem);
    if (!sheet || !sheetRecords().contains(sheet))
        return;
    // A copy, because the entry in the table disappears with the sheet.
    const SheetRecord record = sheetRecords().value(sheet);
    QPointer<MorvaneWorkspaceController> workspace =
        record.workspace ? record.workspace.data() : workspaceAround(sheet);
    // Read before `finish`, while the sheet still holds its content.
    QQuickItem *content = sheet->property("content").value<QQuickItem *>();
    // Comes before the workspace check, so the sheet closes even when there is nowhere to pin its
    // content.
    sheet->finish();
    if (!workspace)
        return;
    MorvaneStackController *shared = MorvaneStackController::shared();
    auto *own = content ? qobject_cast<MorvaneStackController *>(
                              content->property("controller").value<QObject *>())
                        : nullptr;
    MorvaneStackController *controller = nullptr;
    // A stack view with a controller of its own keeps that controller, and so its levels. For
    // other content a new controller takes over the shared stack's entries or, if that stack is
    // empty, gets the content as its single entry.
    if (own && own != shared && content->property("stackView").toBool()) {
        controller = own;
    } else {
        controller = new MorvaneStackController;
        if (!shared->isEmpty())
            controller->takeEntriesFrom(shared);
        else if (content)
            controller->push(content);
    }
    controller->setPinnedSilently(true);
    // The sheet, made by the engine, names the engine for the panel.
    QQuickItem *panel = makeStackPanel(sheet, controller);
    if (!panel)
        return;
    // A controller that already has a parent keeps it; one without is tied to the panel and
    // destroyed with it.
    if (!controller->parent())
        controller->setParent(panel);
    workspace->pinScreen(panel);
}

// Differs from the panel in its view file and in setting `pinned` to false.
QQuickItem *MorvaneNav::makeStackScreen(QQuickItem *context, MorvaneStackController *controller)
{
    return createView(context, "MorvaneStackScreen.qml",
                      {{QStringLiteral("controller"), QVariant::fromValue(controller)},
                       {QStringLiteral("pinned"), false}});
}

QQuickItem *MorvaneNav::makeStackPanel(QQuickItem *context, MorvaneStackController *controller)
{
    return createView(context, "MorvaneWorkspaceStackPanel.qml",
                      {{QStringLiteral("controller"), QVariant::fromValue(controller)}});
}

void MorvaneNav::reopenInSheet(QQuickItem *panel, MorvaneStackController *controller,
                               MorvaneWorkspaceController *workspace)
{
    // The builder stays in the sheet's record for as long as the surface exists, so it holds the
    // controller weakly instead of through a pointer that could dangle.
    QPointer<MorvaneStackController> kept = controller;
    pushAdaptive([kept](QQuickItem *sheet) { return makeStackScreen(sheet, kept); }, panel,
                 workspace, false);
}

} // namespace morvane
