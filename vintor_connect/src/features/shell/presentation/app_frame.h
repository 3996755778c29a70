#pragma once

#include <QObject>
#include <QPointer>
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
    explicit AppFrame(QQuickWindow *window, QObject *parent = nullptr);

    /// How many times the frame was made, the first time included.
    [[nodiscard]] int builds() const { return _builds; }

Q_SIGNALS:
    void rebuilt();

private:
    void _build();

    QPointer<QQuickWindow> _window;
    int _builds = 0;
};

} // namespace vintor
