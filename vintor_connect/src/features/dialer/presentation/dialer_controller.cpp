#include "features/dialer/presentation/dialer_controller.h"

#include "core/detach.h"
#include "features/account/account.h"
#include "features/call/call.h"
#include "features/history/history.h"
#include "features/shortcuts/shortcuts.h"
#include "qml_face.h"

#include <QDebug>
#include <QQuickWindow>

#include <qcoro/qcorotask.h>

#include "vintor_namespace.h"

namespace vintor {

namespace {

QCoro::Task<void> playKeyTone(QPointer<SipEngine> engine, QString character)
{
    if (!engine)
        co_return;
    try {
        auto playing = engine->playKeyTone(character);
        co_await playing;
    } catch (const SipException &error) {
        qDebug().noquote() << QStringLiteral("[Vintor Teclado] Sin sonido de tecla: ")
                                  + error.message();
    } catch (const std::exception &error) {
        qDebug().noquote() << QStringLiteral("[Vintor Teclado] Sin sonido de tecla: ")
                                  + QString::fromUtf8(error.what());
    }
}

} // namespace

DialerController::DialerController(QObject *parent)
    : DialerController(ViewSources<DialerSources>::current(), parent)
{
}

DialerController::DialerController(const DialerSources &sources, QObject *parent)
    : QObject(parent), _sources(sources)
{
    if (_sources.number)
        _number = _sources.number->state();
    _lastText = _number;
    QObject::connect(&_flash, &DialpadKeyFlash::flashedKeyChanged, this,
                     &DialerController::flashedKeyChanged);
    _wire();
}

void DialerController::_wire()
{
    auto lines = [this] { Q_EMIT linesChanged(); };
    if (_sources.placer) {
        if (SipController *controller = _sources.placer->controller())
            QObject::connect(controller, &SipController::stateChanged, this, lines);
        if (CallAccountNotifier *account = _sources.placer->callAccount())
            QObject::connect(account, &CallAccountNotifier::stateChanged, this, lines);
    }
    if (_sources.accounts)
        QObject::connect(_sources.accounts, &AccountsNotifier::stateChanged, this, lines);
    if (_sources.history)
        QObject::connect(_sources.history, &CallHistoryNotifier::stateChanged, this, lines);
    if (_sources.line)
        QObject::connect(_sources.line, &TextNotifier::stateChanged, this, lines);
    if (_sources.shortcuts)
        QObject::connect(_sources.shortcuts, &KeyboardShortcutsNotifier::stateChanged, this,
                         &DialerController::directTypingChanged);
    if (_sources.number)
        QObject::connect(_sources.number, &TextNotifier::stateChanged, this, [this] {
            if (_sources.number->state() != _number)
                setNumber(_sources.number->state());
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
    if (_number.size() == _lastText.size() + 1) {
        qsizetype at = 0;
        while (at < _lastText.size() && _lastText.at(at) == _number.at(at))
            ++at;
        const QString inserted(_number.at(at));
        _flash.flashKey(inserted);
        _keyTone(inserted);
    }
    _lastText = _number;
    if (_sources.number)
        _sources.number->set(_number);
}

void DialerController::_keyTone(const QString &character)
{
    if (character == QStringLiteral("+"))
        return;
    if (_sources.keyTonesOn && !_sources.keyTonesOn())
        return;
    SipController *controller = _sources.placer ? _sources.placer->controller() : nullptr;
    if (!controller || !controller->engine())
        return;
    detach(playKeyTone(controller->engine(), character), QStringLiteral("Sonido de tecla"));
}

std::optional<QString> DialerController::_line() const
{
    SipController *controller = _sources.placer ? _sources.placer->controller() : nullptr;
    if (!controller)
        return std::nullopt;
    if (_sources.line && !_sources.line->state().isEmpty()
        && controller->state().isRegistered(_sources.line->state())) {
        const QString chosen = _sources.line->state();
        if (_sources.accounts && _sources.accounts->byId(chosen))
            return chosen;
        return std::nullopt;
    }
    CallAccountNotifier *account = _sources.placer->callAccount();
    if (account && account->state())
        return account->state()->id();
    return std::nullopt;
}

int DialerController::_registeredCount() const
{
    SipController *controller = _sources.placer ? _sources.placer->controller() : nullptr;
    if (!controller || !_sources.accounts)
        return 0;
    return registeredLineCount(_sources.accounts->state(), controller->state());
}

bool DialerController::isDefaultLine() const
{
    const std::optional<QString> line = _line();
    CallAccountNotifier *account = _sources.placer ? _sources.placer->callAccount() : nullptr;
    return line && account && account->state() && account->state()->id() == *line;
}

QString DialerController::chipText() const
{
    const std::optional<QString> line = _line();
    if (!line)
        return QStringLiteral("No hay ninguna línea registrada");
    QString title = *line;
    if (_sources.accounts) {
        if (const auto model = _sources.accounts->byId(*line))
            title = model->account().title();
    }
    QString text = QStringLiteral("Llamar con ") + title;
    if (isDefaultLine())
        text += QStringLiteral(" (por defecto)");
    if (_sources.placer->controller()->state().isDialingOn(*line))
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
    return line && !_sources.placer->controller()->state().isDialingOn(*line);
}

std::optional<CallLogEntry> DialerController::_lastOutgoing() const
{
    if (!_sources.history)
        return std::nullopt;
    return lastOutgoingCall(_sources.history->state());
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
    return !_sources.shortcuts || _sources.shortcuts->state().dialerDirectTyping;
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
    if (!_sources.placer)
        return;
    auto finish = [](QPointer<DialerController> self, QCoro::Task<PlaceOutcome> placing,
                     bool clear) -> QCoro::Task<void> {
        const PlaceOutcome outcome = co_await placing;
        if (!self)
            co_return;
        if (outcome.placed && clear)
            self->setNumber(QString());
        if (!outcome.placed)
            Q_EMIT self->failed(outcome.errorMessage);
        Q_EMIT self->placementFinished(outcome.placed);
    };
    detach(finish(this, _sources.placer->place(std::move(number), std::move(lineId)),
                  clearOnSuccess),
           QStringLiteral("Llamada desde el teclado"));
}

void DialerController::_loadLastCalled()
{
    const std::optional<CallLogEntry> last = _lastOutgoing();
    if (!last)
        return;
    SipController *controller = _sources.placer ? _sources.placer->controller() : nullptr;
    if (last->accountId() && controller && controller->state().isRegistered(*last->accountId())
        && _sources.line)
        _sources.line->set(*last->accountId());
    setNumber(last->remoteUser());
}

void DialerController::call()
{
    const QString t = _number.trimmed();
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
    if (!line || !_sources.accounts)
        return {};
    const std::optional<SipAccountModel> model = _sources.accounts->byId(*line);
    return model ? model->centralId().value_or(QString()) : QString();
}

void DialerController::chooseLine(const QString &lineId)
{
    if (_sources.line && !lineId.isEmpty())
        _sources.line->set(lineId);
}

bool DialerController::fieldTakesFocus(QQuickItem *screen, QQuickItem *field)
{
    QQuickWindow *window = screen && field ? screen->window() : nullptr;
    if (!window || !screen->isVisible())
        return false;
    const QQuickItem *focused = window->activeFocusItem();
    return !focused || focused == screen || focused == window->contentItem() ||
           focused->isAncestorOf(field);
}

int DialerController::handleKey(int key, int modifiers, const QString &text, bool fieldHasFocus)
{
    if (!directTyping())
        return NotHandled;
    if (key == Qt::Key_Escape) {
        if (_number.isEmpty())
            return NotHandled;
        setNumber(QString());
        return Handled;
    }
    if (fieldHasFocus)
        return NotHandled;
    if (const auto character = dialKeyFor(key, Qt::KeyboardModifiers(modifiers), text)) {
        append(*character);
        return HandledFocusField;
    }
    if (key == Qt::Key_Backspace) {
        backspace();
        return Handled;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (canCall())
            call();
        return Handled;
    }
    return NotHandled;
}

} // namespace vintor
