/*
 * Gives the dialer's QML views their call actions and line state, drawn from the dialer's sources.
 * A placement runs as a coroutine and comes back as an `ActionResult` value, whether it worked or
 * not. Source changes are relayed as one `changed` signal, which the call button model answers by
 * working out its line, tooltip and availability again. The line picker model listens to the
 * notifiers directly and rebuilds its rows from their current states. Both models do a full
 * refresh after an input changes, so a view may set their properties in any order.
 */
#include "features/dialer/presentation/dialer_qml.h"

#include "features/account/account.h"
#include "features/call/call.h"
#include "haptics/morvane_haptics.h"
#include "qml_face.h"

#include "vintor_namespace.h"

namespace vintor {

namespace {

// The arguments are taken by value so that the coroutine frame owns them while it is suspended,
// when the references `placeCall` received may already be gone.
QCoro::Task<QVariant> placing(QPointer<CallPlacer> placer, QString number, QString lineId)
{
    ActionResult out;
    // The pointer reads null once the placer is destroyed; the view then gets an ordinary failed
    // result with the no-line message.
    if (!placer) {
        out.ok = false;
        out.message = CallPlacer::noLineMessage;
        co_return QVariant::fromValue(out);
    }
    // Views pass "" for no line, while the placer takes nullopt for it.
    auto task = placer->place(std::move(number),
                              lineId.isEmpty() ? std::nullopt : std::optional<QString>(lineId));
    const PlaceOutcome outcome = co_await task;
    out.ok = outcome.placed;
    out.message = outcome.errorMessage;
    co_return QVariant::fromValue(out);
}

} // namespace

CallPlacementQml::CallPlacementQml(DialerSources sources, QObject *parent)
    : QObject(parent), _sources(std::move(sources))
{
    // Passing `this` as the context ends these connections with the object. A source that is
    // missing is skipped and simply brings no change notices.
    auto emitChanged = [this] { Q_EMIT changed(); };
    if (SipController *controller = _controller())
        QObject::connect(controller, &SipController::stateChanged, this, emitChanged);
    if (_sources.accounts)
        QObject::connect(_sources.accounts, &AccountsNotifier::stateChanged, this, emitChanged);
    if (_sources.lastLines)
        QObject::connect(_sources.lastLines, &LastLineNotifier::stateChanged, this, emitChanged);
    if (_sources.callAccount)
        QObject::connect(_sources.callAccount, &CallAccountNotifier::stateChanged, this,
                         emitChanged);
}

// QML makes the singleton through this factory, as the constructor needs sources that the engine
// cannot supply.
CallPlacementQml *CallPlacementQml::create(QQmlEngine *, QJSEngine *js)
{
    return QmlInstance<CallPlacementQml>::forEngine(js);
}

SipController *CallPlacementQml::_controller() const
{
    return _sources.controller;
}

int CallPlacementQml::registeredCount() const
{
    SipController *controller = _controller();
    if (!controller || !_sources.accounts)
        return 0;
    return _registered.count(_sources.accounts->state(), *controller);
}

QCoro::QmlTask CallPlacementQml::placeCall(const QString &number, const QString &lineId)
{
    return placing(_sources.placer, number, lineId);
}

QString CallPlacementQml::resolveCallLine(const QString &number,
                                          const QString &preferredLineId) const
{
    // With no registered line the placer is not asked at all, so the answer is "" even when a
    // preferred line is given.
    if (!_sources.placer || registeredCount() == 0)
        return {};
    return _sources.placer
        ->resolve(number, preferredLineId.isEmpty() ? std::nullopt
                                                    : std::optional<QString>(preferredLineId))
        .value_or(QString());
}

bool CallPlacementQml::isDialingOn(const QString &lineId) const
{
    SipController *controller = _controller();
    return controller && controller->state().isDialingOn(lineId);
}

QString CallPlacementQml::lineTitle(const QString &lineId) const
{
    if (_sources.accounts)
        if (const auto line = _sources.accounts->byId(lineId))
            return line->account().title();
    return lineId;
}

void CallPlacementQml::selectionHaptic()
{
    MorvaneHaptics::shared()->trigger(MorvaneHaptic::selection);
}

void CallButtonModel::setPlacement(CallPlacementQml *placement)
{
    if (placement == _placement)
        return;
    // Without this, a replaced placement would go on refreshing the model. The early return above
    // also keeps the same placement from being connected twice.
    if (_placement)
        QObject::disconnect(_placement, nullptr, this, nullptr);
    _placement = placement;
    if (_placement)
        QObject::connect(_placement, &CallPlacementQml::changed, this, &CallButtonModel::_refresh);
    Q_EMIT inputsChanged();
    _refresh();
}

void CallButtonModel::setNumber(const QString &number)
{
    if (number == _number)
        return;
    _number = number;
    Q_EMIT inputsChanged();
    _refresh();
}

void CallButtonModel::setPreferredLineId(const QString &lineId)
{
    if (lineId == _preferred)
        return;
    _preferred = lineId;
    Q_EMIT inputsChanged();
    _refresh();
}

void CallButtonModel::_refresh()
{
    // The count is 0 without a placement, and a line is resolved only when the count is above 0. A
    // non-empty `line` therefore implies a placement, which the dereferences below rely on. A line
    // that is already dialing still names itself in the tooltip, but `canCall` is false.
    const int registered = _placement ? _placement->registeredCount() : 0;
    const QString line =
        registered > 0 ? _placement->resolveCallLine(_number, _preferred) : QString();
    const bool canCall = !line.isEmpty() && !_placement->isDialingOn(line);
    const QString tooltip = line.isEmpty()
                                ? QStringLiteral("Llamar")
                                : QStringLiteral("Llamar con ") + _placement->lineTitle(line);
    // A source change that leaves all four values as they were ends here. Otherwise all are stored
    // before the signal, so that a handler never reads a mix of old and new.
    if (registered == _registered && line == _line && canCall == _canCall && tooltip == _tooltip)
        return;
    _registered = registered;
    _line = line;
    _canCall = canCall;
    _tooltip = tooltip;
    Q_EMIT changed();
}

LinePickerModel::LinePickerModel(QObject *parent) : QObject(parent)
{
    _refresh();
}

void LinePickerModel::claimSearchFocusLater(QQuickItem *picker, QQuickItem *search)
{
    // Either item may be destroyed before the queued call runs, hence the QPointers. `focusSearch`
    // is read when the call runs, not when it is queued: with 6 lines registered by then the focus
    // stays where it is, with 7 it moves.
    QMetaObject::invokeMethod(
        this,
        [this, picker = QPointer<QQuickItem>(picker), search = QPointer<QQuickItem>(search)] {
            if (focusSearch() && picker && picker->isVisible() && search)
                search->forceActiveFocus();
        },
        Qt::QueuedConnection);
}

void LinePickerModel::setSources(DialerViews *views)
{
    if (!takeViewSources(_given, views))
        return;
    // The controller, the accounts and the call account must all be present in the sources,
    // because `_refresh` dereferences them unchecked.
    const DialerSources &in = views->sources();
    auto refresh = [this] { _refresh(); };
    QObject::connect(in.controller, &SipController::stateChanged, this, refresh);
    QObject::connect(in.accounts, &AccountsNotifier::stateChanged, this, refresh);
    QObject::connect(in.callAccount, &CallAccountNotifier::stateChanged, this, refresh);
    _refresh();
    Q_EMIT sourcesChanged();
}

void LinePickerModel::setSuggestedLineId(const QString &id)
{
    if (id == _suggested)
        return;
    _suggested = id;
    Q_EMIT inputsChanged();
    _refresh();
}

void LinePickerModel::setQuery(const QString &query)
{
    if (query == _query)
        return;
    _query = query;
    Q_EMIT inputsChanged();
    _refresh();
}

QString LinePickerModel::countText() const
{
    return QString::number(_count) + QStringLiteral(" líneas activas");
}

void LinePickerModel::_refresh()
{
    if (!_given) {
        _rows.applyValues(QList<LinePickerRow>(), [](const LinePickerRow &r) { return r.key; });
        return;
    }
    const DialerSources &in = _given->sources();
    const SipController &controller = *in.controller;
    const QList<LinePickerRow> rows = linePickerRows(
        in.accounts->state(), controller.state(), in.callAccount->state(),
        _suggested.isEmpty() ? std::nullopt : std::optional<QString>(_suggested), _query);
    // The tally does not see the query, so filtering changes neither the count text nor
    // `focusSearch`: with 8 registered lines and a query that leaves one row, the count is still
    // 8. It is stored before `rowsChanged`, which announces both properties.
    _count = _registered.count(in.accounts->state(), controller);
    _rows.applyValues(rows, [](const LinePickerRow &r) { return r.key; });
    Q_EMIT rowsChanged();
}

} // namespace vintor
