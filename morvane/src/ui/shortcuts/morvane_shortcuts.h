#pragma once

#include <QKeySequence>
#include <QObject>
#include <QString>
#include <QtQmlIntegration/qqmlintegration.h>

class QJSEngine;
class QQmlEngine;

namespace morvane {

/// The platform's primary shortcut modifier: Command on macOS, Control elsewhere. Every
/// shortcut the frame binds and every tooltip that names one goes through here.
namespace MorvaneShortcuts {
/// "Cmd" on macOS, "Ctrl" elsewhere.
QString primaryModifierName();
/// The modifier to bind (Qt maps Control to the Command key on macOS).
Qt::KeyboardModifier primaryModifier();
/// The primary modifier with `key`.
QKeySequence withPrimary(Qt::Key key);
/// The shortcut as shown: "Ctrl+K".
QString label(const QString &keyText);
/// A tooltip naming its shortcut in parentheses: "Buscar (Ctrl+K)".
QString tooltip(const QString &text, const QString &keyText);
} // namespace MorvaneShortcuts

/// The `Shortcuts` singleton of `Morvane.Ui`.
class MorvaneShortcutsFace : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Shortcuts)
    QML_SINGLETON
    Q_PROPERTY(QString primaryModifierName READ primaryModifierName CONSTANT)
public:
    using QObject::QObject;
    QString primaryModifierName() const { return MorvaneShortcuts::primaryModifierName(); }
    /// A sequence QML's `Shortcut.sequence` accepts: "Ctrl+K" (Qt reads Ctrl as Command on
    /// macOS).
    Q_INVOKABLE QString sequence(const QString &keyText) const;
    Q_INVOKABLE QString label(const QString &keyText) const
    {
        return MorvaneShortcuts::label(keyText);
    }
    Q_INVOKABLE QString tooltip(const QString &text, const QString &keyText) const
    {
        return MorvaneShortcuts::tooltip(text, keyText);
    }
};

} // namespace morvane
