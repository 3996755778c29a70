#include "morvane_plain_tooltips.h"

#include <QDebug>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QUrl>

#include <memory>

namespace morvane {

bool showToolTipsAsPlainText(QQmlEngine &engine)
{
    // The shared tooltip is made by Qt Quick Controls on its first use from an item of the
    // engine, in the application's style; an item that asks for it makes it now.
    QQmlComponent component(&engine);
    component.setData(
        QByteArrayLiteral("import QtQuick\n"
                          "import QtQuick.Controls\n"
                          "Item { readonly property QtObject tip: ToolTip.toolTip }\n"),
        QUrl(QStringLiteral("qrc:/morvane/PlainToolTips.qml")));
    const std::unique_ptr<QObject> asker(component.create());
    QObject *tip = asker ? asker->property("tip").value<QObject *>() : nullptr;
    auto *label = tip ? tip->property("contentItem").value<QQuickItem *>() : nullptr;
    // Qt Quick's Text: textFormat's PlainText is 0.
    if (!label || !label->setProperty("textFormat", 0)) {
        qWarning().noquote() << "morvane: the style's tooltip has no text label to make plain"
                             << component.errorString();
        return false;
    }
    return true;
}

} // namespace morvane
