#pragma once

#include "common/app_section.h"
#include "features/lines/domain/line_status.h"
#include "storage/stored_setting.h"
#include "touched_keys.h"
#include "value_holder.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>

#include <optional>

#include "vintor_namespace.h"

namespace vintor {

class AccountsNotifier;
class CallAccountNotifier;
class CallHistoryNotifier;
class CentralsNotifier;
class SipController;

/// Every configured line as shown, in the order of the lines, rebuilt whenever the lines
/// change. A change of the history updates the lines whose newest call it changed; the
/// controller's changes (registrations, calls) and the call account's only update the lines
/// they touched, and those of one turn of the event loop together: a burst of hundreds of
/// registrations is one change, made once the events already queued are taken in.
class LineStatusesNotifier : public QObject
{
    Q_OBJECT
public:
    LineStatusesNotifier(AccountsNotifier &accounts, SipController &controller,
                         CallAccountNotifier &callAccount, CallHistoryNotifier &history,
                         QObject *parent = nullptr);

    [[nodiscard]] const QList<LineStatus> &state() const { return _state; }
    /// The lines (by id) the last change replaced; all for a rebuild.
    [[nodiscard]] const TouchedKeys &touched() const { return _touched; }
    /// The position of the line in `state`, or -1.
    [[nodiscard]] qsizetype indexOf(const QString &lineId) const
    {
        return _indexOf.value(lineId, -1);
    }
    /// The lines of `state` each filter keeps (`countLines` of it), kept beside it: a change
    /// of some lines adjusts them by those lines alone.
    [[nodiscard]] const QMap<LineFilter, int> &counts() const { return _counts; }

Q_SIGNALS:
    void stateChanged();

private:
    void _recompute();
    void _controllerChanged();
    void _callAccountChanged();
    void _historyChanged();
    /// Updates these lines on a later turn, with whatever else touches lines meanwhile.
    void _touch(const TouchedKeys &lines);
    void _takePending();

    QPointer<AccountsNotifier> _accounts;
    QPointer<SipController> _controller;
    QPointer<CallAccountNotifier> _callAccount;
    QPointer<CallHistoryNotifier> _history;
    QList<LineStatus> _state;
    QHash<QString, qsizetype> _indexOf;
    QMap<LineFilter, int> _counts;
    TouchedKeys _touched = TouchedKeys::all();
    std::optional<QString> _defaultId;
    /// The lines touched since the last update, taken in on a later turn.
    TouchedKeys _pending = TouchedKeys::none();
    bool _scheduled = false;
};

using LineFilterHolder = ValueHolder<LineFilter>;
using LineSortHolder = ValueHolder<LineSort>;
using LineQueryHolder = ValueHolder<QString>;
using LineTagHolder = ValueHolder<std::optional<QString>>;
using SectionRequestHolder = ValueHolder<std::optional<AppSection>>;

/// The lines the list shows: the statuses through `filterLines` with the current filters,
/// query, sort and the centrals' names. A change of some statuses that keeps each of them in
/// or out of the list and in its place replaces only them; others filter and sort again.
class VisibleLinesNotifier : public QObject
{
    Q_OBJECT
public:
    struct Sources
    {
        LineStatusesNotifier &statuses;
        LineFilterHolder &filter;
        LineTagHolder &tag;
        ValueHolder<std::optional<QString>> &centralFilter;
        LineQueryHolder &query;
        LineSortHolder &sort;
        CentralsNotifier &centrals;
    };
    explicit VisibleLinesNotifier(Sources sources, QObject *parent = nullptr);

    [[nodiscard]] const QList<LineStatus> &state() const { return _state; }
    /// The lines (by id) the last change replaced in place; all when the list was filtered
    /// and sorted again.
    [[nodiscard]] const TouchedKeys &touched() const { return _touched; }
    /// Whether the last change followed one of the statuses (while they still signal it).
    [[nodiscard]] bool followsStatuses() const { return _followsStatuses; }

Q_SIGNALS:
    void stateChanged();

private:
    void _recompute(bool followsStatuses = false);
    void _statusesChanged();
    [[nodiscard]] bool _kept(const LineStatus &line) const;

    QPointer<LineStatusesNotifier> _statuses;
    QPointer<LineFilterHolder> _filter;
    QPointer<LineTagHolder> _tag;
    QPointer<ValueHolder<std::optional<QString>>> _centralFilter;
    QPointer<LineQueryHolder> _query;
    QPointer<LineSortHolder> _sort;
    QPointer<CentralsNotifier> _centrals;
    QList<LineStatus> _state;
    QHash<QString, qsizetype> _indexOf;
    QHash<QString, QString> _centralNames;
    TouchedKeys _touched = TouchedKeys::all();
    bool _followsStatuses = false;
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
