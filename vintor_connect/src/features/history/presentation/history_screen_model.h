#pragma once

#include "features/account/account.h"
#include "features/history/data/call_history_notifiers.h"
#include "qml_face.h"
#include "snapshot_list_model.h"
#include "value_holder.h"
#include "view_object.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <QCoroQmlTask>

#include <functional>
#include <optional>

#include "vintor_namespace.h"

namespace vintor {

/// The views of the history a user can tick, in their order.
enum class HistoryView { unseen, withMessage, answered, missed, rejected, failed };

/// What the history screen is made of.
struct HistoryScreenSources
{
    CallHistoryNotifier *history = nullptr;
    HistoryReadNotifier *read = nullptr;
    VoiceMessagesNotifier *messages = nullptr;
    AccountsNotifier *accounts = nullptr;
    /// Whether each card shows its details line, and the switch that flips it (stored).
    ValueHolder<bool> *details = nullptr;
    std::function<void()> toggleDetails;
    /// Set when the header's badge asks for the unseen calls; the screen ticks "No vistas"
    /// and sets it back.
    ValueHolder<bool> *showUnseen = nullptr;
    /// The current time; the clock when not given.
    std::function<QDateTime()> now;

    VINTOR_REQUIRED_SOURCES(history, read, messages, accounts, details, toggleDetails, showUnseen)
};

/// What the history's screens make their objects from, as the views' singleton
/// `HistoryViews`.
class HistoryViews : public ViewSources<HistoryScreenSources>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using ViewSources::ViewSources;
    static HistoryViews *create(QQmlEngine *, QJSEngine *js)
    {
        return QmlInstance<HistoryViews>::forEngine(js);
    }
};

/// One card of the history list: everything it shows of one entry.
class HistoryRow
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString callId MEMBER callId CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString icon MEMBER icon CONSTANT)
    Q_PROPERTY(bool unseen MEMBER unseen CONSTANT)
    Q_PROPERTY(bool hasMessage MEMBER hasMessage CONSTANT)
    /// The message's file, for the play button; "" without a message.
    Q_PROPERTY(QString messagePath MEMBER messagePath CONSTANT)
    /// The details line ("" while details are off).
    Q_PROPERTY(QString details MEMBER details CONSTANT)
    Q_PROPERTY(QString remoteUser MEMBER remoteUser CONSTANT)
    Q_PROPERTY(QString remoteUri MEMBER remoteUri CONSTANT)
    Q_PROPERTY(QString accountId MEMBER accountId CONSTANT)
public:
    QString id;
    QString callId;
    QString title;
    QString icon;
    bool unseen = false;
    bool hasMessage = false;
    QString messagePath;
    QString details;
    QString remoteUser;
    QString remoteUri;
    QString accountId;

    friend bool operator==(const HistoryRow &, const HistoryRow &) = default;
};

/// A chip of the filter bar: "Todas" or one view.
class HistoryChip
{
    Q_GADGET
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString label MEMBER label CONSTANT)
    Q_PROPERTY(bool selected MEMBER selected CONSTANT)
public:
    QString name;
    QString label;
    bool selected = false;

    friend bool operator==(const HistoryChip &, const HistoryChip &) = default;
};

/// The history screen: the entries that pass the views, line and search as cards, handed to
/// the list a page at a time; the filter bar's chips and actions; marks and deletes (the
/// whole history's clearing is `HistoryClearing`'s).
class HistoryScreenModel : VINTOR_VIEW_OBJECT(HistoryViews, HistoryScreenSources)
{
    Q_OBJECT
    QML_ELEMENT
    /// What it reads and acts through, handed over by the view that makes it.
    Q_PROPERTY(
        vintor::HistoryViews *sources READ sources WRITE setSources NOTIFY sourcesChanged REQUIRED)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY filterChanged)
    /// The line filter ("" for none).
    Q_PROPERTY(QString lineFilter READ lineFilter WRITE setLineFilter NOTIFY filterChanged)
    /// The line filter's chip text: the line's title, or its id when no line has it.
    Q_PROPERTY(QString lineFilterText READ lineFilterText NOTIFY filterChanged)
    /// "Todas" and one chip per view.
    Q_PROPERTY(vintor::SnapshotListModel *chips READ chips CONSTANT)
    /// The cards shown so far (rows: `HistoryRow`); `showMore` adds the next page.
    Q_PROPERTY(vintor::SnapshotListModel *rows READ rows CONSTANT)
    /// How many entries pass the filter in all.
    Q_PROPERTY(int matchCount READ matchCount NOTIFY rowsChanged)
    Q_PROPERTY(bool historyEmpty READ historyEmpty NOTIFY rowsChanged)
    /// "" while cards show; else why none does.
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY rowsChanged)
    Q_PROPERTY(int activeFilterCount READ activeFilterCount NOTIFY filterChanged)
    Q_PROPERTY(bool detailsOn READ detailsOn NOTIFY rowsChanged)
    Q_PROPERTY(bool anyUnseen READ anyUnseen NOTIFY rowsChanged)
    /// More than one line: the line menu shows.
    Q_PROPERTY(bool manyLines READ manyLines NOTIFY rowsChanged)
    /// The line menu's entries after "Todas las líneas": {id, title}.
    Q_PROPERTY(QVariantList lineChoices READ lineChoices NOTIFY rowsChanged)
