#pragma once

#include "fonts/morvane_fonts.h"
#include "sheet/morvane_side_sheet.h"
#include "text/morvane_plain_tooltips.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>
#include <vtest/await.h>
#include <vtest/quick_view.h>

#include <memory>

// A real offscreen window with the module's import path; views are made from QML text.
class ViewFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qml.addImportPath(QStringLiteral("qrc:/qt/qml"));
        // The fonts the application ships, so that views measure and look as in the program.
        if (morvane::MorvaneFonts::shared()->iconFamily().isEmpty())
            morvane::MorvaneFonts::shared()->install(QStringLiteral(MORVANE_TEST_FONT_DIR),
                                                     QStringLiteral("Montserrat"),
                                                     QStringLiteral("DejaVu Sans Mono"));
        // The program's tooltips are plain text; the views are tried with them so.
        morvane::showToolTipsAsPlainText(qml);
        window = std::make_unique<QQuickWindow>();
    }
    void TearDown() override
    {
        // A side sheet left open goes as it closes, with the screens it showed (they are
        // the process-wide stack's, not the window's).
        if (window)
            morvane::MorvaneNav::maybePop(window.get());
        created.clear();
        vtest::releaseScene(window.get());
        window.reset();
    }

    // Loads `source` (a whole QML document) into the window's content, filling it.
    QQuickItem *load(const QByteArray &source, const QVariantMap &properties = {},
                     QSize size = QSize(1280, 800))
    {
        QQmlComponent component(&qml);
        component.setData(source, QUrl(QStringLiteral("qrc:/view_test/View.qml")));
        // Qt 6.4 crashes creating a component that did not compile: report it instead.
        if (component.isError()) {
            ADD_FAILURE() << component.errorString().toStdString();
            return nullptr;
        }
        QObject *object = component.createWithInitialProperties(properties);
        EXPECT_TRUE(object) << component.errorString().toStdString();
        if (!object)
            return nullptr;
        created.emplace_back(object);
        auto *item = qobject_cast<QQuickItem *>(object);
        window->resize(size);
        item->setParentItem(window->contentItem());
        item->setSize(size);
        QObject::connect(window.get(), &QWindow::widthChanged, item,
                         [item](int w) { item->setWidth(w); });
        QObject::connect(window.get(), &QWindow::heightChanged, item,
                         [item](int h) { item->setHeight(h); });
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return item;
    }

    // The first visible item named `name` in the visual tree, else the first one at all.
    QQuickItem *find(const char *name) const
    {
        const QList<QQuickItem *> all = findAll(name);
        for (QQuickItem *item : all)
            if (item->isVisible())
                return item;
        return all.isEmpty() ? nullptr : all.first();
    }
    QList<QQuickItem *> findAll(const char *name) const
    {
        QList<QQuickItem *> found;
        collect(window->contentItem(), QString::fromLatin1(name), found);
        return found;
    }
    static void collect(QQuickItem *item, const QString &name, QList<QQuickItem *> &found)
    {
        if (item->objectName() == name)
            found.append(item);
        for (QQuickItem *child : item->childItems())
            collect(child, name, found);
    }

    static QRectF sceneRect(const QQuickItem *item)
    {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    }

    void screenshot(const QString &name)
    {
        vtest::saveScreenshot(*window, QStringLiteral(MORVANE_SCREENSHOT_DIR), name);
    }

    QQmlEngine qml;
    std::unique_ptr<QQuickWindow> window;
    std::vector<std::unique_ptr<QObject>> created;
};

// The fixture's window and helpers for a test outside the fixture.
class ViewFixtureHost : public ViewFixture
{
public:
    ViewFixtureHost() { SetUp(); }
    ~ViewFixtureHost() override { TearDown(); }
    void TestBody() override {}
    using ViewFixture::find;
    using ViewFixture::load;
};
