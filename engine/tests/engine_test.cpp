#include "vengine/app_loader.h"
#include "vengine/engine.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vengine;

TEST(PluginRegistry, Registrars_KeptByNameInFirstRegistrationOrder)
{
    BinaryMessenger messenger;
    PluginRegistry registry(&messenger);
    auto *a = registry.registrarForPlugin(QStringLiteral("B"));
    registry.registrarForPlugin(QStringLiteral("A"));
    EXPECT_EQ(registry.registrarForPlugin(QStringLiteral("B")), a);
    EXPECT_EQ(registry.registeredPlugins(), (QStringList{"B", "A"}));
    EXPECT_TRUE(registry.hasPlugin(QStringLiteral("A")));
    EXPECT_FALSE(registry.hasPlugin(QStringLiteral("C")));
    EXPECT_EQ(a->messenger(), &messenger);
}

TEST(Engine, Instance_IsTheFirstEngineUntilDestroyed)
{
    EXPECT_EQ(Engine::instance(), nullptr);
    {
        ViewController controller;
        EXPECT_EQ(Engine::instance(), controller.engine());
        EXPECT_EQ(controller.registry(), controller.engine()->plugins());
    }
    EXPECT_EQ(Engine::instance(), nullptr);
}

TEST(Engine, RootItem_FillsTheWindowAndFollowsItsSize)
{
    ViewController controller;
    QQuickWindow window;
    window.resize(400, 300);
    controller.attachToWindow(&window);
    QQmlComponent component(controller.engine()->qmlEngine());
    component.setData("import QtQuick\nItem { objectName: \"root\" }", QUrl());
    auto *item = qobject_cast<QQuickItem *>(component.create());
    ASSERT_NE(item, nullptr);
    controller.engine()->setRootItem(item);
    EXPECT_EQ(item->parentItem(), window.contentItem());
    EXPECT_EQ(item->size(), QSizeF(400, 300));
    window.resize(640, 480);
    EXPECT_EQ(item->size(), QSizeF(640, 480));
}

TEST(Engine, LoadRoot_BrokenQml_ReturnsFalseAndKeepsNoRoot)
{
    ViewController controller;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Broken.qml"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("import QtQuick\nItem { this is not qml");
    f.close();
    EXPECT_FALSE(controller.engine()->loadRoot(QUrl::fromLocalFile(path)));
    EXPECT_EQ(controller.engine()->rootItem(), nullptr);
}

TEST(AppLoader, Open_MissingLibraryOrEntry_ExplainsWhy)
{
    QString error;
    EXPECT_EQ(AppLoader::open(QStringLiteral("/nonexistent/libApp.so"), &error), nullptr);
    EXPECT_FALSE(error.isEmpty());
    // libm exists everywhere and has no `main`.
    error.clear();
    EXPECT_EQ(AppLoader::open(QStringLiteral("libm.so.6"), &error), nullptr);
    EXPECT_TRUE(error.contains(QStringLiteral("main"))) << error.toStdString();
}
