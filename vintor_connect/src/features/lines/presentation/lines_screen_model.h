#pragma once

#include "features/audio/audio.h"

#include "core/result.h"
#include "features/lines/data/line_list_notifiers.h"
#include "features/lines/data/line_modes_notifiers.h"
#include "qml_face.h"
#include "snapshot_list_model.h"
#include "view_object.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QSet>
#include <QStringList>
#include <QVariantList>

#include <QCoroQmlTask>

#include <functional>
#include <optional>

#include "vintor_namespace.h"

// `Next` names a member `None`, which platform headers define as a macro.
#include "core/foreign_macros_push.h"

namespace vintor {

class AccountsNotifier;
class AutoAnswerNotifier;
class CentralsNotifier;
class GreetingsNotifier;
class LineModesNotifier;
class SelectedCallAccountNotifier;
class SipController;
class LinesViews;

/// A line's status as its row reads it: "Sonando", "En llamada", then by registration
/// ("Error: " and the message, "desconocido" without one).
[[nodiscard]] QString lineStatusText(const LineStatus &line);
/// "Sin llamadas", or "Última: ↙ who · when · outcome"; `now` tells today from other days.
[[nodiscard]] QString lastCallText(const std::optional<CallLogEntry> &entry, const QDateTime &now);
/// A bulk action's toast: "label: n" when all succeeded, else "label: ok de n".
[[nodiscard]] QString bulkSummary(const QString &label, int count, int errors);

/// One action control of a row: a button or a menu item, read by the view as it is.
struct LineActionControl
{
    Q_GADGET
    QML_VALUE_TYPE(lineActionControl)
    /// The action's member name, which the view hands back to run it.
    Q_PROPERTY(QString action READ actionName CONSTANT)
    Q_PROPERTY(QString icon MEMBER icon CONSTANT)
    Q_PROPERTY(QString label MEMBER label CONSTANT)
    Q_PROPERTY(QString tooltip MEMBER tooltip CONSTANT)
    Q_PROPERTY(bool on MEMBER on CONSTANT)
    Q_PROPERTY(bool enabled MEMBER enabled CONSTANT)
    /// A mode's action: a menu shows it checked while the mode is the line's.
    Q_PROPERTY(bool checkable READ checkable CONSTANT)
public:
    LineAction action;
    QString icon;
    QString label;
    QString tooltip;
    bool on = false;
    bool enabled = true;

    [[nodiscard]] QString actionName() const;
    [[nodiscard]] bool checkable() const;

    friend bool operator==(const LineActionControl &, const LineActionControl &) = default;
};
[[nodiscard]] size_t qHash(const LineActionControl &control, size_t seed = 0);

/// The buttons and the menu of one row, in the wide or the narrow layout: which of the two a
/// row shows is the view's choice, made from its own width.
struct LineRowControls
{
    QList<LineActionControl> buttons;
    QList<LineActionControl> menu;
};
/// The row's controls: the visible actions as buttons (only `call` when narrow; never `call`
/// while the line rings), every other action in the menu.
[[nodiscard]] LineRowControls lineRowControls(const LineStatus &line, LineMode mode,
                                              const QList<LineAction> &visible, bool narrow);

/// One row of the lines list.
class LineRow
{
    Q_GADGET
    Q_PROPERTY(QString lineId MEMBER lineId CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString statusText MEMBER statusText CONSTANT)
    Q_PROPERTY(QString statusIcon MEMBER statusIcon CONSTANT)
    Q_PROPERTY(QColor statusColor MEMBER statusColor CONSTANT)
    Q_PROPERTY(bool hasStatusColor MEMBER hasStatusColor CONSTANT)
    Q_PROPERTY(bool ringing MEMBER ringing CONSTANT)
    Q_PROPERTY(QString ringingCallId MEMBER ringingCallId CONSTANT)
    Q_PROPERTY(bool isDefault MEMBER isDefault CONSTANT)
    Q_PROPERTY(bool active MEMBER active CONSTANT)
    Q_PROPERTY(QString details MEMBER details CONSTANT)
    Q_PROPERTY(QString lastCall MEMBER lastCall CONSTANT)
    Q_PROPERTY(QString modeIcon MEMBER modeIcon CONSTANT)
    Q_PROPERTY(QString modeLabel MEMBER modeLabel CONSTANT)
    Q_PROPERTY(QString narrowModeIcon MEMBER narrowModeIcon CONSTANT)
    Q_PROPERTY(QList<vintor::LineActionControl> buttons MEMBER buttons CONSTANT)
    Q_PROPERTY(QList<vintor::LineActionControl> menu MEMBER menu CONSTANT)
    Q_PROPERTY(QList<vintor::LineActionControl> narrowButtons MEMBER narrowButtons CONSTANT)
    Q_PROPERTY(QList<vintor::LineActionControl> narrowMenu MEMBER narrowMenu CONSTANT)
    Q_PROPERTY(bool selected MEMBER selected CONSTANT)
public:
    QString lineId;
    QString title;
    QString statusText;
    QString statusIcon;
    QColor statusColor;
    bool hasStatusColor = false;
    bool ringing = false;
    QString ringingCallId;
    bool isDefault = false;
    /// The row's switch: on unless unregistered.
    bool active = false;
    QString details;
    QString lastCall;
    /// The active mode's icon beside the title, when its action is not a button (the wide and
    /// the narrow layout differ).
    QString modeIcon;
    QString modeLabel;
    QString narrowModeIcon;
    QList<LineActionControl> buttons;
    QList<LineActionControl> menu;
    QList<LineActionControl> narrowButtons;
    QList<LineActionControl> narrowMenu;
    bool selected = false;

