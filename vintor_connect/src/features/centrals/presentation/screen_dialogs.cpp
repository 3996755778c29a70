/*
 * Turns the action list from QML into typed items, in the same order, and passes them to the modal
 * dialog; entries that are not a QQuickItem, null included, are dropped silently.
 */
#include "features/centrals/presentation/screen_dialogs.h"

#include "modal/morvane_modal.h"

#include "vintor_namespace.h"

namespace vintor {

QCoro::QmlTask ScreenDialogs::show(QQuickItem *context, const QString &title, const QString &icon,
                                   QQuickItem *content, const QVariantList &actions)
{
    QList<QQuickItem *> items;
    for (const QVariant &action : actions) {
        if (auto *item = qobject_cast<QQuickItem *>(action.value<QObject *>()))
            items.append(item);
    }
    return MorvaneModal::showDialog(context, title, icon, content, items);
}

} // namespace vintor
