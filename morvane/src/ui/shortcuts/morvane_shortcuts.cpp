/*
 * Keeps the text that names a shortcut apart from the modifier that is bound: the name changes
 * with the platform, the Qt value does not.
 */
#include "morvane_shortcuts.h"

namespace morvane {

QString MorvaneShortcuts::primaryModifierName()
{
#ifdef Q_OS_MACOS
    return QStringLiteral("Cmd");
#else
    return QStringLiteral("Ctrl");
#endif
}

Qt::KeyboardModifier MorvaneShortcuts::primaryModifier()
{
    return Qt::ControlModifier;
}

QKeySequence MorvaneShortcuts::withPrimary(Qt::Key key)
{
    return QKeySequence(QKeyCombination(primaryModifier(), key));
}

QString MorvaneShortcuts::label(const QString &keyText)
{
    return primaryModifierName() + QLatin1Char('+') + keyText;
}

QString MorvaneShortcuts::tooltip(const QString &text, const QString &keyText)
{
    return text + QStringLiteral(" (") + label(keyText) + QLatin1Char(')');
}

QString MorvaneShortcutsFace::sequence(const QString &keyText) const
{
    // Stays "Ctrl+" on macOS too, unlike label(), because this text is parsed as a sequence.
    return QStringLiteral("Ctrl+") + keyText;
}

} // namespace morvane
