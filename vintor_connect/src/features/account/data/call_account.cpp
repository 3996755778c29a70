/*
 * Keeps the line chosen for calls and derives the account outgoing calls go through. A choice,
 * restored from storage or made through select, passes through setState, whose signal makes
 * CallAccountNotifier recompute, as do changes of the line list and of the SIP controller.
 * recompute hands the three current states to resolveCallAccount and signals only when the result
 * differs from the one held.
 */
#include "features/account/data/call_account.h"

#include "features/account/data/accounts_notifier.h"
#include "features/call/call.h"
#include "storage/morvane_storage.h"

#include "vintor_namespace.h"

namespace vintor {

SelectedCallAccountNotifier::SelectedCallAccountNotifier(QObject *parent) : QObject(parent)
{
    // Handed to the coroutine as a parameter, not a capture: parameters live in the coroutine
    // frame, while captures would die with the temporary lambda at the first suspension. The
    // pointer reads null if the notifier is destroyed during the read.
    QPointer<SelectedCallAccountNotifier> self(this);
    // Read once and never awaited by anyone: a choice made before it arrives wins.
    [](QPointer<SelectedCallAccountNotifier> self) -> QCoro::Task<void> {
        try {
            auto reading = MorvaneStorage::get<QString>(QString::fromLatin1(storageKey));
            const std::optional<QString> stored = co_await reading;
            if (self && !self->_chosen && stored)
                self->setState(*stored);
        } catch (...) {
            // A choice that cannot be read is no choice.
        }
    }(self);
}

void SelectedCallAccountNotifier::setState(std::optional<QString> lineId)
{
    if (_state == lineId)
        return;
    _state = std::move(lineId);
    Q_EMIT stateChanged();
}

void SelectedCallAccountNotifier::select(const QString &lineId)
{
    // Set before setState and even when the id is unchanged, so that a stored value still on its
    // way cannot replace this choice.
    _chosen = true;
    setState(lineId);
    [](QString id) -> QCoro::Task<void> {
        try {
            auto writing = MorvaneStorage::set(QString::fromLatin1(storageKey), id);
            co_await writing;
        } catch (...) {
            // The settings store keeps the choice in memory for this run.
        }
    }(lineId);
}

std::optional<SipAccount> resolveCallAccount(const QList<SipAccountModel> &lines,
                                             const SipState &state,
                                             const std::optional<QString> &selected)
{
    const SipAccountModel *first = nullptr;
    for (const SipAccountModel &line : lines) {
        if (!state.isRegistered(line.id()))
            continue;
        if (selected && line.id() == *selected)
            return line.account();
        // Only a fallback, so the walk goes on: the selected line may come later. With B and C
        // registered out of A, B, C, selecting C gives C, while selecting A gives B.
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
                     &CallAccountNotifier::recompute);
    QObject::connect(selected, &SelectedCallAccountNotifier::stateChanged, this,
                     &CallAccountNotifier::recompute);
    recompute();
}

void CallAccountNotifier::recompute()
{
    if (!_accounts || !_controller || !_selected)
        return;
    std::optional<SipAccount> next =
        resolveCallAccount(_accounts->state(), _controller->state(), _selected->state());
    // When both sides agree on holding a value and next is empty, the short circuit ends the test
    // before either optional is dereferenced.
    const bool same =
        next.has_value() == _state.has_value() && (!next || next->toJson() == _state->toJson());
    if (same)
        return;
    _state = std::move(next);
    Q_EMIT stateChanged();
}

} // namespace vintor
