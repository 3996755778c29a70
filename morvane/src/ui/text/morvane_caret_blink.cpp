#include "morvane_caret_blink.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QStyleHints>
#include <QVariant>

namespace morvane {

namespace {

QPointer<MorvaneCaretBlink> &instance()
{
    static QPointer<MorvaneCaretBlink> blink;
    return blink;
}

} // namespace

MorvaneCaretBlink *MorvaneCaretBlink::install(int restMs)
{
    if (!instance() && qGuiApp)
        instance() = new MorvaneCaretBlink(restMs);
    return instance();
}

MorvaneCaretBlink::MorvaneCaretBlink(int restMs)
    : QObject(qGuiApp), _platformFlashTime(QGuiApplication::styleHints()->cursorFlashTime())
{
    _restTimer.setSingleShot(true);
    _restTimer.setInterval(restMs);
    connect(&_restTimer, &QTimer::timeout, this, &MorvaneCaretBlink::_rest);
    qGuiApp->installEventFilter(this);
    _restTimer.start();
}

MorvaneCaretBlink::~MorvaneCaretBlink()
{
    if (qGuiApp) {
        qGuiApp->removeEventFilter(this);
        if (_resting)
            _setFlashTime(_platformFlashTime);
    }
}

bool MorvaneCaretBlink::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
    case QEvent::InputMethod:
    case QEvent::FocusIn:
        _wake();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void MorvaneCaretBlink::_wake()
{
    _restTimer.start();
    if (!_resting)
        return;
    _resting = false;
    _setFlashTime(_platformFlashTime);
    Q_EMIT restingChanged(false);
}

void MorvaneCaretBlink::_rest()
{
    if (_resting || _platformFlashTime <= 0)
        return;
    _resting = true;
    // A flash time of zero: a caret is drawn lit and never toggled.
    _setFlashTime(0);
    Q_EMIT restingChanged(true);
}

void MorvaneCaretBlink::_setFlashTime(int flashTime)
{
    QGuiApplication::styleHints()->setCursorFlashTime(flashTime);
    // A text field that shows its caret reads the flash time when its caret is shown: the
    // focused one is told again, so that it picks the new rate up now.
    QObject *focused = QGuiApplication::focusObject();
    if (focused && focused->property("cursorVisible").toBool()) {
        focused->setProperty("cursorVisible", false);
        focused->setProperty("cursorVisible", true);
    }
}

} // namespace morvane
