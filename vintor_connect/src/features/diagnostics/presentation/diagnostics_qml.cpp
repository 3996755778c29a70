/*
 * Connects the diagnostics to QML: the session log as list rows, the report and password actions
 * as awaitable tasks, and the health checks as a full list or a one-line summary. The two health
 * models share one notifier and tell it when they start and stop watching, so those calls have to
 * stay paired. They read its state again on each change instead of keeping a copy of the checks.
 * Log rows are likewise built only while a view has asked for them. Sources may arrive after the
 * models are made, which is why their methods test for them first.
 */
#include "features/diagnostics/presentation/diagnostics_qml.h"

#include "core/detach.h"
#include "core/display_text.h"
#include "fonts/morvane_fonts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHash>

#include "vintor_namespace.h"

namespace vintor {

namespace {

// Lower case keys for the rows' level field, apart from the user's badge text and from the upper
// case names that healthLevelName gives.
QString levelName(HealthLevel level)
{
    switch (level) {
    case HealthLevel::ok:
        return QStringLiteral("ok");
    case HealthLevel::warning:
        return QStringLiteral("warning");
    case HealthLevel::error:
        return QStringLiteral("error");
    }
    return {};
}

QString badgeOf(HealthLevel level)
{
    switch (level) {
    case HealthLevel::ok:
        return QStringLiteral("Bien");
    case HealthLevel::warning:
        return QStringLiteral("Revisar");
    case HealthLevel::error:
        return QStringLiteral("No anda");
    }
    return {};
}

QString badgeIconOf(HealthLevel level)
{
    switch (level) {
    case HealthLevel::ok:
        return morvaneIcon("check_circle");
    case HealthLevel::warning:
        return morvaneIcon("warning");
    case HealthLevel::error:
        return morvaneIcon("error");
    }
    return {};
}

// Spells each action as its enumerator is spelled. The text travels in the row next to the
// button's label, so whatever reads the row must compare against these exact strings.
QString actionName(HealthAction action)
{
    switch (action) {
    case HealthAction::notificationSettings:
        return QStringLiteral("notificationSettings");
    case HealthAction::osNotificationSettings:
        return QStringLiteral("osNotificationSettings");
    case HealthAction::useKeychain:
        return QStringLiteral("useKeychain");
    case HealthAction::accounts:
        return QStringLiteral("accounts");
    case HealthAction::audio:
        return QStringLiteral("audio");
    case HealthAction::gatherInKeychain:
        return QStringLiteral("gatherInKeychain");
    case HealthAction::gatherInPlainFile:
        return QStringLiteral("gatherInPlainFile");
    }
    return {};
}

ActionResult failed(QString message)
{
    ActionResult result;
    result.ok = false;
    result.message = std::move(message);
    return result;
}

// Rethrows the stored exception because that is the way to get at its type and message. The
// pointer must not be null, which would be undefined behaviour; exportReport tests it before
// calling.
QString reasonOf(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("error desconocido");
    }
}

} // namespace

// The log is optional, and without it the entry count is taken as zero. The refresh at the end
// picks up entries logged before this object was connected.
DiagnosticsQml::DiagnosticsQml(Sources sources, QObject *parent)
    : QObject(parent), _sources(std::move(sources))
{
    if (_sources.log)
        connect(_sources.log, &DiagnosticLog::changed, this, &DiagnosticsQml::_refreshLog);
    _refreshLog();
}

DiagnosticsQml *DiagnosticsQml::create(QQmlEngine *, QJSEngine *js)
{
    return QmlInstance<DiagnosticsQml>::forEngine(js);
}

// Counts the watching views rather than keeping a flag, so one view closing does not stop the rows
// of another. The floor at zero keeps an unmatched stop from cancelling a later start: without it,
// a stop from 0 gives -1 and the next start only 0. Starting refreshes at once, since changes made
// while nobody watched did not reach the rows.
void DiagnosticsQml::watchLog(bool watching)
{
    _logWatchers = std::max(0, _logWatchers + (watching ? 1 : -1));
    if (watching)
        _refreshLog();
}

