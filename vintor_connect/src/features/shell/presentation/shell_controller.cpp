#include "features/shell/presentation/shell_controller.h"

#include "core/device_profiles/morvane_device_profile_manager.h"
#include "core/display_text.h"
#include "core/screen/morvane_screen_metrics.h"
#include "features/account/account.h"
#include "features/call/call.h"
#include "features/diagnostics/diagnostics.h"
#include "features/history/history.h"
#include "fonts/morvane_fonts.h"
#include "stack/morvane_stack_controller.h"
#include "workspace/morvane_workspace_controller.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlIncubator>
#include <QQuickWindow>

#include <algorithm>
#include <utility>

#include "vintor_namespace.h"

namespace vintor {

namespace {

const QColor badgeRed = QColor::fromRgba(0xFFE57373);

QString countText(int count, const char *singular, const char *plural)
{
    return QString::number(count) + QLatin1Char(' ') +
           QString::fromUtf8(count == 1 ? singular : plural);
}

QVariantMap headerItem(const QString &id, const QString &icon, bool shown, int count,
                       const QString &tooltip, const QString &badgeKind,
                       std::optional<QColor> badgeColor = badgeRed,
                       std::optional<QColor> iconColor = std::nullopt)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("icon"), icon},
            {QStringLiteral("shown"), shown},
            {QStringLiteral("count"), count},
            {QStringLiteral("tooltip"), tooltip},
            {QStringLiteral("badgeKind"), badgeKind},
            {QStringLiteral("badgeColor"), badgeColor ? QVariant(*badgeColor) : QVariant()},
            {QStringLiteral("iconColor"), iconColor ? QVariant(*iconColor) : QVariant()}};
}

/// Where a section's view is made: the context its component was written in (a component of a
/// file whose components are bound to it is made there only), else the component's own.
QQmlContext *creationContextOf(QQmlComponent *component)
{
    QQmlContext *written = component->creationContext();
    return written ? written : QQmlEngine::contextForObject(component);
}

} // namespace

qint32 notificationIdFor(const QString &text)
{
    quint32 hash = 2166136261u;
    for (QChar unit : text) {
        hash ^= unit.unicode();
        hash *= 16777619u;
    }
    return qint32(hash & 0x7FFFFFFFu);
}

void ShellController::showToast(const QString &message, int type)
{
    Q_EMIT toastRequested(message, type);
}

/// Makes one section's view asynchronously; tells the shell when it is done.
class ShellController::ViewIncubator : public QQmlIncubator
{
public:
    ViewIncubator(AppSection section, std::function<void(ViewIncubator &)> done)
        : QQmlIncubator(Asynchronous), section(section), _done(std::move(done))
    {
    }
    const AppSection section;

protected:
    void statusChanged(Status status) override
    {
        if (status == Ready || status == Error)
            _done(*this);
    }

private:
    std::function<void(ViewIncubator &)> _done;
};

ShellController::ShellController(Sources sources, QObject *parent)
    : QObject(parent), _sources(std::move(sources)), _controller(&_sources.controller),
      _workspace(new morvane::MorvaneWorkspaceController(this)),
      _previousCalls(_sources.controller.state().calls()),
      _previousEnded(_sources.controller.state().lastEnded())
{
    for (const QString &lineId : _sources.controller.state().registeredIds())
        _registeredLines.insert(lineId);
    QObject::connect(&_sources.controller, &SipController::stateChanged, this,
                     &ShellController::_onSipChanged);
    QObject::connect(&_sources.accounts, &AccountsNotifier::stateChanged, this,
                     &ShellController::_countsMoved);
    QObject::connect(&_sources.callsIndicator, &CallsIndicator::countChanged, this,
                     &ShellController::_countsMoved);
    QObject::connect(&_sources.callsPanelOpen, &ValueHolderBase::stateChanged, this,
                     &ShellController::layoutChanged);
    QObject::connect(&_sources.sectionRequest, &ValueHolderBase::stateChanged, this,
                     &ShellController::_onSectionRequest);
    _viewsNotified.setSingleShot(true);
    _viewsNotified.setInterval(0);
    QObject::connect(&_viewsNotified, &QTimer::timeout, this, [this] {
        _countsMoved();
        Q_EMIT layoutChanged();
    });
    _preparation.setSingleShot(true);
    _preparation.setInterval(preparationDelayMs);
    QObject::connect(&_preparation, &QTimer::timeout, this, &ShellController::_prepareNextSection);
    // A view half made belongs to its engine, which goes once the event loop has ended.
    if (QCoreApplication::instance())
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                         [this] {
                             _preparation.stop();
                             _preparing.reset();
                         });
}

