#pragma once

// A view test's hands on a Qt Quick window, as a person uses it: showing a QML document in the
// window, finding what is on screen by its name, scrolling an item into sight and clicking it.

#include <vtest/quick_view.h>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace vtest {

/// Makes `document` with `engine` (`url` names it in errors and resolves its relative imports)
/// into `root`, and shows it filling the window at `size`, once the window is exposed and its
/// picture holds still. The item shown, or none (with the component's errors as a failure)
/// when the document makes no item.
inline QQuickItem *showDocument(QQmlEngine &engine, QQuickWindow &window,
                                std::unique_ptr<QObject> &root, const QByteArray &document,
                                const QUrl &url, QSize size)
{
    QQmlComponent component(&engine);
    component.setData(document, url);
    root.reset(component.create());
    EXPECT_TRUE(root) << component.errorString().toStdString();
    auto *item = qobject_cast<QQuickItem *>(root.get());
    if (!item)
        return nullptr;
    window.resize(size);
    item->setParentItem(window.contentItem());
    item->setSize(size);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    waitUntilStill(window);
    return item;
}

/// Appends to `found` the visible items named `name` at or below `item`, in the tree's order
/// (an item before its children).
inline void collectVisible(QQuickItem *item, const QString &name, QList<QQuickItem *> &found)
{
    if (item->objectName() == name && item->isVisible())
        found.append(item);
    for (QQuickItem *child : item->childItems())
        collectVisible(child, name, found);
}

/// The visible items named `name` at or below `under`, in the tree's order.
inline QList<QQuickItem *> visibleNamed(QQuickItem *under, const QString &name)
{
    QList<QQuickItem *> found;
    collectVisible(under, name, found);
    return found;
}

/// Scrolls the list or page that holds the item (its nearest Flickable) until the item is
/// inside it, clear of the toast that may float at the bottom, as a user would: the item then
/// stands a third of the way down, as far as the content goes. Nothing when it is in sight
/// already or nothing scrolls it.
inline void reveal(QQuickWindow &window, QQuickItem *item)
{
    for (QQuickItem *p = item->parentItem(); p; p = p->parentItem()) {
        if (!p->inherits("QQuickFlickable"))
            continue;
        const QRectF inView = item->mapRectToItem(p, QRectF(0, 0, item->width(), item->height()));
        if (inView.bottom() > p->height() - 90 || inView.top() < 0) {
            const qreal y = p->property("contentY").toReal() + inView.top() - p->height() / 3;
            const qreal most =
                std::max<qreal>(0, p->property("contentHeight").toReal() - p->height());
            p->setProperty("contentY", std::clamp<qreal>(y, 0, most));
            settle(window);
        }
        return;
    }
}

/// Whether a click first scrolls the item into sight (see `reveal`).
enum class Scroll { no, intoSight };

/// Clicks the middle of the item with the left button, and lets the window take it in; a
/// missing item fails the test.
inline void click(QQuickWindow &window, QQuickItem *item, Scroll scroll = Scroll::no)
{
    ASSERT_TRUE(item);
    if (scroll == Scroll::intoSight)
        reveal(window, item);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
    settle(window);
}

} // namespace vtest
