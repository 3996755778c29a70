#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QString>
#include <QVariantList>

#include <QCoroQmlTask>

#include "vintor_namespace.h"

namespace vintor {

/// The framework's confirmation dialog, for the editors' views: `show(context, title, icon,
/// content, actions)` completes with the value an action closes it with (nothing when it is
/// dismissed).
class ScreenDialogs : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    Q_INVOKABLE static QCoro::QmlTask show(QQuickItem *context, const QString &title,
                                           const QString &icon, QQuickItem *content,
                                           const QVariantList &actions);
};

} // namespace vintor