ShellController::~ShellController()
{
    // An unfinished view belongs to its engine: let go of it only while that engine lives.
    if (_preparing && !_preparingEngine)
        (void)_preparing.release();
}

ShellController *ShellController::create(QQmlEngine *, QJSEngine *js)
{
    return QmlInstance<ShellController>::forEngine(js);
}

void ShellController::startLines()
{
    if (_linesStarted)
        return;
    _linesStarted = true;
    // The services first: a call that reaches a line registered meanwhile is recorded and
    // handled by its line's mode.
    if (_sources.startServices)
        _sources.startServices();
    if (_sources.bootstrapAccounts)
        _sources.bootstrapAccounts();
}

void ShellController::start()
{
    if (_started)
        return;
    _started = true;
    startLines();
    goTo(_current);
    _preparation.start();
    Q_EMIT startedChanged();
}

QQuickItem *ShellController::currentView() const
{
    return qobject_cast<QQuickItem *>(_views.value(_current).data());
}

QObject *ShellController::viewOf(AppSection section)
{
    if (_preparing && _preparing->section == section && _preparing->isLoading())
        _preparing->forceCompletion();
    if (QObject *existing = _views.value(section).data())
        return existing;
    QQmlComponent *component = _component(section);
    if (!component)
        return nullptr;
    QObject *view = component->create(creationContextOf(component));
    if (!view) {
        qCWarning(lcShell).noquote() << component->errorString();
        return nullptr;
    }
    _adopt(section, view);
    return view;
}

QQmlComponent *ShellController::_component(AppSection section) const
{
    return _componentRefs.value(int(section)).data();
}

void ShellController::_adopt(AppSection section, QObject *view)
{
    QQmlEngine::setObjectOwnership(view, QQmlEngine::CppOwnership);
    view->setParent(this);
    _views.insert(section, view);
}

void ShellController::_prepareNextSection()
{
    if (_preparing)
        return;
    for (AppSection section : allAppSections) {
        if (_views.value(section))
            continue;
        QQmlComponent *component = _component(section);
        QQmlContext *context = component ? creationContextOf(component) : nullptr;
        // Without a window pacing the engine's incubation, a view made ahead would be made in
        // one piece: it waits for its first visit instead.
        if (!context || !context->engine()->incubationController())
            return;
        _preparingEngine = context->engine();
        _preparing = std::make_unique<ViewIncubator>(section, [this](ViewIncubator &done) {
            if (done.isReady())
                _adopt(done.section, done.object());
            else
                qCWarning(lcShell).noquote()
                    << "the view of a section could not be made ahead:" << done.errors();
            // Let go of the incubator once its call is over; the next section then follows.
            QTimer::singleShot(0, this, [this] {
                _preparing.reset();
                _prepareNextSection();
            });
        });
        component->create(*_preparing, context);
        return;
    }
}

void ShellController::setSectionComponents(QVariantList components)
{
    _components = std::move(components);
    _componentRefs.clear();
    for (const QVariant &component : std::as_const(_components))
        _componentRefs.append(qvariant_cast<QQmlComponent *>(component));
    Q_EMIT sectionComponentsChanged();
    if (_started && !_views.value(_current))
        goTo(_current);
}

void ShellController::setWide(bool wide)
{
    if (wide == _wide)
        return;
    _wide = wide;
    Q_EMIT layoutChanged();
}

bool ShellController::hasCalls() const
{
    return _controller && !_controller->state().calls().isEmpty();
}

bool ShellController::callsBarShown() const
{
    return !_wide && hasCalls() && !_sources.callsPanelOpen.state();
}

