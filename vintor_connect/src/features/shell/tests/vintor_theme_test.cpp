/*
 * Checks the theme first as data, then as the controls draw it. The first test compares what
 * vintorTheme returns with its base, covering changed values and some that must stay. The second
 * installs the theme in the shared manager, builds a small QML document in a shown window and
 * reads colours back from its items. Helpers in between find those items and read values by
 * property name, and one pixel of a grabbed frame confirms a colour on screen.
 */
#include "features/shell/domain/vintor_theme.h"

#include <QFont>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>
#include <vtest/quick_view.h>

#include <memory>
#include <tuple>

using namespace vintor;

TEST(VintorTheme, OverGlacierSky_AccentWhiteOnItMontserratAndSurfaceDialogs)
{
    const morvane::MorvaneThemeData base = morvane::MorvaneThemes::glacierSky();
    const morvane::MorvaneThemeData theme = vintorTheme(base);
    const morvane::MorvaneBuiltTheme &built = theme.builtTheme;
    // Colours are compared as packed AARRGGBB, so 0xFF3C80B4 is opaque with red 60, green 128 and
    // blue 180; a changed alpha fails too.
    EXPECT_EQ(built.colorScheme.primary.rgba(), 0xFF3C80B4u);
    EXPECT_EQ(built.colorScheme.onPrimary.rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(theme.fontFamily, QStringLiteral("Montserrat"));
    EXPECT_EQ(built.dialog.background, built.colorScheme.surface.rgba());
    // Zero has alpha 0 as well, so the tint is fully transparent.
    EXPECT_EQ(built.dialog.surfaceTint, 0u);
    for (const morvane::MorvaneTextStyle &body :
         {built.textTheme.bodyLarge, built.textTheme.bodyMedium}) {
        EXPECT_EQ(body.weight, 400);
        EXPECT_EQ(body.color, built.colorScheme.onSurface);
    }
    // Everything else stays the base theme's
    EXPECT_EQ(built.colorScheme.secondary, base.builtTheme.colorScheme.secondary);
    // Together with the dialog check above, this makes the dialog background the base theme's own
    // surface.
    EXPECT_EQ(built.colorScheme.surface, base.builtTheme.colorScheme.surface);
    EXPECT_EQ(built.textTheme.titleMedium, base.builtTheme.textTheme.titleMedium);
    EXPECT_EQ(theme.id, base.id);
}

namespace {

// The object names are the keys for named(), and the root's size matches the 420 by 200 window of
// the test.
const QByteArray controlsDocument = R"(
import QtQuick
import Morvane.Ui
import Vintor.Lines
Rectangle {
    width: 420; height: 200; color: "white"
    FilterChip { objectName: "chipOn"; x: 10; y: 10; text: "Todas"; selected: true }
    FilterChip { objectName: "chipOff"; x: 160; y: 10; text: "Sonando"; selected: false }
    ThemedSwitch { objectName: "switchOn"; x: 10; y: 70; checked: true }
    ThemedSwitch { objectName: "switchOff"; x: 90; y: 70; checked: false }
    ActionButton { objectName: "outlined"; x: 10; y: 130; kind: "outlined"; text: "Cancelar" }
}
)";

// Searches the QObject tree recursively and gives null when the name is absent, so callers assert
// before use.
QQuickItem *named(QQuickItem *root, const char *name)
{
    return root->findChild<QQuickItem *>(QString::fromLatin1(name));
}

/// The text item under `item` that shows `text`.
QQuickItem *textItem(QQuickItem *item, const QString &text)
{
    // The class is matched by name because QQuickText is not public C++ API; the search is depth
    // first over visual children, which include a control's inner items.
    if (item->inherits("QQuickText") && item->property("text").toString() == text)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = textItem(child, text))
            return found;
    return nullptr;
}

QColor colourOf(QObject *object, const char *property)
{
    return object->property(property).value<QColor>();
}

QColor borderOf(QObject *rectangle)
{
    // A rectangle's border is an object of its own, so its colour takes two property reads; the
    // item passed must have a border.
    return colourOf(rectangle->property("border").value<QObject *>(), "color");
}

double borderWidthOf(QObject *rectangle)
{
    return rectangle->property("border").value<QObject *>()->property("width").toDouble();
}

} // namespace

