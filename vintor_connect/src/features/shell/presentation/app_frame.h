#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>

#include "vintor_namespace.h"

namespace vintor {

/// The frame around every page of the program's window: its title, every text drawn at the
/// active device profile's font scale, and the current locale. The frame is made again
/// whenever the device profiles or the locale change, and as the window's size or screen move
/// it into another profile; the pages themselves are kept (the screen shown stays shown).
class AppFrame : public QObject
{
    Q_OBJECT
public:
    /// `engine`, when given, is the one whose views' toolkit texts follow the locale.
    explicit AppFrame(QQuickWindow *window, QQmlEngine *engine = nullptr,
                      QObject *parent = nullptr);

    /// How many times the frame was made, the first time included.
    [[nodiscard]] int builds() const { return _builds; }

Q_SIGNALS:
    void rebuilt();

private:
    void _build();
    void _onLocaleChanged();

    QPointer<QQuickWindow> _window;
    QPointer<QQmlEngine> _engine;
    int _builds = 0;
};

} // namespace vintor