void ShellController::goTo(AppSection section)
{
    _current = section;
    if (QObject *view = viewOf(section)) {
        if (_workspace->isScreenPinned(view)) {
            _workspace->setActivePane(morvane::MorvaneWorkspace::fixedPane);
        } else {
            if (auto *stack = view->property("stack").value<morvane::MorvaneStackController *>())
                stack->popToRoot();
            _workspace->setDynamicScreen(view);
        }
    }
    Q_EMIT currentChanged();
}

void ShellController::selectSection(int index)
{
    if (index < 0 || index >= int(allAppSections.size()))
        return;
    goTo(allAppSections[size_t(index)]);
}

void ShellController::showLines(LineFilter filter)
{
    _sources.lineFilter.set(filter);
    goTo(AppSection::lines);
}

void ShellController::tapHeaderItem(const QString &id)
{
    const auto openOrShow = [this](LineFilter filter) {
        if (_wide)
            showLines(filter);
        else
            _sources.callsPanelOpen.set(true);
    };
    if (id == QLatin1String("ringing"))
        openOrShow(LineFilter::ringing);
    else if (id == QLatin1String("outgoing") || id == QLatin1String("inCall"))
        openOrShow(LineFilter::inCall);
    else if (id == QLatin1String("lines"))
        showLines(LineFilter::all);
    else if (id == QLatin1String("history")) {
        if (_sources.callsIndicator.count() > 0 && _sources.showUnseenHistory)
            _sources.showUnseenHistory();
        goTo(AppSection::history);
    }
}

void ShellController::keepFocusIn(QQuickItem *node)
{
    QObject::disconnect(_focusNodeWindow);
    _focusNode = node;
    _watchFocusOf(node ? node->window() : nullptr);
    if (node)
        _focusNodeWindow = QObject::connect(node, &QQuickItem::windowChanged, this,
                                            &ShellController::_watchFocusOf);
}

void ShellController::_watchFocusOf(QQuickWindow *window)
{
    QObject::disconnect(_focusWatch);
    if (!window)
        return;
    // Once the change has settled: a closing popup hands the focus on in more than one step.
    _focusWatch = QObject::connect(window, &QQuickWindow::activeFocusItemChanged, this,
                                   &ShellController::_keepFocusInShell, Qt::QueuedConnection);
}

void ShellController::_keepFocusInShell()
{
    QQuickItem *node = _focusNode.data();
    QQuickWindow *window = node ? node->window() : nullptr;
    if (!window || !node->isVisible() || !node->isEnabled())
        return;
    // Nothing focused is a window that went to the background: it gets its focus back itself.
    QQuickItem *focused = window->activeFocusItem();
    if (!focused || focused == node)
        return;
    if (focused->isAncestorOf(node)) {
        node->forceActiveFocus(Qt::OtherFocusReason);
        return;
    }
    // A view that keeps the focus while hidden (a focus scope whose content went, as the calls
    // column's slot when the last call ends) would keep the keys from the views on screen: it
    // lets go, and the focus goes to the view around it, and so on out to one on screen.
    if (node->isAncestorOf(focused) && !focused->isVisible())
        focused->setFocus(false, Qt::OtherFocusReason);
}

bool ShellController::showMenuButton(QQuickWindow *window) const
{
    if (!window)
        return true;
    const morvane::MorvaneScreenMetrics metrics = morvane::metricsOf(window);
    return !morvane::MorvaneScreenQueries::isPhone(metrics) &&
           !morvane::MorvaneScreenQueries::isTablet(metrics);
}

QString ShellController::linesTooltip() const
{
    const QList<SipAccountModel> &lines = _sources.accounts.state();
    if (lines.isEmpty())
        return QStringLiteral("Sin líneas");
    const LineRegistrationCounts &counts = _lineTally.counts(lines, _sources.controller);
    QString text = QString::number(counts.registered) + QStringLiteral(" de ") +
                   QString::number(lines.size()) + QStringLiteral(" líneas registradas");
    const QString health =
        linesHealthText(linesHealthOfCounts(counts.registering, counts.registered, counts.failed));
    if (!health.isEmpty())
        text += QStringLiteral(" (") + health + QLatin1Char(')');
    return text;
}

