#pragma once

#include "vengine/export.h"
#include "vengine/messenger.h"
#include "vengine/plugin_registry.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QUrl>

class QQmlEngine;

namespace vengine {

/// The UI engine: one per process. It owns the QML engine that runs the App library's views,
/// the messenger of every channel and the plug-in registry, and shows App's root content in
/// the host's window. The App library reaches it through `Engine::instance()`.
class VENGINE_EXPORT Engine : public QObject
{
    Q_OBJECT
public:
    explicit Engine(QObject *parent = nullptr);
    ~Engine() override;

    /// The process's engine, or nullptr before the host created it (App's unit tests).
    static Engine *instance();

    QQmlEngine *qmlEngine() const { return _qmlEngine; }
    BinaryMessenger *messenger() const { return _messenger; }
    PluginRegistry *plugins() const { return _plugins.get(); }

    /// The window that shows the root content; set by the view controller.
    QQuickWindow *window() const { return _window; }
    void setWindow(QQuickWindow *window);

    /// Shows `item` as the window's whole content, replacing any earlier root (which is deleted).
    void setRootItem(QQuickItem *item);
    QQuickItem *rootItem() const { return _root; }

    /// Creates the QML component at `url` and shows it as the root; returns false and logs the
    /// QML errors when it cannot be created.
    bool loadRoot(const QUrl &url);

    /// Runs an App entry with the process's arguments on the next turn of the event loop. An
    /// entry that returns non-zero has failed (`entryFailed`).
    void runEntry(int (*entry)(int, char **), const QStringList &arguments);

    /// What App calls when the start-up its entry left running fails: logs `reason` and
    /// emits `entryFailed` with `exitCode` (1 when given 0), which the host exits with.
    void reportEntryFailure(int exitCode, const QString &reason);

Q_SIGNALS:
    void rootItemChanged();
    /// App's entry failed, at once or later in its start-up; the host ends with `exitCode`.
    void entryFailed(int exitCode);

private:
    void fitRoot();

    QQmlEngine *_qmlEngine;
    BinaryMessenger *_messenger;
    std::unique_ptr<PluginRegistry> _plugins;
    QPointer<QQuickWindow> _window;
    QPointer<QQuickItem> _root;
    std::vector<QByteArray> _argStorage;
    std::vector<char *> _argv;
};

/// Hosts the engine in a native window: what the host creates first. It is also the plug-in
/// registry that the host registers its plug-ins with.
class VENGINE_EXPORT ViewController : public QObject
{
    Q_OBJECT
public:
    explicit ViewController(QObject *parent = nullptr);
    ~ViewController() override;

    Engine *engine() const { return _engine; }
    PluginRegistry *registry() const { return _engine->plugins(); }
    BinaryMessenger *messenger() const { return _engine->messenger(); }

    /// Installs the engine's content into `window`.
    void attachToWindow(QQuickWindow *window);

    /// Opens the App library and schedules its entry; false (with the reason) when it cannot.
    bool loadApp(const QString &libraryPath, const QStringList &arguments, QString *error);

private:
    Engine *_engine;
};

} // namespace vengine