void DiagnosticsQml::_refreshLog()
{
    // The rows are made only while a view shows them: the log changes with every SIP event.
    if (_logWatchers > 0) {
        const QList<DiagnosticEntry> entries =
            _sources.log ? _sources.log->entries() : QList<DiagnosticEntry>{};
        // Keyed by time and text, with the repeats of one such line counted, oldest first, so
        // that a row keeps its key while newer ones arrive.
        QHash<QString, int> seen;
        // Each row is put in front of the earlier ones, so the newest ends up first. Two entries
        // with the same millisecond and text get keys ending in #0 and #1, which keeps them apart
        // in the list model.
        QList<SnapshotListModel::Row> rows;
        rows.reserve(entries.size());
        for (const DiagnosticEntry &entry : entries) {
            const QString text = entry.toString();
            const QString base = QString::number(entry.time().toMSecsSinceEpoch()) + text;
            const int repeat = seen[base]++;
            rows.prepend({base + QLatin1Char('#') + QString::number(repeat),
                          QVariant::fromValue(DiagnosticLogRow{morvane::displayLines(text)})});
        }
        _logRows.apply(std::move(rows));
    }
    // Runs with or without watchers, so the count stays current even while no rows are built. The
    // signal is sent when the number of entries differs, not on every refresh.
    const int count = _sources.log ? int(_sources.log->size()) : 0;
    if (_entryCount != count) {
        _entryCount = count;
        Q_EMIT logChanged();
    }
}

// The lambda captures nothing and takes the reporter as a parameter. A coroutine keeps its
// parameters in its own frame but not the lambda's captures, so the reporter outlives both the
// lambda and this object while the report is being built.
QCoro::QmlTask DiagnosticsQml::copyReport()
{
    return [](std::shared_ptr<DiagnosticReporter> reporter) -> QCoro::Task<QVariant> {
        if (!reporter)
            co_return QVariant::fromValue(failed(QStringLiteral("No hay informe")));
        auto building = reporter->report();
        const QString text = co_await building;
        if (QClipboard *clipboard = QGuiApplication::clipboard())
            clipboard->setText(text);
        co_return QVariant::fromValue(ActionResult{});
    }(_sources.reporter);
}

// Has three outcomes: an exception becomes a failed result with its reason, while a saved file and
// a cancelled dialog are both returned as results without a failure. Their value, "saved" or
// "cancelled", lets the caller tell them apart.
QCoro::QmlTask DiagnosticsQml::exportReport()
{
    return [](std::shared_ptr<DiagnosticReporter> reporter) -> QCoro::Task<QVariant> {
        const QString prefix = QStringLiteral("No se pudo exportar: ");
        if (!reporter)
            co_return QVariant::fromValue(failed(prefix + QStringLiteral("no hay informe")));
        std::exception_ptr error;
        DiagnosticReporter::Saved saved = DiagnosticReporter::Saved::cancelled;
        try {
            auto exporting = reporter->exportReport();
            saved = co_await exporting;
        } catch (...) {
            error = std::current_exception();
        }
        if (error)
            co_return QVariant::fromValue(failed(prefix + reasonOf(error)));
        ActionResult result;
        result.value = saved == DiagnosticReporter::Saved::saved ? QStringLiteral("saved")
                                                                 : QStringLiteral("cancelled");
        co_return QVariant::fromValue(result);
    }(_sources.reporter);
}

// The function is passed by value so that it stays alive in the coroutine's frame for as long as
// the task it started. A move that fails reports it through the Result, whose message follows the
// prefix.
QCoro::QmlTask DiagnosticsQml::useKeychain()
{
    return [](std::function<QCoro::Task<Result<void>>()> move) -> QCoro::Task<QVariant> {
        const QString prefix = QStringLiteral("No se pudo usar el llavero: ");
        if (!move)
            co_return QVariant::fromValue(failed(prefix + QStringLiteral("no disponible")));
        auto moving = move();
        const Result<void> result = co_await moving;
        if (result.isSuccess())
            co_return QVariant::fromValue(ActionResult{});
        co_return QVariant::fromValue(failed(prefix + result.failure().message()));
    }(_sources.useKeychain);
}