    friend bool operator==(const LineRow &, const LineRow &) = default;
};

/// What the lines screen reads and acts through.
struct LinesScreenSources
{
    LineStatusesNotifier *statuses = nullptr;
    VisibleLinesNotifier *visible = nullptr;
    LineFilterHolder *filter = nullptr;
    LineQueryHolder *query = nullptr;
    LineTagHolder *tag = nullptr;
    LineSortHolder *sort = nullptr;
    ShowDetailsNotifier *details = nullptr;
    CentralsNotifier *centrals = nullptr;
    ValueHolder<std::optional<QString>> *centralFilter = nullptr;
    AccountsNotifier *accounts = nullptr;
    SipController *controller = nullptr;
    LineModesNotifier *modes = nullptr;
    AutoAnswerNotifier *autoAnswer = nullptr;
    GreetingsNotifier *greetings = nullptr;
    VisibleLineActionsNotifier *actions = nullptr;
    SelectedCallAccountNotifier *selected = nullptr;
    /// The audio profiles, named in the audio-profile action's tooltip.
    AudioSettingsNotifier *audio = nullptr;
    /// Hands the line to the dialer and shows the dialer.
    std::function<void(QString lineId)> callFrom;
    /// The clock the last-call texts are read against.
    std::function<QDateTime()> now;

