#include "view_test_support.h"

#include <QFontMetricsF>
#include <QQuickItem>

using vtest::waitUntil;

namespace {

// What a caller or a server could send as a name: markup, which must show as it was sent.
const QString markup = QStringLiteral("<b>x</b>");

// The framework's controls and a tooltip with that text, as the program's views use them.
const QByteArray controls = R"(
import QtQuick
import QtQuick.Controls.Basic
import Morvane.Ui
Rectangle {
    color: Theme.pageBackground
    readonly property QtObject tip: tipButton.ToolTip.toolTip
    Column {
        x: 40; y: 40; spacing: 16
        RoundIconButton {
            id: tipButton
            objectName: "tipButton"
            buttonIcon: "info"
            // As on a desktop, whose style hints ask for hover (the offscreen platform's do not).
            hoverEnabled: true
            tooltip: "<b>x</b>"
        }
        PlainMenuItem { objectName: "menuItem"; width: 240; text: "<b>x</b>"; checkable: true }
        PlainCheckBox { objectName: "checkBox"; text: "<b>x</b>" }
        PlainRadioButton { objectName: "radioButton"; text: "<b>x</b>" }
        PlainComboBox {
            objectName: "comboBox"
            width: 240
            model: [{ text: "<b>x</b>" }, { text: "<i>y</i>" }]
            textRole: "text"
        }
    }
}
)";

class PlainTextView : public ViewFixture
{
protected:
    // Whether `label` draws `text` as it is: read as plain text, as wide as its characters.
    static void expectShownAsSent(QQuickItem *label, const QString &text, const char *where)
    {
        ASSERT_TRUE(label) << where;
        EXPECT_EQ(label->property("textFormat").toInt(), 0) << where << ": not plain text";
        EXPECT_EQ(label->property("text").toString(), text) << where;
        const QFontMetricsF metrics(label->property("font").value<QFont>());
        EXPECT_NEAR(label->property("contentWidth").toReal(), metrics.horizontalAdvance(text), 2)
            << where << ": the tags are not drawn";
    }
};

TEST_F(PlainTextView, TooltipAndControls_TextThatLooksLikeMarkup_ShownAsSent)
{
    // GIVEN the framework's controls and a tooltip, each with a text that looks like markup
    QQuickItem *root = load(controls, {}, QSize(600, 500));
    ASSERT_TRUE(root);
    vtest::settle(*window);

    // WHEN the pointer rests on the button with the tooltip
    QQuickItem *button = find("tipButton");
    ASSERT_TRUE(button);
    QTest::mouseMove(window.get(), sceneRect(button).center().toPoint() - QPoint(4, 4));
    QTest::mouseMove(window.get(), sceneRect(button).center().toPoint());
    ASSERT_TRUE(waitUntil([&] { return button->property("hovered").toBool(); }));
    auto *tip = root->property("tip").value<QObject *>();
    ASSERT_TRUE(tip);
    ASSERT_TRUE(waitUntil([&] { return tip->property("visible").toBool(); }));

    // THEN the tooltip and every control's label show the tags as characters
    expectShownAsSent(tip->property("contentItem").value<QQuickItem *>(), markup, "tooltip");
    expectShownAsSent(find("menuItem")->property("contentItem").value<QQuickItem *>(), markup,
                      "menu item");
    expectShownAsSent(find("checkBox")->property("contentItem").value<QQuickItem *>(), markup,
                      "check box");
    expectShownAsSent(find("radioButton")->property("contentItem").value<QQuickItem *>(), markup,
                      "radio button");
    // AND a drop-down's items do too, once its list is open
    QQuickItem *combo = find("comboBox");
    QMetaObject::invokeMethod(combo->property("popup").value<QObject *>(), "open");
    ASSERT_TRUE(waitUntil([&] { return findAll("plainComboBoxItemText").size() == 2; }));
    expectShownAsSent(findAll("plainComboBoxItemText").at(0), markup, "drop-down item");
    expectShownAsSent(findAll("plainComboBoxItemText").at(1), QStringLiteral("<i>y</i>"),
                      "second drop-down item");
    screenshot(QStringLiteral("plain_text_controls"));
}

} // namespace
