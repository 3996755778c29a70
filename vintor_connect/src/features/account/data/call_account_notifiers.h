#pragma once

#include "features/account/domain/sip_account_model.h"
#include "storage/stored_setting.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

#include "vintor_namespace.h"

namespace vintor {

class AccountsNotifier;
class SipController;
class SipState;

/// The line the user chose for outgoing calls, kept under `vintor_call_account_id` as a plain
/// string. Nothing at creation; the stored choice is taken once read, unless the user chose
/// meanwhile.
class SelectedCallAccountNotifier : public QObject
{
    Q_OBJECT
public:
    static constexpr auto storageKey = "vintor_call_account_id";

    explicit SelectedCallAccountNotifier(QObject *parent = nullptr);

    [[nodiscard]] const std::optional<QString> &state() const { return _setting.value(); }
    /// Chooses the line and stores the choice (not awaited).
    void select(const QString &lineId);

Q_SIGNALS:
    void stateChanged();

private:
    StoredSetting<std::optional<QString>> _setting;
};

/// The account for outgoing calls: the selected line when it is registered, else the first
/// registered line in list order, else nothing.
[[nodiscard]] std::optional<SipAccount> resolveCallAccount(const QList<SipAccountModel> &lines,
                                                           const SipState &state,
                                                           const std::optional<QString> &selected);

/// `resolveCallAccount` over the lines, the controller's state and the selection, recomputed
/// whenever one of them changes; signals only when the result differs.
class CallAccountNotifier : public QObject
{
    Q_OBJECT
public:
    /// The three sources must outlive the notifier.
    CallAccountNotifier(AccountsNotifier *accounts, SipController *controller,
                        SelectedCallAccountNotifier *selected, QObject *parent = nullptr);

    [[nodiscard]] const std::optional<SipAccount> &state() const { return _state; }

Q_SIGNALS:
    void stateChanged();

private:
    void recompute();
    /// A change of some lines' registrations: the line resolved again only when one of them
    /// can change it, and then without a walk over the others where it can.
    void _registrationsChanged();
    /// The line's place among the lines, or -1.
    [[nodiscard]] qsizetype _positionOf(const QString &lineId);
    void _publish(std::optional<SipAccount> next);

    QPointer<AccountsNotifier> _accounts;
    QPointer<SipController> _controller;
    QPointer<SelectedCallAccountNotifier> _selected;
    std::optional<SipAccount> _state;
    /// The lines the places were taken from, shared with their holder: a new list is another.
    QList<SipAccountModel> _placed;
    QHash<QString, qsizetype> _places;
};

} // namespace vintor