TEST(VintorTheme, ChipsSwitchesAndOutlinedButtonsDrawnInTheAccentAndItsLightForm)
{
    auto *theme = morvane::MorvaneThemeManager::shared();
    // The manager is shared, so its theme is kept here and put back at the end.
    const morvane::MorvaneThemeData before = theme->frameTheme();
    theme->setFrameTheme(vintorTheme(morvane::MorvaneThemes::glacierSky()));
    QQmlEngine qml;
    qml.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&qml);
    component.setData(controlsDocument, QUrl(QStringLiteral("qrc:/theme_test/Controls.qml")));
    ASSERT_FALSE(component.isError()) << component.errorString().toStdString();
    std::unique_ptr<QObject> created(component.create());
    auto *root = qobject_cast<QQuickItem *>(created.get());
    ASSERT_TRUE(root);
    QQuickWindow window;
    window.resize(420, 200);
    root->setParentItem(window.contentItem());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    vtest::waitUntilStill(window);

    const QColor accent = QColor::fromRgba(0xFF3C80B4);
    // Replaces only the alpha: 110 gives 0x6E65A6D4.
    const auto lightAccentAt = [](int alpha) {
        QColor c = QColor::fromRgba(0xFF65A6D4);
        c.setAlpha(alpha);
        return c;
    };
    // Chips: white on the accent when selected, black at 87 % otherwise, in the medium label
    // style; a 0.8 border, the accent or the light accent at alpha 110
    QQuickItem *on = named(root, "chipOn");
    QQuickItem *off = named(root, "chipOff");
    ASSERT_TRUE(on && off);
    EXPECT_EQ(colourOf(on, "color"), accent);
    EXPECT_EQ(borderOf(on), accent);
    EXPECT_EQ(borderOf(off), lightAccentAt(110));
    EXPECT_DOUBLE_EQ(borderWidthOf(on), 0.8);
    EXPECT_DOUBLE_EQ(borderWidthOf(off), 0.8);
    QQuickItem *onLabel = textItem(on, QStringLiteral("Todas"));
    QQuickItem *offLabel = textItem(off, QStringLiteral("Sonando"));
    ASSERT_TRUE(onLabel && offLabel);
    EXPECT_EQ(colourOf(onLabel, "color"), QColor(Qt::white));
    // 0xDE is 222 of 255, about 0.87.
    EXPECT_EQ(colourOf(offLabel, "color"), QColor::fromRgba(0xDE000000));
    // A font's pixel size is an int, so the style's size is rounded before comparing.
    EXPECT_EQ(onLabel->property("font").value<QFont>().pixelSize(),
              qRound(theme->text().labelMedium.size));

    // Switches: on, a white thumb on the accent track; off, a thumb of the light accent at
    // alpha 170 on a white track outlined in the light accent at alpha 140
    for (const auto &[name, track, outline, thumb] :
         {std::tuple{"switchOn", accent, accent, QColor(Qt::white)},
          std::tuple{"switchOff", QColor(Qt::white), lightAccentAt(140), lightAccentAt(170)}}) {
        QQuickItem *control = named(root, name);
        ASSERT_TRUE(control) << name;
        auto *indicator = control->property("indicator").value<QQuickItem *>();
        ASSERT_TRUE(indicator) << name;
        EXPECT_EQ(colourOf(indicator, "color"), track) << name;
        EXPECT_EQ(borderOf(indicator), outline) << name;
        ASSERT_FALSE(indicator->childItems().isEmpty()) << name;
        // The thumb is taken as the indicator's first visual child; reordering those children
        // breaks this check.
        EXPECT_EQ(colourOf(indicator->childItems().first(), "color"), thumb) << name;
    }
    // (and the accent is what is drawn: the middle of the on switch's track, left of its thumb)
    const QImage shot = window.grabWindow();
    QQuickItem *switchOn = named(root, "switchOn");
    // The switch sits at x 10, so the point is at scene x 22; using it as an image pixel assumes a
    // device pixel ratio of 1.
    const QPointF inTrack = switchOn->mapToScene(QPointF(12, switchOn->height() / 2));
    EXPECT_EQ(QColor(shot.pixel(inTrack.toPoint())), accent);

    // Outlined buttons: the accent's text in a 0.8 accent border
    QQuickItem *outlined = named(root, "outlined");
    ASSERT_TRUE(outlined);
    auto *background = outlined->property("background").value<QQuickItem *>();
    ASSERT_TRUE(background);
    EXPECT_EQ(borderOf(background), accent);
    EXPECT_DOUBLE_EQ(borderWidthOf(background), 0.8);
    QQuickItem *buttonLabel = textItem(outlined, QStringLiteral("Cancelar"));
    ASSERT_TRUE(buttonLabel);
    EXPECT_EQ(colourOf(buttonLabel, "color"), accent);

    // Destroys the controls while their window and engine still exist, and before the theme
    // changes back, so none of them reacts to the restored one.
    created.reset();
    theme->setFrameTheme(before);
}
