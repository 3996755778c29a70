/*
 * Builds the rows, filter chips and actions of the lines screen from the holders it is wired to. A
 * holder's signal leads either to a full rebuild or to the replacement of the touched rows; both
 * keep the list model, the plain copy of its rows and the index from line id to position in step.
 * Filters, query and sort are written to their holders and come back as signals, while the
 * selection lives here and rebuilds the rows directly. Actions are coroutines that hold the
 * objects they need weakly and end in a result or a next step for the view.
 */
#include "features/lines/presentation/lines_screen_model.h"

#include "core/detach.h"
#include "core/display_text.h"
#include "features/account/account.h"
#include "features/call/call.h"
#include "features/centrals/centrals.h"
#include "fonts/morvane_fonts.h"
#include "qml_face.h"

#include <utility>
#include <vector>

#include <iterator>

#include "vintor_namespace.h"

namespace vintor {

namespace {

// The count is taken as microseconds and cut to milliseconds: 1500999 becomes 1500. The QDateTime
// made from it is in the system's local time, which the date comparison in lastCallText relies on.
QDateTime localTime(const MorvaneDateTime &time)
{
    const auto micros = time.instant().time_since_epoch().count();
    return QDateTime::fromMSecsSinceEpoch(micros / 1000);
}

// The order of the chips, and the source of statusChipCount. A new filter needs an entry here, a
// label below and, if it is declared last, a new upper bound in setStatusFilter.
constexpr LineFilter allFilters[] = {LineFilter::all,    LineFilter::ringing,
                                     LineFilter::inCall, LineFilter::registered,
                                     LineFilter::error,  LineFilter::unregistered};

QString filterLabel(LineFilter filter)
{
    // Having no default lets compilers warn about an enumerator without a case; the return after
    // the switch serves values outside the enum.
    switch (filter) {
    case LineFilter::all:
        return QStringLiteral("Todas");
    case LineFilter::ringing:
        return QStringLiteral("Sonando");
    case LineFilter::inCall:
        return QStringLiteral("En llamada");
    case LineFilter::registered:
        return QStringLiteral("Registradas");
    case LineFilter::error:
        return QStringLiteral("Con error");
    case LineFilter::unregistered:
        return QStringLiteral("Sin registrar");
    }
    return {};
}

// `on` picks between two icons for four of the modes. The answering machine has one icon for both
// states, so its state shows through the control's `on` and its tooltip instead.
QString actionIcon(LineAction action, bool on)
{
    switch (action) {
    case LineAction::call:
        return morvaneIcon("call");
    case LineAction::doNotDisturb:
        return on ? morvaneIcon("do_not_disturb_on") : morvaneIcon("do_not_disturb_off");
    case LineAction::answeringMachine:
        return morvaneIcon("voicemail");
    case LineAction::audioProfile:
        return morvaneIcon("tune");
    case LineAction::autoAnswer:
        return on ? morvaneIcon("phone_in_talk") : morvaneIcon("phone_callback");
    case LineAction::autoHangup:
        return on ? morvaneIcon("call_end") : morvaneIcon("phone_missed");
    case LineAction::silentAnswer:
        return on ? morvaneIcon("hearing_disabled") : morvaneIcon("hearing");
    case LineAction::setDefault:
        return morvaneIcon("star");
    case LineAction::edit:
        return morvaneIcon("edit");
    case LineAction::select:
        return morvaneIcon("check_box");
    }
    return {};
}

// Builds one control for a line. `on` has to be settled first, because both the icon and the
// tooltip are chosen from it.
LineActionControl control(const LineStatus &line, LineMode mode, LineAction action)
{
    // The values are positional and follow the member order of LineActionControl. A control starts
    // off and enabled, and the steps below change that where the action calls for it.
    LineActionControl c{action, {}, label(action), {}, false, true};
    const std::optional<LineMode> actionMode = modeOf(action);
    if (action == LineAction::setDefault)
        c.on = line.isDefault;
    else if (actionMode)
        c.on = mode == *actionMode;
    c.icon = actionIcon(action, c.on);
    if (action == LineAction::setDefault)
        c.tooltip = line.isDefault ? QStringLiteral("Es la línea por defecto")
                                   : QStringLiteral("Usar por defecto");
    else if (actionMode)
        c.tooltip =
            c.label + QStringLiteral(": ") + (c.on ? QStringLiteral("Sí") : QStringLiteral("No"));
    else
        c.tooltip = c.label;
    // Calling needs a registered line. The default line's own star is disabled, since pressing it
    // would change nothing. The other actions, modes included, stay enabled on an unregistered
    // line.
    if (action == LineAction::call)
        c.enabled = line.isRegistered();
    else if (action == LineAction::setDefault)
        c.enabled = line.isRegistered() && !line.isDefault;
    return c;
}

QString title(const LineStatus &line)
{
    return morvane::displayText(line.account.account().title());
}

} // namespace

// Live calls win over the registration, and ringing wins over a call in progress: a line in a call
// that gets a second, incoming one reads "Sonando". A failed registration without a message reads
// "Error: desconocido".
QString lineStatusText(const LineStatus &line)
{
    if (line.isRinging())
        return QStringLiteral("Sonando");
    if (line.inCall())
        return QStringLiteral("En llamada");
    switch (line.registration.status()) {
    case RegistrationStatus::unregistered:
        return QStringLiteral("Sin registrar");
    case RegistrationStatus::registering:
        return QStringLiteral("Registrando…");
    case RegistrationStatus::registered:
        return QStringLiteral("Registrada");
    case RegistrationStatus::failed:
        return QStringLiteral("Error: ") +
               line.registration.message().value_or(QStringLiteral("desconocido"));
    }
    return {};
}

// Gives a text such as "Última: ↙ 101 (Recepción) · 3/4 09:05 · Perdida". `now` serves just to
// decide whether the date is shown.
QString lastCallText(const std::optional<CallLogEntry> &entry, const QDateTime &now)
{
    if (!entry)
        return QStringLiteral("Sin llamadas");
    const CallLogEntry::Fields &f = entry->fields();
    QString who = f.remoteUser;
    if (f.remoteDisplayName && !f.remoteDisplayName->isEmpty())
        who += QStringLiteral(" (") + *f.remoteDisplayName + QLatin1Char(')');
    const QDateTime started = localTime(f.startedAt);
    const QString time = started.toString(QStringLiteral("HH:mm"));
    // Calendar days are compared, not elapsed hours: a call from 23:50 looked at ten past midnight
    // already shows its day and month. The year is left out even for older calls.
    const QString when = started.date() == now.date()
                             ? time
                             : QString::number(started.date().day()) + QLatin1Char('/') +
                                   QString::number(started.date().month()) + QLatin1Char(' ') +
                                   time;
    QString outcome;
    switch (f.outcome) {
    case CallOutcome::answered:
        outcome = QStringLiteral("Atendida");
        break;
    case CallOutcome::missed:
        outcome = QStringLiteral("Perdida");
        break;
    case CallOutcome::rejected:
        outcome = QStringLiteral("Rechazada");
        break;
    case CallOutcome::failed:
        // The stored reason takes the place of the general word when there is one; an empty reason
        // counts as none.
        outcome = f.endReason && !f.endReason->isEmpty() ? *f.endReason : QStringLiteral("Falló");
        break;
    }
    const QString arrow =
        f.direction == CallDirection::incoming ? QStringLiteral("↙") : QStringLiteral("↗");
    return QStringLiteral("Última: ") + arrow + QLatin1Char(' ') + who + QStringLiteral(" · ") +
           when + QStringLiteral(" · ") + outcome;
}

// With 5 lines and no errors this gives "Registradas: 5"; with 2 errors, "Registradas: 3 de 5".
QString bulkSummary(const QString &label, int count, int errors)
{
    if (errors == 0)
        return label + QStringLiteral(": ") + QString::number(count);
    return label + QStringLiteral(": ") + QString::number(count - errors) + QStringLiteral(" de ") +
           QString::number(count);
}

QString LineActionControl::actionName() const
{
    return memberName(action);
}

// Mode actions can be switched off again by a second press, so they are checkable. The default
// mark can be `on` too but has no such off, so it is not.
bool LineActionControl::checkable() const
{
    return modeOf(action).has_value();
}

// Lets lists of controls be kept in the hashed set that _shared searches. Equal controls must hash
// alike, so a field may be mixed in here only if equality compares it too.
size_t qHash(const LineActionControl &control, size_t seed)
{
    return qHashMulti(seed, int(control.action), control.icon, control.label, control.tooltip,
                      control.on, control.enabled);
}

// Splits the actions into buttons and menu entries. Both lists follow the order of allLineActions,
// whatever the order of `visible`. With call and edit visible on a narrow row that is not ringing,
// call stays a button and edit moves to the menu beside the hidden actions.
LineRowControls lineRowControls(const LineStatus &line, LineMode mode,
                                const QList<LineAction> &visible, bool narrow)
{
    LineRowControls controls;
    for (LineAction action : allLineActions) {
        // The call action is dropped while ringing only if it is among the visible ones; when the
        // user has hidden its button, it stays in the menu.
        const bool button = visible.contains(action) && (!narrow || action == LineAction::call) &&
                            !(action == LineAction::call && line.isRinging());
        // While the line rings the call action is neither a button nor in the menu.
        if (button)
            controls.buttons.append(control(line, mode, action));
        else if (!(action == LineAction::call && line.isRinging() && visible.contains(action)))
            controls.menu.append(control(line, mode, action));
    }
    return controls;
}

LinesScreenModel::LinesScreenModel(Sources sources, QObject *parent) : ViewObject(parent)
{
    take(std::move(sources));
}

void LinesScreenModel::wire()
{
    Sources &s = in();
    // Stored in the sources themselves, since _row reads the clock from there for each row it
    // builds.
    if (!s.now)
        s.now = [] { return QDateTime::currentDateTime(); };
    auto refresh = [this] { _refresh(); };
    // The rows follow the visible lines. A change of them that follows one of the statuses is
    // signalled once, with the statuses' own (the counts change with them).
    follow(s.visible, &VisibleLinesNotifier::stateChanged, [this] {
        const VisibleLinesNotifier &visible = *in().visible;
        const bool quiet = visible.followsStatuses();
        // When the change touches all lines, positions may have moved and everything is rebuilt;
        // otherwise just the named rows are compared.
        if (visible.touched().isAll()) {
            _refresh(!quiet);
            // A note for the statuses handler below, which then emits the list's signal as well.
            // It is assigned in both cases, so a rebuild that has signalled for itself clears an
            // older note.
            _listChangedQuietly = quiet;
        } else {
            _refreshRows(visible.touched(), !quiet);
        }
    });
    // Statuses replaced one by one change only their rows and the counts, unless the visible
    // list changed with them.
    follow(s.statuses, &LineStatusesNotifier::stateChanged, [this] {
        // Read and cleared in one step, so a note counts for a single change of the statuses.
        const bool listChanged = std::exchange(_listChangedQuietly, false);
        if (in().statuses->touched().isAll() || listChanged)
            _signalChanged();
        else
            Q_EMIT countsChanged();
    });
    // These holders share a base class that carries the signal, so one loop connects them all.
    for (ValueHolderBase *holder : std::initializer_list<ValueHolderBase *>{
             s.filter, s.query, s.tag, s.sort, s.centralFilter})
        follow(holder, &ValueHolderBase::stateChanged, refresh);
    follow(s.details, &ShowDetailsNotifier::stateChanged, refresh);
    follow(s.centrals, &CentralsNotifier::stateChanged, refresh);
    follow(s.modes, &LineModesNotifier::stateChanged, refresh);
    follow(s.autoAnswer, &AutoAnswerNotifier::stateChanged, refresh);
    follow(s.greetings, &GreetingsNotifier::stateChanged, refresh);
    follow(s.actions, &VisibleLineActionsNotifier::stateChanged, refresh);
    // The audio profiles only name themselves in a tooltip: a screen may go without them.
    if (s.audio)
        follow(s.audio, &AudioSettingsNotifier::stateChanged, refresh);
    // No refresh is connected here for these three; the actions use them.
    watch(s.accounts);
    watch(s.controller);
    watch(s.selected);
    _refresh();
}

LineMode LinesScreenModel::_modeOf(const QString &lineId) const
{
    return lineMode(LineModeSources{*in().modes, *in().autoAnswer, *in().greetings}, lineId);
}

// Searches all lines and not just the shown ones, so an action still finds a line that a filter
// has hidden meanwhile. The result is a copy, which a coroutine can keep while the holder's list
// changes.
std::optional<LineStatus> LinesScreenModel::_status(const QString &lineId) const
{
    if (!wired())
        return std::nullopt;
    for (const LineStatus &line : in().statuses->state()) {
        if (line.account.id() == lineId)
            return line;
    }
    return std::nullopt;
}

// Returns a stored list equal to the given one where there is one. Qt's lists share their data on
// copy, so rows with the same controls hold one block of memory. Clearing the set takes nothing
// from rows that already hold a list; later rows merely stop sharing with them.
QList<LineActionControl> LinesScreenModel::_shared(const QList<LineActionControl> &controls) const
{
    if (const auto found = _sharedControls.constFind(controls); found != _sharedControls.cend())
        return *found;
    // The kinds of rows are few (a line's state, mode and audio profile); lists no row shows any
    // more go once there are many.
    if (_sharedControls.size() >= 256)
        _sharedControls.clear();
    _sharedControls.insert(controls);
    return controls;
}

// Turns a line into a value of ready-made texts, icons and controls. Because the row holds what is
// shown, _refreshRows can compare two of them to tell whether the view needs an update.
LineRow LinesScreenModel::_row(const LineStatus &line) const
{
    LineRow row;
    row.lineId = line.account.id();
    row.title = title(line);
    row.statusText = lineStatusText(line);
    // The same precedence as in lineStatusText, so icon and text agree.
    row.statusIcon = line.isRinging() ? morvaneIcon("ring_volume")
                     : line.inCall()  ? morvaneIcon("phone_in_talk")
                                      : morvaneIcon("phone_enabled");
    // The flag tells a view that there is no colour, which the colour member alone would not.
    if (const std::optional<QColor> color = registrationColor(line.registration.status())) {
        row.statusColor = *color;
        row.hasStatusColor = true;
    }
    row.ringing = line.isRinging();
    if (const std::optional<SipCall> ringing = line.ringingCall())
        row.ringingCallId = ringing->id();
    row.isDefault = line.isDefault;
    // True also while registering and after a failure: just a line that is not registered and not
    // trying counts as inactive.
    row.active = line.registration.status() != RegistrationStatus::unregistered;

    const SipAccount &account = line.account.account();
    // A line without a central, or whose central is not found, shows its domain instead. The
    // details then read like "101 · Central Norte · ventas, piso 2", the last part present only
    // with tags.
    const std::optional<Central> central = in().centrals->byId(line.account.centralId());
    // What a backup or the operator wrote shows as plain, isolated text; the line keeps it.
    row.details = morvane::displayText(account.username()) + QStringLiteral(" · ") +
                  morvane::displayText(central ? central->title() : account.domain());
    if (!account.tags().isEmpty()) {
        QStringList tags;
        for (const QString &tag : account.tags())
            tags.append(morvane::displayText(tag));
        row.details += QStringLiteral(" · ") + tags.join(QStringLiteral(", "));
    }
    row.lastCall = lastCallText(line.lastCall, in().now());

    const LineMode mode = _modeOf(row.lineId);
    const QList<LineAction> visible = in().actions->state();
    // Both widths are worked out now, so a view that changes width needs no new row.
    LineRowControls wide = lineRowControls(line, mode, visible, false);
    LineRowControls narrow = lineRowControls(line, mode, visible, true);
    if (in().audio) {
        const Resolved<AudioProfile> profile =
            in().audio->state().forLine(row.lineId, line.account.centralId());
        QString tooltip =
            QStringLiteral("Perfil de audio: ") + morvane::displayText(profile.value.name);
        // Marks a profile that was set at a level other than the line itself.
        if (profile.level != CascadeLevel::line)
            tooltip += QStringLiteral(" (heredado)");
        // The action may sit among the buttons or in the menu, and differently for each width, so
        // all four lists are searched. This has to come before _shared, which finds lists by their
        // content.
        for (LineRowControls *controls : {&wide, &narrow}) {
            for (QList<LineActionControl> *list : {&controls->buttons, &controls->menu}) {
                for (LineActionControl &c : *list) {
                    if (c.action == LineAction::audioProfile)
                        c.tooltip = tooltip;
                }
            }
        }
    }
    row.buttons = _shared(wide.buttons);
    row.menu = _shared(wide.menu);
    row.narrowButtons = _shared(narrow.buttons);
    row.narrowMenu = _shared(narrow.menu);
    // The mode's own icon is for rows where no button already shows the mode. With do-not-disturb
    // on and its button visible, the wide row gets no icon, while the narrow one, which keeps just
    // the call button, does. A mode without an action leaves label and icons empty.
    if (const std::optional<LineAction> modeAction = actionOf(mode)) {
        row.modeLabel = label(mode);
        const auto isButton = [&](const LineRowControls &controls) {
            for (const LineActionControl &c : controls.buttons) {
                if (c.action == *modeAction)
                    return true;
            }
            return false;
        };
        if (!isButton(wide))
            row.modeIcon = actionIcon(*modeAction, true);
        if (!isButton(narrow))
            row.narrowModeIcon = actionIcon(*modeAction, true);
    }
    row.selected = _selection.contains(row.lineId);
    return row;
}

// Rebuilds every row from the visible lines, or empties the list while unwired. With `signal`
// false the rows are replaced all the same, but telling the views about the change is left to the
// caller.
void LinesScreenModel::_refresh(bool signal)
{
    QList<LineRow> next;
    _rowIndex.clear();
    if (wired()) {
        for (const LineStatus &line : in().visible->state()) {
            // Taken before the append, so it is the position the row is about to get.
            _rowIndex.insert(line.account.id(), next.size());
            next.append(_row(line));
        }
    }
    _rowValues = next;
    _rows.applyValues(next, [](const LineRow &row) { return row.lineId; });
    if (signal)
        _signalChanged();
}

// Replaces just the rows of the given lines, relying on the index and the plain copy left by the
// last rebuild.
void LinesScreenModel::_refreshRows(const TouchedKeys &lines, bool signal)
{
    QList<LineRow> replaced;
    for (const QString &id : lines.keys()) {
        // -1 stands for a line without a row. A line that has appeared, left or moved fails the
        // check below: with rows A, B, C and a visible list now A, C, the index of C is 2 but the
        // list ends at 1. The full rebuild then also covers the rows handled before it.
        const qsizetype at = _rowIndex.value(id, -1);
        const auto &visible = in().visible->state();
        // The visible lines and the rows are in one order.
        if (at < 0 || at >= visible.size() || visible.at(at).account.id() != id) {
            _refresh(signal);
            return;
        }
        LineRow row = _row(visible.at(at));
        // Equal rows are skipped, and if none differ the method ends without replacing or
        // signalling anything.
        if (row == _rowValues.at(at))
            continue;
        // The copy has to be updated before the row is moved into the list below.
        _rowValues[at] = row;
        replaced.append(std::move(row));
    }
    if (replaced.isEmpty())
        return;
    _rows.replaceValues(replaced, [](const LineRow &row) { return row.lineId; });
    if (signal)
        _signalChanged();
}

void LinesScreenModel::_signalChanged()
{
    Q_EMIT changed();
    Q_EMIT countsChanged();
}

QString LinesScreenModel::query() const
{
    return wired() ? in().query->state() : QString();
}

void LinesScreenModel::setQuery(const QString &text)
{
    if (wired())
        in().query->set(text);
}

QVariantList LinesScreenModel::statusChips() const
{
    // Unwired, the counts are those of an empty list, so the chips are still there and read "Todas
    // (0)" and so on.
    const QMap<LineFilter, int> counts =
        wired() ? in().statuses->counts() : countLines(QList<LineStatus>());
    const LineFilter current = wired() ? in().filter->state() : LineFilter::all;
    QVariantList chips;
    for (LineFilter filter : allFilters) {
        // The index is the filter's enum value and not its place among the chips; setStatusFilter
        // casts it back.
        chips.append(QVariantMap{
            {QStringLiteral("index"), int(filter)},
            {QStringLiteral("label"), filterLabel(filter) + QStringLiteral(" (") +
                                          QString::number(counts.value(filter)) + QLatin1Char(')')},
            {QStringLiteral("selected"), filter == current}});
    }
    return chips;
}

int LinesScreenModel::statusChipCount()
{
    return int(std::size(allFilters));
}

// Collected from all lines and not from the shown ones, so filtering by one tag leaves the other
// chips in place.
QStringList LinesScreenModel::allTags() const
{
    return wired() ? lineTags(in().statuses->state()) : QStringList();
}

QVariantList LinesScreenModel::tagChips() const
{
    const std::optional<QString> current = wired() ? in().tag->state() : std::nullopt;
    QVariantList chips;
    for (const QString &tag : allTags())
        chips.append(QVariantMap{{QStringLiteral("tag"), tag},
                                 {QStringLiteral("selected"), current == tag}});
    return chips;
}

// Counts status, query, tag and central; the sort is no filter. The ringing filter with a tag and
// a query of two spaces gives 2, as filterLines trims the query as well.
int LinesScreenModel::activeFilterCount() const
{
    if (!wired())
        return 0;
    int count = 0;
    if (in().filter->state() != LineFilter::all)
        ++count;
    if (!query().trimmed().isEmpty())
        ++count;
    if (in().tag->state())
        ++count;
    if (in().centralFilter->state())
        ++count;
    return count;
}

int LinesScreenModel::sortIndex() const
{
    return wired() ? int(in().sort->state()) : 0;
}

// The range is checked before the cast, so an index from QML cannot make a value outside the enum.
// The bound names the last enumerator and must move if another is declared after it.
void LinesScreenModel::setSortIndex(int index)
{
    if (wired() && index >= 0 && index <= int(LineSort::status))
        in().sort->set(LineSort(index));
}

bool LinesScreenModel::showDetails() const
{
    return wired() && in().details->state();
}

bool LinesScreenModel::hasLines() const
{
    return wired() && !in().statuses->state().isEmpty();
}

// Tells a list without lines apart from one whose filters leave nothing; with rows to show the
// text is empty.
QString LinesScreenModel::emptyText() const
{
    if (!hasLines())
        return QStringLiteral(
            "Todavía no hay líneas. Agregá una, o importá un JSON de cuentas desde Ajustes.");
    return _rowValues.isEmpty() ? QStringLiteral("Ninguna línea coincide con la búsqueda")
                                : QString();
}

QString LinesScreenModel::centralFilter() const
{
    return wired() ? in().centralFilter->state().value_or(QString()) : QString();
}

// Sorted because a hash set has no dependable order; bulk actions start in this order. Lines
// hidden by a filter after being selected are still included.
QStringList LinesScreenModel::selection() const
{
    QStringList ids(_selection.begin(), _selection.end());
    ids.sort();
    return ids;
}

// The action's member name is the key that setActionVisible takes back from the view.
QVariantList LinesScreenModel::actionSettings() const
{
    QVariantList settings;
    for (LineAction action : allLineActions) {
        settings.append(
            QVariantMap{{QStringLiteral("action"), memberName(action)},
                        {QStringLiteral("label"), label(action)},
                        {QStringLiteral("visible"), wired() && in().actions->isVisible(action)}});
    }
    return settings;
}

void LinesScreenModel::setActionVisible(const QString &name, bool visible)
{
    const std::optional<LineAction> action = lineActionNamed(name);
    // An unknown name is ignored, and the save runs on without the caller waiting for it.
    if (wired() && action)
        detach(in().actions->setVisible(*action, visible),
               QStringLiteral("Guardar las acciones de las filas"));
}

void LinesScreenModel::setStatusFilter(int index)
{
    if (wired() && index >= 0 && index <= int(LineFilter::unregistered))
        in().filter->set(LineFilter(index));
}

void LinesScreenModel::toggleTag(const QString &tag)
{
    if (!wired())
        return;
    LineTagHolder &holder = *in().tag;
    // One tag at a time: the current tag given again clears the filter, another one replaces it.
    holder.set(holder.state() == tag ? std::nullopt : std::optional<QString>(tag));
}

void LinesScreenModel::toggleDetails()
{
    if (wired())
        in().details->toggle();
}

void LinesScreenModel::toggleSelection(const QString &lineId)
{
    // remove answers whether the id was there, so a selected line is dropped and any other is
    // added.
    if (!_selection.remove(lineId))
        _selection.insert(lineId);
    _refresh();
}

void LinesScreenModel::clearSelection()
{
    if (_selection.isEmpty())
        return;
    _selection.clear();
    _refresh();
}

void LinesScreenModel::selectAllVisible()
{
    // Adds the shown rows to the selection; lines selected earlier and now filtered out stay in
    // it.
    for (const LineRow &row : _rowValues)
        _selection.insert(row.lineId);
    _refresh();
}

// Runs one action on each selected line and sums up the outcome. After the first wait it uses its
// own locals and no member of the model.
QCoro::Task<ActionResult>
LinesScreenModel::_bulk(QString label, std::function<QCoro::Task<Result<void>>(QString)> run)
{
    // Copied before clearSelection empties the set it comes from.
    const QStringList ids = selection();
    clearSelection();
    // Tasks start when made: every line's action is under way before the first is awaited.
    std::vector<QCoro::Task<Result<void>>> running;
    for (const QString &id : ids)
        running.push_back(run(id));
    int errors = 0;
    // An error does not end the loop: each task is awaited, so the summary covers the whole
    // selection.
    for (auto &task : running) {
        const Result<void> result = co_await task;
        if (result.isError())
            ++errors;
    }
    const QString summary = bulkSummary(label, int(ids.size()), errors);
    // A single error makes the whole result a refusal, with the count of successes in its text.
    co_return errors > 0 ? ActionResult::refused(summary) : ActionResult::done(summary);
}

QCoro::Task<ActionResult> LinesScreenModel::registerSelected()
{
    // A notifier that is missing or goes away turns into an error for each line not yet begun:
    // three lines without one give "Registradas: 0 de 3".
    QPointer<AccountsNotifier> accounts = wired() ? in().accounts : nullptr;
    auto running = _bulk(QStringLiteral("Registradas"), [accounts](QString id) {
        // The coroutine is an inner lambda without captures because a coroutine's frame keeps
        // copies of its parameters but not of its lambda's captures, which would be lost with the
        // closure.
        return [](QPointer<AccountsNotifier> accounts, QString id) -> QCoro::Task<Result<void>> {
            if (!accounts)
                co_return Result<void>::err(UnknownFailure(QStringLiteral("No existe la cuenta")));
            auto connecting = accounts->connect(id);
            co_return co_await connecting;
        }(accounts, std::move(id));
    });
    co_return co_await running;
}

QCoro::Task<ActionResult> LinesScreenModel::unregisterSelected()
{
    QPointer<AccountsNotifier> accounts = wired() ? in().accounts : nullptr;
    auto running = _bulk(QStringLiteral("Desregistradas"), [accounts](QString id) {
        return [](QPointer<AccountsNotifier> accounts, QString id) -> QCoro::Task<Result<void>> {
            if (!accounts)
                co_return Result<void>::err(UnknownFailure(QStringLiteral("No existe la cuenta")));
            auto disconnecting = accounts->disconnect(id);
            co_return co_await disconnecting;
        }(accounts, std::move(id));
    });
    co_return co_await running;
}

QCoro::Task<ActionResult> LinesScreenModel::tagSelected(QString tag)
{
    QPointer<AccountsNotifier> accounts = wired() ? in().accounts : nullptr;
    // The tag is captured for the outer lambda, which runs once per line, and handed to each
    // coroutine as a parameter of its own.
    auto running = _bulk(QStringLiteral("Etiquetadas"), [accounts, tag](QString id) {
        return [](QPointer<AccountsNotifier> accounts, QString id,
                  QString tag) -> QCoro::Task<Result<void>> {
            if (!accounts)
                co_return Result<void>::err(UnknownFailure(QStringLiteral("No existe la cuenta")));
            auto tagging = accounts->addTag(id, tag);
            co_return co_await tagging;
        }(accounts, std::move(id), tag);
    });
    co_return co_await running;
}

namespace {

// Wraps the result in the QVariant that the QML task delivers. The task is taken by value, so it
// lives in this frame until it has finished.
QCoro::Task<QVariant> asVariant(QCoro::Task<ActionResult> task)
{
    const ActionResult result = co_await task;
    co_return QVariant::fromValue(result);
}

} // namespace

QCoro::QmlTask LinesScreenModel::registerSelectedFromView()
{
    return asVariant(registerSelected());
}

QCoro::QmlTask LinesScreenModel::unregisterSelectedFromView()
{
    return asVariant(unregisterSelected());
}

QCoro::QmlTask LinesScreenModel::tagSelectedFromView(const QString &tag)
{
    // Spaces around the typed tag are cut here; tagSelected uses its argument as given.
    return asVariant(tagSelected(tag.trimmed()));
}

// Answers the call that was ringing when the line was looked up.
QCoro::QmlTask LinesScreenModel::answer(const QString &lineId)
{
    const std::optional<LineStatus> line = _status(lineId);
    return [](QPointer<SipController> controller,
              std::optional<LineStatus> line) -> QCoro::Task<QVariant> {
        // Nothing to answer counts as done and not as a refusal, so a call that ended just before
        // the press shows no error.
        if (!controller || !line || !line->ringingCall())
            co_return QVariant::fromValue(ActionResult::done());
        auto answering = controller->answer(line->ringingCall()->id());
        const Result<void> result = co_await answering;
        if (result.isSuccess())
            co_return QVariant::fromValue(ActionResult::done());
        co_return QVariant::fromValue(ActionResult::refused(title(*line) + QStringLiteral(": ") +
                                                            result.failure().message()));
    }(wired() ? in().controller : nullptr, line);
}

QColor LinesScreenModel::answerBackground()
{
    return CallColors::answerButtonStyle().background;
}

QColor LinesScreenModel::answerForeground()
{
    return CallColors::answerButtonStyle().foreground;
}

// Connects or disconnects one line. A line that is not found counts as done, and a failure is
// reported behind the line's title.
QCoro::QmlTask LinesScreenModel::setActive(const QString &lineId, bool active)
{
    const std::optional<LineStatus> line = _status(lineId);
    return [](QPointer<AccountsNotifier> accounts, std::optional<LineStatus> line,
              bool active) -> QCoro::Task<QVariant> {
        if (!accounts || !line)
            co_return QVariant::fromValue(ActionResult::done());
        const QString id = line->account.id();
        Result<void> result = Result<void>::ok();
        if (active) {
            auto connecting = accounts->connect(id);
            result = co_await connecting;
        } else {
            auto disconnecting = accounts->disconnect(id);
            result = co_await disconnecting;
        }
        if (result.isSuccess())
            co_return QVariant::fromValue(ActionResult::done());
        co_return QVariant::fromValue(ActionResult::refused(title(*line) + QStringLiteral(": ") +
                                                            result.failure().message()));
    }(wired() ? in().accounts : nullptr, line, active);
}

// Carries out a row action by name. Calling, setting the default and selecting finish here;
// editing and the audio profile return the screen the view should open; the rest switch a mode.
// The strings are taken by value because the coroutine may outlive the caller's.
QCoro::Task<LinesScreenModel::Performed> LinesScreenModel::perform(QString lineId, QString name)
{
    const std::optional<LineAction> action = lineActionNamed(name);
    const std::optional<LineStatus> line = _status(lineId);
    if (!action || !line)
        co_return Performed{};
    switch (*action) {
    case LineAction::call:
        in().callFrom(lineId);
        co_return Performed{};
    case LineAction::setDefault:
        in().selected->select(lineId);
        co_return Performed{};
    case LineAction::edit:
        co_return Performed{Next::OpenEditor, {}};
    case LineAction::select:
        toggleSelection(lineId);
        co_return Performed{};
    case LineAction::audioProfile:
        co_return Performed{Next::OpenAudioProfile, {}};
    default:
        break;
    }
    // Relies on each action without a case above standing for a mode. A new action that has none
    // needs its own case, or this dereferences an empty optional.
    const LineMode actionMode = *modeOf(*action);
    // Pressing the action of the current mode goes back to normal; pressing another replaces the
    // mode: do-not-disturb with auto answer pressed becomes auto answer.
    const LineMode next = _modeOf(lineId) == actionMode ? LineMode::normal : actionMode;
    QPointer<LinesScreenModel> self(this);
    auto setting =
        setLineMode(LineModeSources{*in().modes, *in().autoAnswer, *in().greetings}, lineId, next);
    const bool changed = co_await setting;
    // If the model went away during the wait, there is no view left to tell.
    if (!self)
        co_return Performed{};
    // False means that the answering machine has no greeting yet, so the view is sent to where one
    // can be set.
    if (!changed)
        co_return Performed{Next::OpenAutoAnswer,
                            QStringLiteral("Primero grabá o elegí el mensaje del contestador")};
    co_return Performed{
        Next::Toast, title(*line) + QStringLiteral(": ") +
                         (next == LineMode::normal ? QStringLiteral("suena normal") : label(next))};
}

QCoro::QmlTask LinesScreenModel::performFromView(const QString &lineId, const QString &action)
{
    return [](QPointer<LinesScreenModel> self, QString lineId,
              QString action) -> QCoro::Task<QVariant> {
        if (!self)
            co_return QVariant::fromValue(ActionResult::done({}, int(Next::None)));
        auto performing = self->perform(lineId, action);
        const Performed done = co_await performing;
        // The next step travels as a number beside the toast. A refused mode arrives as done as
        // well and is told apart by that number.
        co_return QVariant::fromValue(ActionResult::done(done.toast, int(done.next)));
    }(this, lineId, action);
}

// Read from the rows, so it depends on the line being among the shown ones.
QString LinesScreenModel::_rowTitle(const QString &lineId) const
{
    return _rows.get(lineId).value<LineRow>().title;
}

QVariant LinesScreenModel::editorProperties(const QString &lineId) const
{
    const std::optional<SipAccountModel> line =
        wired() ? in().accounts->byId(lineId) : std::nullopt;
    // An unknown line gives an invalid QVariant, by which the view can tell that there is nothing
    // to edit.
    if (!line)
        return {};
    return QVariantMap{{QStringLiteral("isNew"), false},
                       {QStringLiteral("account"), QVariant::fromValue(line->account())}};
}

QVariantMap LinesScreenModel::autoAnswerProperties(const QString &lineId) const
{
    return {{QStringLiteral("lineId"), lineId}, {QStringLiteral("lineTitle"), _rowTitle(lineId)}};
}

QVariant LinesScreenModel::audioProfileChoice(const QString &lineId) const
{
    const std::optional<SipAccountModel> line =
        wired() ? in().accounts->byId(lineId) : std::nullopt;
    // Unlike editorProperties this answers with a map for an unknown line too; its central id is
    // then empty, as it is for a line without a central.
    return QVariantMap{
        {QStringLiteral("lineId"), lineId},
        {QStringLiteral("lineTitle"), _rowTitle(lineId)},
        {QStringLiteral("centralId"), line ? line->centralId().value_or(QString()) : QString()}};
}

} // namespace vintor