    VINTOR_REQUIRED_SOURCES(statuses, visible, filter, query, tag, sort, details, centrals,
                            centralFilter, accounts, controller, modes, autoAnswer, greetings,
                            actions, selected, callFrom)
};

/// The lines screen's state: the filters with their chips and counts, the rows (each with the
/// controls of both layouts, for the view to choose from), the selection and every action a
/// row or the selection bar runs. Made by the screen over the
/// holders the composition root hands to the views, or in tests over holders given to it.
class LinesScreenModel : VINTOR_VIEW_OBJECT(LinesViews, LinesScreenSources)
{
    Q_OBJECT
    QML_ELEMENT
    /// What it reads and acts through, handed over by the view that makes it (`LinesViews`).
    Q_PROPERTY(
        vintor::LinesViews *sources READ sources WRITE setSources NOTIFY sourcesChanged REQUIRED)
    Q_PROPERTY(vintor::SnapshotListModel *rows READ rows CONSTANT)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    /// {index, label "Todas (3)", selected}, one per status filter.
    Q_PROPERTY(QVariantList statusChips READ statusChips NOTIFY countsChanged)
    /// How many status chips there are: the view makes them once and their labels follow
    /// `statusChips`.
    Q_PROPERTY(int statusChipCount READ statusChipCount CONSTANT)
    /// {tag, selected}, one per tag of all lines.
    Q_PROPERTY(QVariantList tagChips READ tagChips NOTIFY changed)
    Q_PROPERTY(QStringList allTags READ allTags NOTIFY changed)
    Q_PROPERTY(int activeFilterCount READ activeFilterCount NOTIFY changed)
    Q_PROPERTY(int sortIndex READ sortIndex WRITE setSortIndex NOTIFY changed)
    Q_PROPERTY(bool showDetails READ showDetails NOTIFY changed)
    Q_PROPERTY(bool hasLines READ hasLines NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(int selectionCount READ selectionCount NOTIFY changed)
    Q_PROPERTY(QString centralFilter READ centralFilter NOTIFY changed)
    /// {action, label, visible}, one per row action, for the actions screen.
    Q_PROPERTY(QVariantList actionSettings READ actionSettings NOTIFY changed)
    /// The fixed colours of a ringing row's "Atender": the calls' green answer button.
    Q_PROPERTY(QColor answerBackground READ answerBackground CONSTANT)
    Q_PROPERTY(QColor answerForeground READ answerForeground CONSTANT)
public:
    /// Shows nothing until its `sources` are set.
    explicit LinesScreenModel(QObject *parent = nullptr) : ViewObject(parent) {}
    explicit LinesScreenModel(Sources sources, QObject *parent = nullptr);

    [[nodiscard]] static QColor answerBackground();
    [[nodiscard]] static QColor answerForeground();

    [[nodiscard]] SnapshotListModel *rows() { return &_rows; }
    [[nodiscard]] QString query() const;
    void setQuery(const QString &text);
    [[nodiscard]] QVariantList statusChips() const;
    [[nodiscard]] static int statusChipCount();
    [[nodiscard]] QVariantList tagChips() const;
    [[nodiscard]] QStringList allTags() const;
    [[nodiscard]] int activeFilterCount() const;
    [[nodiscard]] int sortIndex() const;
    void setSortIndex(int index);
    [[nodiscard]] bool showDetails() const;
    [[nodiscard]] bool hasLines() const;
    [[nodiscard]] QString emptyText() const;
    [[nodiscard]] int selectionCount() const { return int(_selection.size()); }
    [[nodiscard]] QString centralFilter() const;
    [[nodiscard]] const QList<LineRow> &rowValues() const { return _rowValues; }
    [[nodiscard]] QStringList selection() const;

    [[nodiscard]] QVariantList actionSettings() const;
    /// Shows the action (by member name) as a button in every row, or takes it into the menu.
    Q_INVOKABLE void setActionVisible(const QString &action, bool visible);

    Q_INVOKABLE void setStatusFilter(int index);
    /// Selects the tag, or clears the tag filter when it is the selected one.
    Q_INVOKABLE void toggleTag(const QString &tag);
    Q_INVOKABLE void toggleDetails();
    Q_INVOKABLE void toggleSelection(const QString &lineId);
    Q_INVOKABLE void clearSelection();
    /// Adds every visible line to the selection.
    Q_INVOKABLE void selectAllVisible();

    /// The selection, emptied at once, registered, unregistered or tagged in parallel: done with
    /// its summary as the toast, or not done (some failed) with the summary.
    QCoro::Task<ActionResult> registerSelected();
    QCoro::Task<ActionResult> unregisterSelected();
    QCoro::Task<ActionResult> tagSelected(QString tag);
    Q_INVOKABLE QCoro::QmlTask registerSelectedFromView();
    Q_INVOKABLE QCoro::QmlTask unregisterSelectedFromView();
    Q_INVOKABLE QCoro::QmlTask tagSelectedFromView(const QString &tag);

    /// Answers the line's ringing call; an error toast "title: message" on failure.
    Q_INVOKABLE QCoro::QmlTask answer(const QString &lineId);
    /// The row's switch; an error toast on failure.
    Q_INVOKABLE QCoro::QmlTask setActive(const QString &lineId, bool active);

    /// What performing an action asks of the screen: nothing more, a toast, or a screen.
    enum class Next { None, Toast, OpenEditor, OpenAutoAnswer, OpenAudioProfile };
    Q_ENUM(Next)
    struct Performed
    {
        Next next = Next::None;
        QString toast;
    };
    /// Runs a row action by member name.
    QCoro::Task<Performed> perform(QString lineId, QString action);
    /// For views: done, with the toast (empty when there is none to show) and the `Next` as the
    /// value.
    Q_INVOKABLE QCoro::QmlTask performFromView(const QString &lineId, const QString &action);

    /// What the line's editor opens with: {isNew: false, account}; none when the line is gone.
    Q_INVOKABLE QVariant editorProperties(const QString &lineId) const;
    /// What the line's answering-machine screen opens with: {lineId, lineTitle}.
    Q_INVOKABLE QVariantMap autoAnswerProperties(const QString &lineId) const;
    /// What the line's audio profile is chosen for: {lineId, lineTitle, centralId} (a map; a
    /// view reads its members by name).
    Q_INVOKABLE QVariant audioProfileChoice(const QString &lineId) const;

Q_SIGNALS:
    /// Anything but the rows changed (the status chips' counts among them).
    void changed();
    /// The status chips changed: their counts follow every registration and call, which
    /// change nothing else but their own rows.
    void countsChanged();

protected:
    void wire() override;

private:
    void _signalChanged();
    /// Makes every row again; `signal` says whether to signal `changed`.
    void _refresh(bool signal = true);
    /// Makes again the rows of these visible lines only.
    void _refreshRows(const TouchedKeys &lines, bool signal);
    [[nodiscard]] LineRow _row(const LineStatus &line) const;
    /// `controls`, one list shared by every row that shows the same.
    [[nodiscard]] QList<LineActionControl> _shared(const QList<LineActionControl> &controls) const;
    [[nodiscard]] LineMode _modeOf(const QString &lineId) const;
    [[nodiscard]] std::optional<LineStatus> _status(const QString &lineId) const;
    /// The title of the line's row; empty when the line has no row.
    [[nodiscard]] QString _rowTitle(const QString &lineId) const;
    QCoro::Task<ActionResult> _bulk(QString label,
                                    std::function<QCoro::Task<Result<void>>(QString)> run);

    QSet<QString> _selection;
    /// The controls' lists made so far: rows alike (most of them) share them.
    mutable QSet<QList<LineActionControl>> _sharedControls;
    QList<LineRow> _rowValues;
    /// The visible lines changed in this change of the statuses, not one by one.
    bool _listChangedQuietly = false;
    /// The position of each line's row in `_rowValues`.
    QHash<QString, qsizetype> _rowIndex;
    GadgetListModel<LineRow> _rows;
};

/// What the lines screen's objects are made from, as the views' singleton `LinesViews`.
class LinesViews : public ViewSources<LinesScreenModel::Sources>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using ViewSources::ViewSources;
    static LinesViews *create(QQmlEngine *, QJSEngine *js)
    {
        return QmlInstance<LinesViews>::forEngine(js);
    }
};

} // namespace vintor

#include "core/foreign_macros_pop.h"
