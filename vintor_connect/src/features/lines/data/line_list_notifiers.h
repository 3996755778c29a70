#pragma once

#include "features/app_section.h"
#include "features/lines/domain/line_status.h"
#include "storage/stored_setting.h"
#include "value_holder.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <optional>

#include "vintor_namespace.h"

namespace vintor {

class AccountsNotifier;
class CallAccountNotifier;
class CallHistoryNotifier;
class CentralFilterNotifier;
class CentralsNotifier;
class SipController;

/// Every configured line as shown, in the order of the lines, rebuilt whenever the lines, the
/// controller's state, the call account or the history change.
class LineStatusesNotifier : public QObject
{
    Q_OBJECT
public:
    LineStatusesNotifier(AccountsNotifier &accounts, SipController &controller,
                         CallAccountNotifier &callAccount, CallHistoryNotifier &history,
                         QObject *parent = nullptr);

    [[nodiscard]] const QList<LineStatus> &state() const { return _state; }

Q_SIGNALS:
    void stateChanged();

private:
    void _recompute();

    QPointer<AccountsNotifier> _accounts;
    QPointer<SipController> _controller;
    QPointer<CallAccountNotifier> _callAccount;
    QPointer<CallHistoryNotifier> _history;
    QList<LineStatus> _state;
};

using LineFilterHolder = ValueHolder<LineFilter>;
using LineSortHolder = ValueHolder<LineSort>;
using LineQueryHolder = ValueHolder<QString>;
using LineTagHolder = ValueHolder<std::optional<QString>>;
using SectionRequestHolder = ValueHolder<std::optional<AppSection>>;

/// The lines the list shows: the statuses through `filterLines` with the current filters,
/// query, sort and the centrals' names.
class VisibleLinesNotifier : public QObject
{
    Q_OBJECT
public:
    struct Sources
    {
        LineStatusesNotifier &statuses;
        LineFilterHolder &filter;
        LineTagHolder &tag;
        CentralFilterNotifier &centralFilter;
        LineQueryHolder &query;
        LineSortHolder &sort;
        CentralsNotifier &centrals;
    };
    explicit VisibleLinesNotifier(Sources sources, QObject *parent = nullptr);

    [[nodiscard]] const QList<LineStatus> &state() const { return _state; }

Q_SIGNALS:
    void stateChanged();

private:
    void _recompute();

    QPointer<LineStatusesNotifier> _statuses;
    QPointer<LineFilterHolder> _filter;
    QPointer<LineTagHolder> _tag;
    QPointer<CentralFilterNotifier> _centralFilter;
    QPointer<LineQueryHolder> _query;
    QPointer<LineSortHolder> _sort;
    QPointer<CentralsNotifier> _centrals;
    QList<LineStatus> _state;
};

/// A persisted switch that shows or hides the rows' details, stored as a bare truth value
/// under its key; false until the stored value has loaded.
class ShowDetailsNotifier : public QObject
{
    Q_OBJECT
public:
    explicit ShowDetailsNotifier(QString storageKey, QObject *parent = nullptr);

    [[nodiscard]] bool state() const { return _setting.value(); }
    [[nodiscard]] bool isLoaded() const { return _setting.isLoaded(); }
    /// Flips the value and stores it (nobody waits for the write).
    void toggle();
    /// Completes once the stored value was read.
    QCoro::Task<void> load() const { return _setting.load(); }

Q_SIGNALS:
    void stateChanged();

private:
    StoredSetting<bool> _setting;
};

} // namespace vintor
