#pragma once

#include "common/app_section.h"
#include "features/account/account.h"
#include "features/call/call.h"
#include "features/lines/lines.h"
#include "value_holder.h"
#include "workspace/morvane_workspace_controller.h"

#include <QColor>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTimer>
#include <QVariantList>
#include <QtQmlIntegration/qqmlintegration.h>

#include "qml_face.h"

#include <functional>
#include <memory>
#include <optional>

#include "vintor_namespace.h"

namespace vintor {

class AccountsNotifier;
class CallsIndicator;
class SipController;

/// A notification the shell raises: channel, id, title and body.
struct ShellNotification
{
    QString channel;
    qint32 id = 0;
    QString title;
    QString body;
    friend bool operator==(const ShellNotification &, const ShellNotification &) = default;
};

/// A stable notification id for a call or line id: a 32-bit FNV-1a hash of its UTF-16 text,
/// kept within a signed 32-bit integer (the notification services' id type).
[[nodiscard]] qint32 notificationIdFor(const QString &text);

/// The main navigation shell's behaviour: the five sections with their views (each made the
/// first time it is needed, then kept), the header's counters and tooltips, the calls column,
/// bar and overlay, and the reactions to the call controller (overlay, incoming-call and
/// lost-registration notifications, the failed-call toast). Created by the composition root
/// and reached by the shell's view as the singleton `Shell`.
class ShellController : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Shell)
    QML_SINGLETON
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentChanged)
    Q_PROPERTY(QQuickItem *currentView READ currentView NOTIFY currentChanged)
    Q_PROPERTY(QVariantList sectionItems READ sectionItems NOTIFY countsChanged)
    Q_PROPERTY(QVariantList headerItems READ headerItems NOTIFY countsChanged)
    Q_PROPERTY(morvane::MorvaneWorkspaceController *workspace READ workspace CONSTANT)
    Q_PROPERTY(QVariantList sectionComponents READ sectionComponents WRITE setSectionComponents
                   NOTIFY sectionComponentsChanged)
    Q_PROPERTY(bool wide READ wide WRITE setWide NOTIFY layoutChanged)
    Q_PROPERTY(bool hasCalls READ hasCalls NOTIFY layoutChanged)
    Q_PROPERTY(bool callsColumnShown READ callsColumnShown NOTIFY layoutChanged)
    Q_PROPERTY(bool callsOverlayShown READ callsOverlayShown NOTIFY layoutChanged)
    Q_PROPERTY(bool callsBarShown READ callsBarShown NOTIFY layoutChanged)
    Q_PROPERTY(bool started READ isStarted NOTIFY startedChanged)