QString ShellController::historyTooltip() const
{
    const int unseen = _sources.callsIndicator.count();
    if (unseen == 0)
        return QStringLiteral("Historial de llamadas");
    return QStringLiteral("Historial de llamadas: ") + QString::number(unseen) +
           QStringLiteral(" sin ver");
}

void ShellController::_countsMoved()
{
    // Not from a connection of our own to the signal: QML's bindings hear a signal before any
    // connection made to it, and would read the header as it was.
    _headerItems.reset();
    Q_EMIT countsChanged();
}

QVariantList ShellController::headerItems() const
{
    if (!_headerItems)
        _headerItems = _makeHeaderItems();
    return *_headerItems;
}

QVariantList ShellController::_makeHeaderItems() const
{
    const SipState &state = _sources.controller.state();
    const int ringing = int(state.ringingCalls().size());
    const int outgoing = state.outgoingCount();
    const int inCall = state.inCallCount();
    const int unseen = _sources.callsIndicator.count();
    const LineRegistrationCounts &counts =
        _lineTally.counts(_sources.accounts.state(), _sources.controller);
    const LinesHealth health =
        linesHealthOfCounts(counts.registering, counts.registered, counts.failed);
    return {
        headerItem(QStringLiteral("ringing"), morvaneIcon("ring_volume"), ringing >= 1, ringing,
                   countText(ringing, "sonando", "sonando"), QStringLiteral("error")),
        headerItem(QStringLiteral("outgoing"), morvaneIcon("phone_forwarded"), outgoing >= 1,
                   outgoing, countText(outgoing, "saliente", "salientes"), QStringLiteral("info")),
        headerItem(QStringLiteral("inCall"), morvaneIcon("phone_in_talk"), inCall >= 1, inCall,
                   countText(inCall, "en curso", "en curso"), QStringLiteral("info")),
        headerItem(QStringLiteral("lines"), morvaneIcon("dialer_sip"), true, 0, linesTooltip(),
                   QStringLiteral("standard"), std::nullopt, linesHealthColor(health)),
        headerItem(QStringLiteral("history"), morvaneIcon("history"), true, unseen,
                   historyTooltip(), QStringLiteral("error")),
    };
}

QVariantList ShellController::sectionItems() const
{
    const int ringing = int(_sources.controller.state().ringingCalls().size());
    struct Item
    {
        AppSection section;
        QString icon;
        QString selectedIcon;
    };
    const Item items[] = {
        {AppSection::lines, morvaneIcon("list"), morvaneIcon("list")},
        {AppSection::dialer, morvaneIcon("dialpad"), morvaneIcon("dialpad")},
        {AppSection::contacts, morvaneIcon("contacts"), morvaneIcon("contacts")},
        {AppSection::history, morvaneIcon("history"), morvaneIcon("history")},
        {AppSection::settings, morvaneIcon("settings"), morvaneIcon("settings")},
    };
    QVariantList list;
    for (const Item &item : items) {
        list << QVariantMap{
            {QStringLiteral("id"), sectionId(item.section)},
            {QStringLiteral("label"), sectionLabel(item.section)},
            {QStringLiteral("icon"), item.icon},
            {QStringLiteral("selectedIcon"), item.selectedIcon},
            {QStringLiteral("badgeCount"), item.section == AppSection::lines ? ringing : 0}};
    }
    return list;
}

bool ShellController::_silenced(const SipCall &call) const
{
    if (call.direction() != CallDirection::incoming || !_sources.modeOf)
        return false;
    const LineMode mode = _sources.modeOf(call.accountId());
    return mode == LineMode::doNotDisturb || mode == LineMode::autoHangup ||
           mode == LineMode::silentAnswer;
}

std::optional<QString> ShellController::_lineTitle(const QString &lineId) const
{
    if (const auto line = _sources.accounts.byId(lineId))
        return morvane::displayText(line->account().title());
    return std::nullopt;
}

