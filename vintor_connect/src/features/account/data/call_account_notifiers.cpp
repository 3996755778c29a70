/*
 * Holds the user's chosen line in a StoredSetting and keeps the account for outgoing calls
 * resolved from it. A change of the lines or of the choice runs recompute, which walks the whole
 * list through resolveCallAccount. A change of registrations goes through _registrationsChanged,
 * which looks only at the touched lines and falls back to recompute when they include the current
 * or the chosen one. Both paths end in _publish, which signals only a result that differs.
 */
#include "features/account/data/call_account_notifiers.h"

#include "features/account/data/accounts_notifier.h"
#include "features/call/call.h"
#include "features/diagnostics/diagnostics.h"

#include <stdexcept>
#include <string>

#include "vintor_namespace.h"

namespace vintor {

namespace {

using Choice = std::optional<QString>;

// Throws for a stored value of any other JSON type rather than converting it, so a number is never
// taken for a line id.
Choice readChoice(const MorvaneJson &stored)
{
    if (!stored.is_string())
        throw std::invalid_argument("the stored line for calls is not a text");
    return QString::fromStdString(stored.get<std::string>());
}

MorvaneJson writeChoice(const Choice &choice)
{
    return choice ? MorvaneJson(choice->toStdString()) : MorvaneJson();
}

} // namespace

SelectedCallAccountNotifier::SelectedCallAccountNotifier(QObject *parent)
    : QObject(parent),
      _setting({.key = QString::fromLatin1(storageKey),
                .decode = &readChoice,
                .encode = &writeChoice,
                // A choice made before the stored one arrives wins.
                .merge = StoredSetting<Choice>::takeStoredUnlessChanged(),
                .entries = SettingEntries::whole(),
                .store = SettingStore::plainValue(),
                .unreadableText = QStringLiteral("No se pudo leer la línea elegida para llamar"),
                .unwrittenText = QStringLiteral("No se pudo guardar la línea elegida para llamar"),
                .category = &lcLines,
                .changed = [this] { Q_EMIT stateChanged(); }})
{
    // Loading starts once _setting is fully constructed, because its changed callback emits a
    // signal whose receivers read _setting through state().
    _setting.startLoading();
}

void SelectedCallAccountNotifier::select(const QString &lineId)
{
    detach(_setting.change(lineId, SettingTouch::all()),
           QStringLiteral("Guardado de la línea elegida para llamar"));
}

std::optional<SipAccount> resolveCallAccount(const QList<SipAccountModel> &lines,
                                             const SipState &state,
                                             const std::optional<QString> &selected)
{
    // Points into lines, which outlives the walk; the account is copied out only on return. An
    // unregistered line is skipped even when it is the selected one.
    const SipAccountModel *first = nullptr;
    for (const SipAccountModel &line : lines) {
        if (!state.isRegistered(line.id()))
            continue;
        if (selected && line.id() == *selected)
            return line.account();
        if (!first)
            first = &line;
    }
    return first ? std::optional<SipAccount>(first->account()) : std::nullopt;
}

CallAccountNotifier::CallAccountNotifier(AccountsNotifier *accounts, SipController *controller,
                                         SelectedCallAccountNotifier *selected, QObject *parent)
    : QObject(parent), _accounts(accounts), _controller(controller), _selected(selected)
{
    QObject::connect(accounts, &AccountsNotifier::stateChanged, this,
                     &CallAccountNotifier::recompute);
    QObject::connect(controller, &SipController::stateChanged, this,
                     &CallAccountNotifier::_registrationsChanged);
    QObject::connect(selected, &SelectedCallAccountNotifier::stateChanged, this,
                     &CallAccountNotifier::recompute);
    // Gives the notifier its first result without waiting for a signal from one of the sources.
    recompute();
}

void CallAccountNotifier::recompute()
{
    if (!_accounts || !_controller || !_selected)
        return;
    _publish(resolveCallAccount(_accounts->state(), _controller->state(), _selected->state()));
}

void CallAccountNotifier::_publish(std::optional<SipAccount> next)
{
    const bool same = next == _state;
    if (same)
        return;
    _state = std::move(next);
    Q_EMIT stateChanged();
}

qsizetype CallAccountNotifier::_positionOf(const QString &lineId)
{
    const QList<SipAccountModel> &lines = _accounts->state();
    // The index is rebuilt only when the list no longer shares its data with the copy in _placed.
    // Holding that copy makes the owner's next modification detach into new data, so a changed
    // list cannot pass for the indexed one.
    if (_places.isEmpty() != lines.isEmpty() || !_placed.isSharedWith(lines)) {
        _placed = lines;
        _places.clear();
        for (qsizetype i = 0; i < lines.size(); ++i)
            _places.insert(lines.at(i).id(), i);
    }
    return _places.value(lineId, -1);
}

void CallAccountNotifier::_registrationsChanged()
{
    if (!_accounts || !_controller || !_selected)
        return;
    const TouchedKeys &touched = _controller->touchedLines();
    if (touched.isAll()) {
        recompute();
        return;
    }
    // The call line is the chosen one while it is registered, else the first registered line:
    // only a touched line can take its place, or leave it.
    const SipState &state = _controller->state();
    const std::optional<QString> &selected = _selected->state();
    // Stays -1 when there is no call account or its line has left the list; any registered touched
    // line may then take the place.
    const qsizetype current = _state ? _positionOf(_state->id()) : -1;
    const bool currentIsChosen = _state && selected && _state->id() == *selected;
    std::optional<qsizetype> earliest;
    for (const QString &id : touched.keys()) {
        // If the current line was touched it may have dropped out, and its successor can be any
        // untouched line; if the chosen one was touched it may now win. Both need the full walk.
        if ((_state && id == _state->id()) || (selected && id == *selected)) {
            recompute();
            return;
        }
        const qsizetype at = _positionOf(id);
        // A line that is unknown or not registered cannot become the call line, and the test above
        // has shown it is not the current one.
        if (at < 0 || !state.isRegistered(id))
            continue;
        if (!earliest || at < *earliest)
            earliest = at;
    }
    // List order decides between unchosen lines. With the current line at place 2, a touched line
    // at 4 changes nothing, while one at 1 takes over. A registered chosen line keeps its place
    // whatever comes before it.
    if (!earliest || currentIsChosen || (current >= 0 && current < *earliest))
        return;
    _publish(_accounts->state().at(*earliest).account());
}

} // namespace vintor