public:
    static constexpr int pageSize = 60;

    /// Shows nothing until its `sources` are set.
    explicit HistoryScreenModel(QObject *parent = nullptr) : ViewObject(parent) {}
    explicit HistoryScreenModel(Sources sources, QObject *parent = nullptr);

    [[nodiscard]] QString query() const { return _query; }
    void setQuery(const QString &query);
    [[nodiscard]] QString lineFilter() const { return _lineFilter; }
    void setLineFilter(const QString &lineId);
    [[nodiscard]] QString lineFilterText() const;
    [[nodiscard]] SnapshotListModel *chips() { return &_chips; }
    [[nodiscard]] SnapshotListModel *rows() { return &_rows; }
    [[nodiscard]] int matchCount() const { return int(_matching.size()); }
    [[nodiscard]] bool historyEmpty() const;
    [[nodiscard]] QString emptyText() const;
    [[nodiscard]] int activeFilterCount() const;
    [[nodiscard]] bool detailsOn() const;
    [[nodiscard]] bool anyUnseen() const { return _anyUnseen; }
    [[nodiscard]] bool manyLines() const;
    [[nodiscard]] QVariantList lineChoices() const;

    /// Ticks or unticks a view by its name ("unseen", …); "all" unticks every view.
    Q_INVOKABLE void toggleView(const QString &name);
    /// Only the unseen entries: "No vistas" alone ticked, no line filter and no search.
    Q_INVOKABLE void showUnseenOnly();
    /// Shows the next page of cards, if there is one.
    Q_INVOKABLE void showMore();
    Q_INVOKABLE void toggleDetails();

    Q_INVOKABLE QCoro::QmlTask markRead(const QString &callId);
    Q_INVOKABLE QCoro::QmlTask markAllRead();
    /// The question before deleting the entry, or "" when it is deleted without asking (it
    /// has no voice message).
    Q_INVOKABLE QString deleteQuestion(const QString &id) const;
    /// Deletes the entry and its voice message (with the message's file).
    Q_INVOKABLE QCoro::QmlTask remove(const QString &id);

    /// The texts of one entry, for its card and tests.
    [[nodiscard]] static QString outcomeText(const CallLogEntry &entry);
    [[nodiscard]] static QString whenText(const QDateTime &startedAt, const QDateTime &now);

Q_SIGNALS:
    void filterChanged();
    void rowsChanged();

protected:
    void wire() override;

private:
    void _refresh();
    void _applyPage();
    void _takeUnseenRequest();
    /// The search as typed, made ready once for a pass over every entry: the query trimmed
    /// and lower-cased, and the lines whose title holds it.
    struct Search
    {
        QString query;
        QSet<QString> matchingLines;
    };
    [[nodiscard]] Search _search() const;
    [[nodiscard]] bool _passes(const CallLogEntry &entry, const VoiceMessage *message,
                               const Search &search) const;
    [[nodiscard]] HistoryRow _rowAt(qsizetype k) const;
    [[nodiscard]] HistoryRow _row(const CallLogEntry &entry, const VoiceMessage *message) const;
    [[nodiscard]] QString _lineTitle(const std::optional<QString> &lineId) const;
    [[nodiscard]] QDateTime _now() const;
    /// The entries listed: the history, or while it loads, the calls recorded so far with the
    /// newest stored ones read ahead.
    [[nodiscard]] const QList<CallLogEntry> &_entries() const;

    QString _query;
    QString _lineFilter;
    QSet<int> _views;
    QHash<QString, VoiceMessage> _messageById;
    /// While the history loads and has read some entries ahead: what `_entries` lists.
    QList<CallLogEntry> _early;
    /// The entries that pass, in history order (indices into the history's state).
    QList<qsizetype> _matching;
    int _shown = pageSize;
    bool _anyUnseen = false;
    GadgetListModel<HistoryChip> _chips;
    GadgetListModel<HistoryRow> _rows;
};

} // namespace vintor

Q_DECLARE_METATYPE(vintor::HistoryRow)
Q_DECLARE_METATYPE(vintor::HistoryChip)
