#pragma once

#include "vengine/export.h"
#include "vengine/messenger.h"

#include <QHash>
#include <QObject>
#include <QStringList>

#include <memory>

namespace vengine {

/// What a native plug-in gets when it registers: its name, the messenger for its channels,
/// and an owner object that lives as long as the registry (parent plug-in objects to it).
class VENGINE_EXPORT PluginRegistrar
{
public:
    PluginRegistrar(QString name, BinaryMessenger *messenger, QObject *owner)
        : _name(std::move(name)), _messenger(messenger), _owner(owner)
    {
    }
    QString name() const { return _name; }
    BinaryMessenger *messenger() const { return _messenger; }
    QObject *owner() const { return _owner; }

private:
    QString _name;
    BinaryMessenger *_messenger;
    QObject *_owner;
};

/// Native plug-ins, keyed by name, in the order they registered.
class VENGINE_EXPORT PluginRegistry
{
public:
    explicit PluginRegistry(BinaryMessenger *messenger);
    virtual ~PluginRegistry();

    /// The registrar under the plug-in's name; asking twice for one name gives the same one.
    PluginRegistrar *registrarForPlugin(const QString &name);
    bool hasPlugin(const QString &name) const;
    /// Names in the order of their first registration.
    QStringList registeredPlugins() const { return _order; }
    BinaryMessenger *messenger() const { return _messenger; }

private:
    BinaryMessenger *_messenger;
    std::unique_ptr<QObject> _owner;
    QHash<QString, std::shared_ptr<PluginRegistrar>> _registrars;
    QStringList _order;
};

} // namespace vengine
