// Stands in for App in the host's tests.
#include <vengine/engine.h>

#include <QQmlComponent>
#include <QQuickItem>

// Leaves what it sees at entry as dynamic properties on the shared engine, where the test that
// loaded this library reads them back.
int main(int argc, char **argv)
{
    auto *engine = vengine::Engine::instance();
    if (!engine)
        return 1;
    engine->setProperty("fakeAppArgc", argc);
    engine->setProperty("fakeAppArg0", QString::fromLocal8Bit(argv[0]));
    engine->setProperty("fakeAppPluginsAtEntry", engine->plugins()->registeredPlugins());
    QQmlComponent component(engine->qmlEngine());
    component.setData("import QtQuick\nRectangle { objectName: \"fakeRoot\"; color: \"teal\" }",
                      QUrl());
    // If the QML fails to build, create() returns null and the cast passes that null on.
    engine->setRootItem(qobject_cast<QQuickItem *>(component.create()));
    return 0;
}