// The notifier is held through a QPointer because it may be destroyed while the passwords are
// being moved. The checks are refreshed before the result is looked at, so a move that failed is
// checked again as well.
QCoro::QmlTask DiagnosticsQml::gatherPasswords()
{
    return [](std::function<QCoro::Task<Result<void>>()> gather,
              QPointer<HealthChecksNotifier> health) -> QCoro::Task<QVariant> {
        const QString prefix = QStringLiteral("No se pudieron pasar las contraseñas: ");
        if (!gather)
            co_return QVariant::fromValue(failed(prefix + QStringLiteral("no disponible")));
        auto gathering = gather();
        const Result<void> result = co_await gathering;
        // Nothing the checks watch changes with it.
        if (health)
            health->refresh();
        if (result.isSuccess())
            co_return QVariant::fromValue(ActionResult{});
        co_return QVariant::fromValue(failed(prefix + result.failure().message()));
    }(_sources.gatherPasswords, _sources.health);
}

// Does nothing when no way to open the settings was given. The task is detached, so QML gets no
// result from it.
void DiagnosticsQml::openOsNotificationSettings()
{
    if (_sources.openOsNotificationSettings)
        detach(_sources.openOsNotificationSettings(),
               QStringLiteral("Ajustes de notificaciones del sistema"));
}

HealthScreenModel::HealthScreenModel(QObject *parent) : ViewObject(parent)
{
    // Back in the foreground, things may have changed outside the program (devices, system
    // settings): everything is checked again.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive)
                    recheck();
            });
}

HealthScreenModel::HealthScreenModel(Sources sources, QObject *parent) : HealthScreenModel(parent)
{
    take(std::move(sources));
}

// Connects before it starts watching, so a change caused by the watch itself is not missed. The
// direct call afterwards shows whatever state the notifier already had, for which no signal would
// come.
void HealthScreenModel::wire()
{
    follow(in().health, &HealthChecksNotifier::stateChanged, &HealthScreenModel::_apply);
    in().health->watch();
    _apply();
}

// Gives back the watch taken in wire. A model destroyed before its sources came never took one,
// hence the test.
HealthScreenModel::~HealthScreenModel()
{
    if (wired())
        in().health->unwatch();
}

// An error is reported ahead of any checks the state still holds, so old verdicts do not pass for
// current ones. No checks and no error means the first review has not finished.
QString HealthScreenModel::summary() const
{
    if (!wired())
        return QStringLiteral("Revisando...");
    const HealthChecksNotifier::State &state = in().health->state();
    if (!state.error.isEmpty())
        return QStringLiteral("No se pudo revisar: ") + state.error;
    if (!state.checks)
        return QStringLiteral("Revisando...");
    return healthSummary(*state.checks);
}

// True in the same case in which _apply fills the rows and summary gives a count; the three
// conditions have to change together.
bool HealthScreenModel::available() const
{
    return wired() && in().health->state().error.isEmpty() &&
           in().health->state().checks.has_value();
}

void HealthScreenModel::recheck()
{
    if (wired())
        in().health->refresh();
}

