/*
 * Keeps the dialer's number, line, key handling and field focus together for its view.
 * setSources() supplies the shared holders; until then no line is found and no call is placed.
 * Later number edits go through setNumber(), which flashes and sounds a typed key and copies the
 * text to the shared holder; edits made in that holder come back the same way. Calls leave through
 * _place(), which hands them to the CallPlacer and reports the end by signals. Changes of window
 * focus queue a check that may give the focus back to the number field.
 */
#include "features/dialer/presentation/dialer_controller.h"

#include "core/detach.h"
#include "features/account/account.h"
#include "features/call/call.h"
#include "features/diagnostics/diagnostics.h"
#include "features/history/history.h"
#include "features/shortcuts/shortcuts.h"
#include "qml_face.h"

#include <QDebug>
#include <QQuickWindow>

#include <qcoro/qcorotask.h>

#include "vintor_namespace.h"

namespace vintor {

namespace {

// Takes its arguments by value because it runs detached and may outlive the caller's strings. A
// missing tone must not disturb dialing, so both kinds of failure caught here end as a debug line.
QCoro::Task<void> playKeyTone(QPointer<SipEngine> engine, QString character)
{
    if (!engine)
        co_return;
    try {
        auto playing = engine->playKeyTone(character);
        co_await playing;
    } catch (const SipException &error) {
        qCDebug(lcKeyboard).noquote() << QStringLiteral("Sin sonido de tecla: ") + error.message();
    } catch (const std::exception &error) {
        qCDebug(lcKeyboard).noquote()
            << QStringLiteral("Sin sonido de tecla: ") + QString::fromUtf8(error.what());
    }
}

} // namespace

DialerController::DialerController(QObject *parent) : QObject(parent)
{
    QObject::connect(&_flash, &DialpadKeyFlash::flashedKeyChanged, this,
                     &DialerController::flashedKeyChanged);
}

void DialerController::setSources(DialerViews *views)
{
    if (!takeViewSources(_given, views))
        return;
    // Both fields are set directly, not through setNumber(), so a number already in the shared
    // holder neither flashes a key nor plays a tone. They must be equal before the next edit is
    // compared.
    _number = _in()->number->state();
    _lastText = _number;
    _wire();
    Q_EMIT sourcesChanged();
    Q_EMIT numberChanged();
    Q_EMIT linesChanged();
    Q_EMIT directTypingChanged();
}

const DialerSources *DialerController::_in() const
{
    return _given ? &_given->sources() : nullptr;
}

void DialerController::_wire()
{
    const DialerSources &in = *_in();
    // The chosen line, the chip text and the redial state depend on several holders, so a change
    // in any of these five is announced by the one linesChanged signal.
    auto lines = [this] { Q_EMIT linesChanged(); };
    QObject::connect(in.controller, &SipController::stateChanged, this, lines);
    QObject::connect(in.callAccount, &CallAccountNotifier::stateChanged, this, lines);
    QObject::connect(in.accounts, &AccountsNotifier::stateChanged, this, lines);
    QObject::connect(in.history, &CallHistoryNotifier::stateChanged, this, lines);
    QObject::connect(in.line, &TextHolder::stateChanged, this, lines);
    QObject::connect(in.shortcuts, &KeyboardShortcutsNotifier::stateChanged, this,
                     &DialerController::directTypingChanged);
    QObject::connect(in.number, &TextHolder::stateChanged, this, [this] {
        // The comparison stops the echo: when this object writes the holder itself, _number
        // already has the same text and nothing more happens.
        if (const DialerSources *held = _in(); held && held->number->state() != _number)
            setNumber(held->number->state());
    });
}

void DialerController::setNumber(const QString &text)
{
    if (text == _number)
        return;
    _number = text;
    _onNumberChanged();
    Q_EMIT numberChanged();
}

void DialerController::_onNumberChanged()
{
    if (_number == _lastText)
        return;
    // Text that grew by one character is treated as a key press. The loop finds the first
    // difference: "15" to "125" stops at index 1 and gives "2", while "12" to "122" runs to the
    // end and gives the last "2". The index stays valid because _number is one longer than
    // _lastText.
    if (_number.size() == _lastText.size() + 1) {
        qsizetype at = 0;
        while (at < _lastText.size() && _lastText.at(at) == _number.at(at))
            ++at;
        const QString inserted(_number.at(at));
        _flash.flashKey(inserted);
        _keyTone(inserted);
    }
    // Updated before the holder is written, since that write can signal back into this object.
    _lastText = _number;
    if (const DialerSources *in = _in())
        in->number->set(_number);
}

void DialerController::_keyTone(const QString &character)
{
    // DTMF has no tone for "+".
    if (character == QStringLiteral("+"))
        return;
    const DialerSources *in = _in();
    if (!in || (in->keyTonesOn && !in->keyTonesOn()))
        return;
    SipController *controller = in->controller;
    if (!controller->engine())
        return;
    detach(playKeyTone(controller->engine(), character), QStringLiteral("Sonido de tecla"));
}

std::optional<QString> DialerController::_line() const
{
    const DialerSources *in = _in();
    if (!in)
        return std::nullopt;
    // The dialer's own line, never the one last used for the number: the dialer only adds to
    // that memory.
    return callLine({.asked = in->line->state(),
                     .number = {},
                     .lastLines = {},
                     .configured = in->accounts->state()},
                    in->controller->state(), in->callAccount->state());
}

int DialerController::_registeredCount() const
{
    const DialerSources *in = _in();
    if (!in)
        return 0;
    return _registered.count(in->accounts->state(), *in->controller);
}

bool DialerController::isDefaultLine() const
{
    const std::optional<QString> line = _line();
    if (!line)
        return false;
    // Reading _in() without a check is sound here, because _line() finds a line only when the
    // sources are set; the same holds in the other methods that test _line() first. Ids are
    // compared, so the call account's line counts as the default even when it was chosen by hand.
    const auto account = _in()->callAccount->state();
    return account && account->id() == *line;
}

QString DialerController::chipText() const
{
    const std::optional<QString> line = _line();
    if (!line)
        return QStringLiteral("No hay ninguna línea registrada");
    const DialerSources &in = *_in();
    // The id stands in as the title when the accounts do not hold the line.
    QString title = *line;
    if (const auto model = in.accounts->byId(*line))
        title = model->account().title();
    QString text = QStringLiteral("Llamar con ") + title;
    if (isDefaultLine())
        text += QStringLiteral(" (por defecto)");
    if (in.controller->state().isDialingOn(*line))
        text += QStringLiteral(" · llamando");
    return text;
}

bool DialerController::canChooseLine() const
{
    return _registeredCount() > 1;
}

bool DialerController::canCall() const
{
    const std::optional<QString> line = _line();
    // A line that is still dialing out cannot start a second call, which also blocks redial and
    // Enter.
    return line && !_in()->controller->state().isDialingOn(*line);
}

std::optional<CallLogEntry> DialerController::_lastOutgoing() const
{
    const DialerSources *in = _in();
    if (!in)
        return std::nullopt;
    return lastOutgoingCall(in->history->state());
}

bool DialerController::canRedial() const
{
    return _lastOutgoing().has_value() && canCall();
}

QString DialerController::redialTooltip() const
{
    const std::optional<CallLogEntry> last = _lastOutgoing();
    if (!last)
        return QStringLiteral("Volver a llamar (todavía no hay llamadas)");
    const QString name = last->fields().remoteDisplayName.value_or(QString());
    // An empty display name is treated like a missing one, and the number is shown instead.
    return QStringLiteral("Volver a llamar a ") + (name.isEmpty() ? last->remoteUser() : name);
}

QString DialerController::addContactTooltip() const
{
    const QString t = _number.trimmed();
    if (t.isEmpty())
        return QStringLiteral("Agregar a la agenda (marcá un número)");
    return QStringLiteral("Agregar ") + t + QStringLiteral(" a la agenda");
}

bool DialerController::directTyping() const
{
    const DialerSources *in = _in();
    return !in || in->shortcuts->state().dialerDirectTyping;
}

void DialerController::append(const QString &key)
{
    setNumber(_number + key);
}

void DialerController::backspace()
{
    if (!_number.isEmpty())
        setNumber(_number.left(_number.size() - 1));
}

void DialerController::_place(QString number, std::optional<QString> lineId, bool clearOnSuccess)
{
    const DialerSources *in = _in();
    if (!in)
        return;
    // The lambda captures nothing on purpose of lifetime: its object dies when _place() returns,
    // while the coroutine's parameters live on in its frame. The QPointer is checked after the
    // await because the dialer may be closed by then.
    auto finish = [](QPointer<DialerController> self, QCoro::Task<PlaceOutcome> placing,
                     bool clear) -> QCoro::Task<void> {
        const PlaceOutcome outcome = co_await placing;
        if (!self)
            co_return;
        // Cleared only on success, so a failed call leaves the number in the field for another
        // try.
        if (outcome.placed && clear)
            self->setNumber(QString());
        if (!outcome.placed)
            Q_EMIT self->failed(outcome.errorMessage);
        Q_EMIT self->placementFinished(outcome.placed);
    };
    detach(finish(this, in->placer->place(std::move(number), std::move(lineId)), clearOnSuccess),
           QStringLiteral("Llamada desde el teclado"));
}

void DialerController::_loadLastCalled()
{
    const std::optional<CallLogEntry> last = _lastOutgoing();
    if (!last)
        return;
    // A last call exists only with the dialer's holders.
    const DialerSources &in = *_in();
    // The last call's line is taken over only while it is registered; otherwise the dialer keeps
    // the line it has.
    if (last->accountId() && in.controller->state().isRegistered(*last->accountId()))
        in.line->set(*last->accountId());
    setNumber(last->remoteUser());
}

void DialerController::call()
{
    const QString t = _number.trimmed();
    // With an empty field the first press only brings back the last number and its line; a second
    // press places the call. Spaces alone count as empty.
    if (t.isEmpty()) {
        _loadLastCalled();
        return;
    }
    _place(t, _line(), true);
}

void DialerController::submit()
{
    if (canCall())
        call();
}

void DialerController::redial()
{
    const std::optional<CallLogEntry> last = _lastOutgoing();
    if (!last)
        return;
    // Uses the line of the earlier call, not the dialer's; CallPlacer falls back to the call
    // account when that line is not registered. The typed number is left as it is.
    _place(last->remoteUser(), last->accountId(), false);
}

void DialerController::callCode(const QString &code)
{
    if (!code.isEmpty())
        _place(code, _line(), false);
}

QString DialerController::centralId() const
{
    const std::optional<QString> line = _line();
    if (!line)
        return {};
    const std::optional<SipAccountModel> model = _in()->accounts->byId(*line);
    return model ? model->centralId().value_or(QString()) : QString();
}

void DialerController::chooseLine(const QString &lineId)
{
    // An empty id is ignored, so this cannot reset the choice to none.
    if (const DialerSources *in = _in(); in && !lineId.isEmpty())
        in->line->set(lineId);
}

bool DialerController::fieldTakesFocus(QQuickItem *screen, QQuickItem *field)
{
    QQuickWindow *window = screen && field ? screen->window() : nullptr;
    if (!window || !screen->isVisible())
        return false;
    const QQuickItem *focused = window->activeFocusItem();
    // Focus is claimed only from nowhere, from the screen, the window's root item or an item
    // around the field. Another control that holds the focus, such as a second text field, keeps
    // it; a field already focused gives false as well.
    return !focused || focused == screen || focused == window->contentItem() ||
           focused->isAncestorOf(field);
}

void DialerController::keepFieldFocus(QQuickItem *screen, QQuickItem *field)
{
    // Only the first pair is taken while _screen is set, which keeps the connections below from
    // being made twice.
    if (!screen || !field || _screen)
        return;
    _screen = screen;
    _field = field;
    connect(screen, &QQuickItem::visibleChanged, this, [this] {
        if (_screen && _screen->isVisible())
            _claimFieldFocusLater();
    });
    connect(screen, &QQuickItem::windowChanged, this, &DialerController::_watchFocusOf);
    _watchFocusOf(screen->window());
    _claimFieldFocusLater();
}

void DialerController::_watchFocusOf(QQuickWindow *window)
{
    // The screen can move to another window or to none; dropping the old connection keeps the
    // former window from triggering claims.
    disconnect(_windowFocus);
    if (window)
        _windowFocus = connect(window, &QQuickWindow::activeFocusItemChanged, this,
                               &DialerController::_claimFieldFocusLater);
}

void DialerController::_claimFieldFocusLater()
{
    // Several focus changes in one turn of the event loop lead to a single check, made once they
    // have settled.
    if (_focusClaimQueued)
        return;
    _focusClaimQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Reset before the focus is forced, because forcing it can report another focus
            // change; that one queues a fresh check, which finds the field focused and stops.
            _focusClaimQueued = false;
            if (fieldTakesFocus(_screen, _field))
                _field->forceActiveFocus();
        },
        Qt::QueuedConnection);
}

