#include "theme/morvane_theme_manager.h"
#include "workspace/morvane_workspace_controller.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace morvane;

namespace {

MorvaneArgb argbOf(const QQuickItem *item, const char *property)
{
    return item->property(property).value<QColor>().rgba();
}

} // namespace

// A view loaded from the module reads the theme singleton and the workspace controller's
// state, and sends the controller real pointer events.
TEST(QmlFace, ThemeSingletonAndWorkspace_ReadThroughTheModule)
{
    QQmlEngine qml;
    qml.addImportPath(QStringLiteral("qrc:/qt/qml"));
    MorvaneHaptics haptics;
    MorvaneWorkspaceController workspace(&haptics);
    QObject shown;
    workspace.setDynamicScreen(&shown);

    QQmlComponent component(&qml, QUrl::fromLocalFile(QStringLiteral(
                                      MORVANE_UI_QML_TEST_DIR "/ThemeAndWorkspaceView.qml")));
    std::unique_ptr<QObject> created(component.createWithInitialProperties(
        {{QStringLiteral("workspace"), QVariant::fromValue(&workspace)}}));
    ASSERT_TRUE(created) << component.errorString().toStdString();
    auto *view = qobject_cast<QQuickItem *>(created.get());
    ASSERT_TRUE(view);
    QQuickWindow window;
    window.resize(320, 240);
    view->setParentItem(window.contentItem());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // THEN the theme's colours are those of the frame's built theme
    const MorvaneBuiltTheme &theme = MorvaneThemeManager::shared()->built();
    EXPECT_EQ(argbOf(view, "primary"), theme.colorScheme.primary.rgba());
    EXPECT_EQ(argbOf(view, "secondary"), 0xFF54A9EBu);
    EXPECT_EQ(argbOf(view, "surfaceContainerHighest"), 0xFFDFE3E7u);
    EXPECT_EQ(argbOf(view, "barBackground"), MorvaneColors::barBackgroundOf(theme));
    EXPECT_EQ(argbOf(view, "badgeBackground"), 0xFFDC2626u);
    EXPECT_EQ(argbOf(view, "color"), theme.scaffoldBackground);
    EXPECT_EQ(view->property("radius").toDouble(), 12.0);
    EXPECT_EQ(view->property("titleWeight").toInt(), 500);

    // AND the workspace's state
    EXPECT_FALSE(view->property("split").toBool());
    EXPECT_FALSE(view->property("fixedActive").toBool());

    // WHEN the view pins the shown screen and a second one opens
    QMetaObject::invokeMethod(view, "pinShown");
    QObject second;
    workspace.setDynamicScreen(&second);
    EXPECT_TRUE(view->property("split").toBool());
    EXPECT_TRUE(view->property("fixedLeft").toBool());
    EXPECT_EQ(view->property("changes").toInt(), 2);

    // WHEN the user presses the fixed pane, then the dynamic one
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(40, 120));
    EXPECT_TRUE(view->property("fixedActive").toBool());
    EXPECT_EQ(workspace.activePane(), MorvaneWorkspacePaneType::fixedPane);
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(280, 120));
    EXPECT_FALSE(view->property("fixedActive").toBool());
    // A second press on the same pane changes nothing and notifies nothing.
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(290, 120));
    EXPECT_EQ(view->property("changes").toInt(), 4);

    // WHEN the view steps the divider
    QMetaObject::invokeMethod(view, "step", Q_ARG(QVariant, -0.05));
    EXPECT_DOUBLE_EQ(view->property("ratio").toDouble(), 0.45);
    EXPECT_EQ(haptics.count(MorvaneHaptic::selection), 1) << "only the pin played one";
}