void ShellController::_onSipChanged()
{
    const SipState &next = _sources.controller.state();
    const SipState::Calls previousCalls = std::exchange(_previousCalls, next.calls());
    const std::optional<SipCall> previousEnded = std::exchange(_previousEnded, next.lastEnded());

    // The overlay opens for every new call the user should see, and closes with the last call.
    const QList<SipCall> calls = next.calls().values();
    if (!calls.isEmpty()) {
        const bool newAudible = std::any_of(calls.cbegin(), calls.cend(), [&](const SipCall &c) {
            return !previousCalls.contains(c.id()) && !_silenced(c);
        });
        if (newAudible)
            _sources.callsPanelOpen.set(true);
    } else if (_sources.callsPanelOpen.state()) {
        _sources.callsPanelOpen.set(false);
    }

    // One notification per ringing call, unless its line keeps it silent.
    for (const SipCall &call : next.ringingCalls()) {
        if (_silenced(call) || _notifiedCallIds.contains(call.id()))
            continue;
        _notifiedCallIds.insert(call.id());
        QString title = QStringLiteral("Llamada entrante");
        if (const auto line = _lineTitle(call.accountId()))
            title += QStringLiteral(" · ") + *line;
        // What the caller sent reaches the notification as it is shown in the window: plain,
        // without control characters, each part isolated from the separator.
        QString body = morvane::displayText(call.remoteUser());
        if (call.remoteDisplayName() && !call.remoteDisplayName()->isEmpty())
            body += QStringLiteral(" · ") + morvane::displayText(*call.remoteDisplayName());
        if (_sources.notify)
            _sources.notify(
                {QStringLiteral("incoming_call"), notificationIdFor(call.id()), title, body});
    }
    for (auto it = _notifiedCallIds.begin(); it != _notifiedCallIds.end();) {
        if (next.calls().contains(*it))
            ++it;
        else
            it = _notifiedCallIds.erase(it);
    }

    // A call that failed is shown once, when it becomes the last ended call.
    if (const auto &ended = next.lastEnded();
        ended && (!previousEnded || previousEnded->id() != ended->id()) &&
        ended->state() == CallState::failed) {
        // The status in Spanish; the server's own words are in the log the controller wrote.
        Q_EMIT toastRequested(morvane::displayText(ended->remoteUser()) + QStringLiteral(": ") +
                                  morvane::displayText(ended->endReason()
                                                           ? sipReasonForPeople(*ended->endReason())
                                                           : QStringLiteral("la llamada falló")),
                              3);
    }

    // A line that was registered and now failed has lost its registration (only the lines
    // this change touched can have).
    const TouchedKeys &touched = _sources.controller.touchedLines();
    const QStringList lineIds = touched.isAll()
                                    ? next.registrations().keys()
                                    : QStringList(touched.keys().cbegin(), touched.keys().cend());
    // A change of every line may also have dropped some: the lines known registered are
    // those of this state then.
    const QSet<QString> registeredBefore =
        touched.isAll() ? std::exchange(_registeredLines, {}) : QSet<QString>();
    for (const QString &lineId : lineIds) {
        const RegistrationState state = next.registrationOf(lineId);
        const bool wasRegistered =
            touched.isAll() ? registeredBefore.contains(lineId) : _registeredLines.contains(lineId);
        if (state.status() == RegistrationStatus::registered)
            _registeredLines.insert(lineId);
        else
            _registeredLines.remove(lineId);
        if (state.status() != RegistrationStatus::failed || !wasRegistered)
            continue;
        QString title = QStringLiteral("Cuenta sin registro");
        if (const auto line = _lineTitle(lineId))
            title += QStringLiteral(": ") + *line;
        const QString body = morvane::displayText(
            state.message().value_or(QStringLiteral("Se perdió el registro con la central")));
        if (_sources.notify)
            _sources.notify(
                {QStringLiteral("registration"), notificationIdFor(lineId), title, body});
    }

    // Many registrations change the state in one turn of the event loop (a hundred lines
    // answered together): the views read the header once for all of them.
    if (!_viewsNotified.isActive())
        _viewsNotified.start();
}

void ShellController::_onSectionRequest()
{
    const std::optional<AppSection> requested = _sources.sectionRequest.state();
    if (!requested)
        return;
    goTo(*requested);
    _sources.sectionRequest.set(std::nullopt);
}

} // namespace vintor
