#include "morvane_modal.h"

#include "core/detach.h"
#include "haptics/morvane_haptics.h"

#include <QKeyEvent>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <qcoro/qcorosignal.h>

namespace morvane {

namespace {

Q_LOGGING_CATEGORY(lcModal, "morvane.modal")

/// Notes where each borrowed view came from, before the surface takes it.
void remember(const QList<QPointer<QQuickItem>> &borrowed)
{
    for (const QPointer<QQuickItem> &item : borrowed) {
        if (item) {
            item->setProperty("_morvaneModalParent",
                              QVariant::fromValue(static_cast<QObject *>(item->parentItem())));
            item->setProperty("_morvaneModalVisible", item->isVisible());
        }
    }
}

} // namespace

void MorvaneModalSurface::finish(const QVariant &value)
{
    if (_finished)
        return;
    _finished = true;
    setVisible(false);
    Q_EMIT closed(value);
}

void MorvaneModalSurface::itemChange(ItemChange change, const ItemChangeData &data)
{
    if (change == ItemSceneChange) {
        if (_watchedWindow)
            _watchedWindow->removeEventFilter(this);
        _watchedWindow = data.window;
        if (_watchedWindow)
            _watchedWindow->installEventFilter(this);
    }
    QQuickItem::itemChange(change, data);
}

bool MorvaneModalSurface::eventFilter(QObject *watched, QEvent *event)
{
    // Seen before the focused item: Qt Quick moves the focus along the window's whole chain
    // from there, past the surface's last item into the views behind.
    if (event->type() != QEvent::KeyPress || watched != window() || _finished)
        return QQuickItem::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    if (!tab || (key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) ||
        MorvaneModal::openSurface(window()) != this) {
        return QQuickItem::eventFilter(watched, event);
    }
    // Focus in a popup the surface opened (a drop-down's list) is left to that popup.
    QQuickItem *focused = window()->activeFocusItem();
    if (!focused || (focused != this && !isAncestorOf(focused)))
        return QQuickItem::eventFilter(watched, event);
    const bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
    if (QQuickItem *next = tabNeighbour(focused, forward); next && next != focused)
        next->forceActiveFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

QQuickItem *MorvaneModalSurface::tabNeighbour(QQuickItem *from, bool forward)
{
    // The window's chain runs through every item; it is followed while it stays inside.
    QQuickItem *next = from->nextItemInFocusChain(forward);
    if (next && isAncestorOf(next))
        return next;
    // Past the first or the last of the surface's items: round to the other end.
    QQuickItem *first = nextItemInFocusChain(true);
    if (!first || !isAncestorOf(first))
        return nullptr;
    if (forward)
        return first;
    QQuickItem *last = first;
    // Bounded: a chain that never leaves the surface must not hold the event loop.
    for (int i = 0; i < 1000; ++i) {
        QQuickItem *after = last->nextItemInFocusChain(true);
        if (!after || after == first || !isAncestorOf(after))
            break;
        last = after;
    }
    return last;
}

MorvaneModalSurface *MorvaneModal::create(QQuickItem *context, const QString &file,
                                          const QVariantMap &properties)
{
    QQmlEngine *engine = context ? qmlEngine(context) : nullptr;
    if (!engine && context && context->window())
        engine = qmlEngine(context->window()->contentItem()->childItems().value(0));
    if (!engine || !context->window()) {
        qCWarning(lcModal) << "no window and engine to open a modal surface over" << context;
        return nullptr;
    }
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Morvane/Ui/views/") + file));
    QObject *object = component.createWithInitialProperties(properties);
    auto *surface = qobject_cast<MorvaneModalSurface *>(object);
    if (!surface) {
        qCWarning(lcModal) << component.errorString();
        delete object;
        return nullptr;
    }
    QQmlEngine::setObjectOwnership(surface, QQmlEngine::CppOwnership);
    surface->setParentItem(context->window()->contentItem());
    surface->setZ(2000);
    // Made before it had a window, its focus went when it joined the window's scope, where
    // the view behind already held it: it takes the keys now, Escape among them.
    surface->forceActiveFocus(Qt::PopupFocusReason);
    MorvaneHaptics::shared()->trigger(MorvaneHaptic::selection);
    return surface;
}

QCoro::Task<QVariant> MorvaneModal::run(QPointer<MorvaneModalSurface> surface,
                                        QList<QPointer<QQuickItem>> borrowed)
{
    if (!surface)
        co_return QVariant();
    const QVariant value = co_await qCoro(surface.data(), &MorvaneModalSurface::closed);
    // The caller's views go back where they were; the surface itself is gone.
    for (const QPointer<QQuickItem> &item : borrowed) {
        if (item) {
            item->setParentItem(qobject_cast<QQuickItem *>(
                item->property("_morvaneModalParent").value<QObject *>()));
            item->setVisible(item->property("_morvaneModalVisible").toBool());
        }
    }
    if (surface)
        surface->deleteLater();
    co_return value;
}

QCoro::Task<QVariant> MorvaneModal::showDialog(QQuickItem *context, QString title, QString icon,
                                               QQuickItem *content, QList<QQuickItem *> actions)
{
    QVariantList actionList;
    QList<QPointer<QQuickItem>> borrowed{content};
    for (QQuickItem *action : actions) {
        actionList.append(QVariant::fromValue(action));
        borrowed.append(action);
    }
    remember(borrowed);
    QPointer<MorvaneModalSurface> surface =
        create(context, QStringLiteral("MorvaneDialogSurface.qml"),
               {{QStringLiteral("title"), title},
                {QStringLiteral("icon"), icon},
                {QStringLiteral("content"), QVariant::fromValue(content)},
                {QStringLiteral("actions"), actionList}});
    // Not a coroutine itself: the surface is open when this returns.
    return run(surface, borrowed);
}

QCoro::Task<QVariant> MorvaneModal::showBottomSheet(QQuickItem *context, QQuickItem *child,
                                                    double maxHeightFraction)
{
    remember({child});
    QPointer<MorvaneModalSurface> surface =
        create(context, QStringLiteral("MorvaneBottomSheetSurface.qml"),
               {{QStringLiteral("child"), QVariant::fromValue(child)},
                {QStringLiteral("maxHeightFraction"), maxHeightFraction}});
    return run(surface, {child});
}

void MorvaneModal::openBottomSheet(QQuickItem *context, QQuickItem *child, double maxHeightFraction)
{
    detach(showBottomSheet(context, child, maxHeightFraction), QStringLiteral("bottom sheet"));
}

bool MorvaneModal::close(QQuickItem *from, const QVariant &value)
{
    for (QQuickItem *item = from; item; item = item->parentItem()) {
        if (auto *surface = qobject_cast<MorvaneModalSurface *>(item)) {
            surface->finish(value);
            return true;
        }
    }
    return false;
}

MorvaneModalSurface *MorvaneModal::openSurface(const QQuickWindow *window)
{
    if (!window)
        return nullptr;
    const QList<QQuickItem *> items = window->contentItem()->childItems();
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        auto *surface = qobject_cast<MorvaneModalSurface *>(*it);
        if (surface && !surface->isFinished())
            return surface;
    }
    return nullptr;
}

} // namespace morvane