void HealthScreenModel::_apply()
{
    // Stays empty while there is an error or no checks yet, which clears the rows of an earlier
    // review instead of leaving them on screen.
    QList<HealthCheckRow> rows;
    if (wired() && in().health->state().error.isEmpty() && in().health->state().checks) {
        for (const HealthCheck &check : *in().health->state().checks)
            rows << HealthCheckRow{check.title,
                                   levelName(check.level),
                                   badgeOf(check.level),
                                   badgeIconOf(check.level),
                                   check.detail,
                                   check.fix ? QStringLiteral("Cómo solucionarlo: ") + *check.fix
                                             : QString(),
                                   check.action ? actionName(*check.action) : QString(),
                                   check.action ? healthActionLabel(*check.action) : QString()};
    }
    // The title identifies a row, so a check whose level changes or that moves in the order is
    // still the same row. This needs titles that do not repeat, as is the case with the five
    // checks.
    _checks.applyValues(rows, [](const HealthCheckRow &row) { return row.title; });
    Q_EMIT changed();
}

HealthSummaryModel::HealthSummaryModel(Sources sources, QObject *parent) : ViewObject(parent)
{
    take(std::move(sources));
}

// Visibility may have been settled before the sources came; _update then set the active flag but
// had nothing to watch, and the watch is taken here instead.
void HealthSummaryModel::wire()
{
    follow(in().health, &HealthChecksNotifier::stateChanged, &HealthSummaryModel::changed);
    // Shown before its sources came: the checks are watched from now on.
    if (_active)
        in().health->watch();
    Q_EMIT changed();
}

// The watch is held only while both conditions are true, so an inactive or unwired model has none
// to give back.
HealthSummaryModel::~HealthSummaryModel()
{
    if (wired() && _active)
        in().health->unwatch();
}

void HealthSummaryModel::componentComplete()
{
    // Not before the bindings are in: a view being made ahead has not said yet where it is.
    _complete = true;
    _update();
}

// Follows the view's own visibility and its window separately, because the item can be moved to
// another window or taken out of one. The old connections are dropped first, or the previous view
// would go on triggering updates. A null view leaves the model inactive.
void HealthSummaryModel::setView(QQuickItem *view)
{
    if (view == _view)
        return;
    disconnect(_viewVisible);
    disconnect(_viewWindow);
    _view = view;
    if (view) {
        _viewVisible =
            connect(view, &QQuickItem::visibleChanged, this, &HealthSummaryModel::_update);
        _viewWindow = connect(view, &QQuickItem::windowChanged, this, [this](QQuickWindow *window) {
            _followWindow(window);
            _update();
        });
    }
    _followWindow(view ? view->window() : nullptr);
    Q_EMIT viewChanged();
    _update();
}

// Replaces the connection to the previous window, so hiding a window the view has left has no
// effect. With no window there is nothing to connect.
void HealthSummaryModel::_followWindow(QQuickWindow *window)
{
    disconnect(_windowVisible);
    if (window)
        _windowVisible =
            connect(window, &QWindow::visibleChanged, this, &HealthSummaryModel::_update);
}

// Decides whether the summary can be seen and turns each change into one watch or unwatch. Several
// signals may report the same result: hiding the window of an already hidden view gives false
// again, and the early return avoids a second unwatch. The flag changes even without sources, for
// wire to act on later.
void HealthSummaryModel::_update()
{
    const QQuickItem *view = _view.data();
    const bool shown =
        _complete && view && view->isVisible() && view->window() && view->window()->isVisible();
    if (shown == _active)
        return;
    _active = shown;
    if (wired()) {
        if (shown)
            in().health->watch();
        else
            in().health->unwatch();
    }
    Q_EMIT activeChanged();
}

// An error is not spelled out here, unlike in the screen's summary; a general description of the
// screen takes its place. With two open checks it reads "2 cosas para revisar · log de la sesión
// para exportar".
QString HealthSummaryModel::subtitle() const
{
    if (!wired())
        return QStringLiteral("Revisando...");
    const HealthChecksNotifier::State &state = in().health->state();
    if (!state.error.isEmpty())
        return QStringLiteral("Qué no anda, cómo solucionarlo y el log para exportar");
    if (!state.checks)
        return QStringLiteral("Revisando...");
    return healthSummary(*state.checks) + QStringLiteral(" · log de la sesión para exportar");
}

} // namespace vintor