public:
    /// Shows a system notification; nobody waits for it.
    using Notify = std::function<void(const ShellNotification &)>;
    /// A line's effective mode.
    using ModeOf = std::function<LineMode(const QString &lineId)>;

    struct Sources
    {
        SipController &controller;
        AccountsNotifier &accounts;
        CallsIndicator &callsIndicator;
        ValueHolder<bool> &callsPanelOpen;
        ValueHolder<LineFilter> &lineFilter;
        ValueHolder<std::optional<AppSection>> &sectionRequest;
        ModeOf modeOf;
        /// Starts the background services, once each, in their fixed order.
        std::function<void()> startServices;
        /// Loads the lines and registers those marked for it.
        std::function<void()> bootstrapAccounts;
        Notify notify;
        /// The history badge was tapped: the history is to show the unseen calls.
        std::function<void()> showUnseenHistory = {};
    };

    explicit ShellController(Sources sources, QObject *parent = nullptr);
    ~ShellController() override;

    /// The composition root's instance, owned by C++.
    static ShellController *create(QQmlEngine *qml, QJSEngine *js);

    /// The background services in their order, then the accounts' bootstrap; once. The
    /// application calls it as it starts, so that the lines register while the splash is
    /// shown; the header shows how far they got when the shell appears.
    void startLines();
    /// The shell's start, once: `startLines` when the application has not, then the current
    /// section.
    Q_INVOKABLE void start();
    /// A toast of the shell (0 info, 1 success, 2 warning, 3 error), for the notices of
    /// services without a view.
    void showToast(const QString &message, int type);
    [[nodiscard]] bool isStarted() const { return _started; }

    [[nodiscard]] AppSection currentSection() const { return _current; }
    [[nodiscard]] int currentIndex() const { return int(_current); }
    /// The view of the current section (none until its component is set, or when the component
    /// makes no item).
    [[nodiscard]] QQuickItem *currentView() const;
    /// The section's view, made from its component the first time it is asked for (a view
    /// still being prepared is finished at once).
    [[nodiscard]] QObject *viewOf(AppSection section);
    /// Whether the section's view is made, shown or prepared ahead.
    [[nodiscard]] bool hasViewOf(AppSection section) const { return _views.value(section); }
    /// How long after the shell's start the sections not yet shown begin to be prepared.
    static constexpr int preparationDelayMs = 1500;

    [[nodiscard]] morvane::MorvaneWorkspaceController *workspace() const { return _workspace; }
    [[nodiscard]] QVariantList sectionComponents() const { return _components; }
    /// One component per section, in section order: each makes the section's view (a section
    /// stack panel, or the dialer's pane).
    void setSectionComponents(QVariantList components);

    [[nodiscard]] bool wide() const { return _wide; }
    void setWide(bool wide);
    [[nodiscard]] bool hasCalls() const;
    [[nodiscard]] bool callsColumnShown() const { return _wide && hasCalls(); }
    [[nodiscard]] bool callsOverlayShown() const { return !_wide && hasCalls(); }
    [[nodiscard]] bool callsBarShown() const;

    /// Shows a section: a pinned view becomes the active pane; otherwise a stack returns to
    /// its root and the view goes into the dynamic pane.
    void goTo(AppSection section);
    /// The drawer's and footer's selection.
    Q_INVOKABLE void selectSection(int index);
    /// Sets the lines list's status filter and shows the lines.
    void showLines(LineFilter filter);
    /// A header item was pressed ("ringing", "outgoing", "inCall", "lines", "history").
    Q_INVOKABLE void tapHeaderItem(const QString &id);

    /// Keeps the keyboard focus inside the shell, whose bindings take the keys nothing inside
    /// took: whenever the window's focus lands on an item that encloses `node` (a closed menu,
    /// dialog or sheet leaves it on the window's root), `node` takes it back, and with it the
    /// focus it held inside.
    Q_INVOKABLE void keepFocusIn(QQuickItem *node);

    /// The header bar's menu button: only on profiles that are neither phones nor tablets.
    Q_INVOKABLE bool showMenuButton(QQuickWindow *window) const;

    /// Texts of the header items as the user reads them.
    [[nodiscard]] QString linesTooltip() const;
    [[nodiscard]] QString historyTooltip() const;
    /// Each header item: id, icon, shown, count, tooltip, badge colour, badge kind and the
    /// icon's colour (none: the default).
    [[nodiscard]] QVariantList headerItems() const;
    /// Each section item: id, label, icon, selectedIcon and badge count.
    [[nodiscard]] QVariantList sectionItems() const;

Q_SIGNALS:
    void currentChanged();
    void countsChanged();
    void layoutChanged();
    void sectionComponentsChanged();
    void startedChanged();
    /// A toast to show: the message and its kind (0 info, 1 success, 2 warning, 3 error).
    void toastRequested(const QString &message, int type);

private:
    [[nodiscard]] QVariantList _makeHeaderItems() const;
    void _onSipChanged();
    /// The counts moved: the header is made anew before anything that reads it hears of it.
    void _countsMoved();
    void _watchFocusOf(QQuickWindow *window);
    void _keepFocusInShell();
    void _onSectionRequest();
    [[nodiscard]] bool _silenced(const SipCall &call) const;
    [[nodiscard]] std::optional<QString> _lineTitle(const QString &lineId) const;
    class ViewIncubator;
    void _prepareNextSection();
    void _adopt(AppSection section, QObject *view);

    Sources _sources;
    QPointer<SipController> _controller;
    morvane::MorvaneWorkspaceController *_workspace;
    AppSection _current = AppSection::dialer;
    QVariantList _components;
    // The same, followed: a component goes with the view that declared it, and the views made
    // ahead are asked for on a timer.
    QList<QPointer<QQmlComponent>> _componentRefs;
    [[nodiscard]] QQmlComponent *_component(AppSection section) const;
    QHash<AppSection, QPointer<QObject>> _views;
    // What the last change of the controller's state left, for the next one: its calls, the
    // last ended call and the lines then registered. Not the whole state, whose registrations
    // it would share: the controller's next change of one line would copy every line's.
    SipState::Calls _previousCalls;
    std::optional<SipCall> _previousEnded;
    QSet<QString> _registeredLines;
    /// The header's counts of the lines by registration, kept as registrations change.
    mutable RegisteredLineTally _lineTally;
    QSet<QString> _notifiedCallIds;
    bool _wide = false;
    bool _started = false;
    QPointer<QQuickItem> _focusNode;
    QMetaObject::Connection _focusWatch;
    QMetaObject::Connection _focusNodeWindow;
    bool _linesStarted = false;
    QTimer _viewsNotified;
    /// The header's items as last made: every header item reads them on each change of the
    /// counts, and making them walks every line.
    mutable std::optional<QVariantList> _headerItems;
    // The views of the sections not shown yet are made ahead, one at a time, in the window's
    // idle time between frames: the first visit of a section then only shows it.
    QTimer _preparation;
    std::unique_ptr<ViewIncubator> _preparing;
    QPointer<QQmlEngine> _preparingEngine;
};

} // namespace vintor
