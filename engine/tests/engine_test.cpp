/*
 * Checks the pieces that host an App inside one process: the plug-in registry, the engine and its
 * root item, the loading of App libraries, the exit handshake and the application identity. In the
 * handshake requestExit() opens a request, the handler's coroutine answers it, and exitApproved or
 * exitCancelled closes it on a later turn, so those tests run the event loop in between.
 * Engine::instance() and the identity are shared by the whole process, so a test must leave them
 * as it found them.
 */
#include "vengine/app_loader.h"
#include "vengine/application_identity.h"
#include "vengine/engine.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>
#include <vtest/await.h>

using namespace vengine;

TEST(PluginRegistry, Registrars_KeptByNameInFirstRegistrationOrder)
{
    BinaryMessenger messenger;
    PluginRegistry registry(&messenger);
    auto *a = registry.registrarForPlugin(QStringLiteral("B"));
    registry.registrarForPlugin(QStringLiteral("A"));
    // Asking again for a known name gives the same registrar, so pointers handed out earlier stay
    // the right ones.
    EXPECT_EQ(registry.registrarForPlugin(QStringLiteral("B")), a);
    // "B" was registered before "A" on purpose of order: a list sorted by name would come out the
    // other way round.
    EXPECT_EQ(registry.registeredPlugins(),
              (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
    EXPECT_TRUE(registry.hasPlugin(QStringLiteral("A")));
    EXPECT_FALSE(registry.hasPlugin(QStringLiteral("C")));
    EXPECT_EQ(a->messenger(), &messenger);
}

TEST(Engine, Instance_IsTheFirstEngineUntilDestroyed)
{
    EXPECT_EQ(Engine::instance(), nullptr);
    {
        // The controller brings its own engine, and the inner scope ends both before the last
        // check.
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
    // The window already has its size when the root is set, so the item must take 400 by 300 at
    // once and not wait for the next resize.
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
    // Closing flushes QFile's buffer; otherwise loadRoot() could read an empty file and fail for
    // another reason.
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
    // This library opens, found by its bare name on the loader's search path, so the failure comes
    // from the entry lookup and the text must name the missing symbol.
    EXPECT_EQ(AppLoader::open(QStringLiteral("libm.so.6"), &error), nullptr);
    EXPECT_TRUE(error.contains(QStringLiteral("main"))) << error.toStdString();
}

TEST(EngineExit, NoHandler_ApprovesOnALaterTurn)
{
    Engine engine;
    QSignalSpy approved(&engine, &Engine::exitApproved);
    // WHEN the host asks to exit while no App answers
    EXPECT_TRUE(engine.requestExit());
    // THEN the answer is exit, not inside the call but on a later turn
    EXPECT_EQ(approved.count(), 0);
    // The request stays open between requestExit() and the signal.
    EXPECT_TRUE(engine.isExitRequestPending());
    ASSERT_TRUE(vtest::waitUntil([&] { return approved.count() == 1; }, 3000));
    EXPECT_TRUE(engine.isExitApproved());
    // AND once approved, later requests are ignored
    EXPECT_FALSE(engine.requestExit());
    // Gives a second approval, had one been queued, the chance to arrive before the count is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(approved.count(), 1);
}

TEST(EngineExit, RequestsWhileTheHandlerRuns_AreIgnored_OneAnswer)
{
    Engine engine;
    int runs = 0;
    QTimer release;
    release.setSingleShot(true);
    engine.setExitRequestHandler([&]() -> QCoro::Task<ExitResponse> {
        ++runs;
        // Started right before the wait with no turn of the event loop in between, so the timeout
        // cannot fire before the coroutine listens for it.
        release.start(100);
        co_await qCoro(&release, &QTimer::timeout);
        co_return ExitResponse::exit;
    });
    QSignalSpy approved(&engine, &Engine::exitApproved);
    // WHEN three requests arrive before the handler has answered
    EXPECT_TRUE(engine.requestExit());
    // This refusal comes before the event loop has turned; the next one follows a turn, with the
    // handler's 100 ms wait meant to be still running.
    EXPECT_FALSE(engine.requestExit());
    QCoreApplication::processEvents();
    EXPECT_FALSE(engine.requestExit());
    // THEN the handler ran once and the exit was approved once
    ASSERT_TRUE(vtest::waitUntil([&] { return approved.count() == 1; }, 3000));
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(approved.count(), 1);
}

TEST(EngineExit, HandlerCancels_TheNextRequestAsksAgain)
{
    Engine engine;
    QList<ExitResponse> answers{ExitResponse::cancel, ExitResponse::exit};
    int runs = 0;
    engine.setExitRequestHandler(
        [&]() -> QCoro::Task<ExitResponse> { co_return answers.at(runs++); });
    QSignalSpy approved(&engine, &Engine::exitApproved);
    QSignalSpy cancelled(&engine, &Engine::exitCancelled);
    ASSERT_TRUE(engine.requestExit());
    ASSERT_TRUE(vtest::waitUntil([&] { return cancelled.count() == 1; }, 3000));
    // A cancel closes the request, so the next requestExit() is accepted, unlike one made after an
    // approval.
    EXPECT_FALSE(engine.isExitRequestPending());
    EXPECT_EQ(approved.count(), 0);
    ASSERT_TRUE(engine.requestExit());
    ASSERT_TRUE(vtest::waitUntil([&] { return approved.count() == 1; }, 3000));
    EXPECT_EQ(runs, 2);
}

TEST(EngineExit, FailingHandler_StillApproves)
{
    Engine engine;
    engine.setExitRequestHandler([]() -> QCoro::Task<ExitResponse> {
        throw std::runtime_error("shutdown broke");
        // Never reached, but the co_return makes the lambda a coroutine, so the exception is
        // stored in the task instead of leaving the call itself. Its value is cancel, so an
        // approval can only come from the failure.
        co_return ExitResponse::cancel;
    });
    QSignalSpy approved(&engine, &Engine::exitApproved);
    ASSERT_TRUE(engine.requestExit());
    EXPECT_TRUE(vtest::waitUntil([&] { return approved.count() == 1; }, 3000));
}

TEST(ApplicationIdentity, SetOnce_ReadEverywhere_EmptyUntilSet)
{
    // Kept so that the last line can put it back. The checks in between are EXPECTs, which let the
    // test go on after a failure and reach that line.
    const ApplicationIdentity before = applicationIdentity();
    setApplicationIdentity({});
    EXPECT_TRUE(applicationIdentity().dataFolderName.isEmpty());
    EXPECT_FALSE(applicationIdentity().isComplete());
    const ApplicationIdentity identity{QStringLiteral("data_name"), QStringLiteral("service"),
                                       QStringLiteral("assets/x.json"), QStringLiteral("Agent")};
    setApplicationIdentity(identity);
    EXPECT_TRUE(applicationIdentity().isComplete());
    EXPECT_EQ(applicationIdentity(), identity);
    setApplicationIdentity(before);
}