bool DialerController::_shellTakes(int key, int modifiers) const
{
    const DialerSources *in = _in();
    return in && shellKeyAction(in->shortcuts->state(), in->controller->state(), key,
                                Qt::KeyboardModifiers(modifiers))
                         .kind != ShellKeyAction::none;
}

int DialerController::handleKey(int key, int modifiers, const QString &text, bool fieldHasFocus,
                                bool autoRepeat)
{
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // The number field submits with Enter, whether or not keys typed elsewhere go into it; a
    // binding of the shell that takes the key now (Enter answers a ringing call) comes first.
    // A held Enter submits once: its repeats would call the number again (an empty field brings
    // the last number back and the next repeat calls it), or answer a call that rings meanwhile.
    if (enter && fieldHasFocus) {
        if (autoRepeat)
            return Handled;
        if (_shellTakes(key, modifiers))
            return NotHandled;
        submit();
        return Handled;
    }
    // A held key acts once, as it goes down; its repeats go on to the shell.
    if (autoRepeat || !directTyping())
        return NotHandled;
    // Tested before fieldHasFocus, so Escape clears the number from inside the field too. With
    // nothing to clear it is passed on, and a second press reaches the shell.
    if (key == Qt::Key_Escape) {
        if (_number.isEmpty())
            return NotHandled;
        setNumber(QString());
        return Handled;
    }
    // A focused field is left to deal with its own characters and Backspace; what follows serves
    // keys pressed elsewhere on the screen.
    if (fieldHasFocus)
        return NotHandled;
    if (const auto character = dialKeyFor(key, Qt::KeyboardModifiers(modifiers), text)) {
        append(*character);
        // A separate result from Handled, so the caller can tell a typed character from the other
        // keys taken here.
        return HandledFocusField;
    }
    if (key == Qt::Key_Backspace) {
        backspace();
        return Handled;
    }
    if (enter) {
        // The key counts as handled even when no call can be placed, so it does not go on to the
        // shell.
        if (canCall())
            call();
        return Handled;
    }
    return NotHandled;
}

} // namespace vintor
