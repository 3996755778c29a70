#pragma once

#include "features/diagnostics/data/diagnostic_log.h"
#include "features/diagnostics/data/diagnostic_reporter.h"
#include "features/diagnostics/data/health_checks_notifier.h"
#include "qml_face.h"
#include "snapshot_list_model.h"
#include "view_object.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QQuickWindow>

#include <QCoroQmlTask>

#include <functional>
#include <memory>

#include "vintor_namespace.h"

namespace vintor {

/// One row of the log screen: an entry's printed form.
class DiagnosticLogRow
{
    Q_GADGET
    QML_ANONYMOUS
    Q_PROPERTY(QString line MEMBER line CONSTANT)
public:
    QString line;
    friend bool operator==(const DiagnosticLogRow &, const DiagnosticLogRow &) = default;
};

/// The diagnostic log, the report's copy and export, and the health checks' actions, as the
/// log and health screens see them.
class DiagnosticsQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Diagnostics)
    QML_SINGLETON
    /// The log's entries, newest first (rows: `DiagnosticLogRow`); kept up to date while a
    /// view watches them (`watchLog`).
    Q_PROPERTY(vintor::SnapshotListModel *logRows READ logRows CONSTANT)
    Q_PROPERTY(int entryCount READ entryCount NOTIFY logChanged)
    /// The system's notification settings can be opened from the program.
    Q_PROPERTY(bool canOpenOsNotificationSettings READ canOpenOsNotificationSettings CONSTANT)
public:
    struct Sources
    {
        QPointer<DiagnosticLog> log;
        QPointer<HealthChecksNotifier> health;
        std::shared_ptr<DiagnosticReporter> reporter;
        /// Moves the passwords back to the system keychain.
        std::function<QCoro::Task<Result<void>>()> useKeychain;
        /// Moves the passwords that sit in the store not in use into the one in use.
        std::function<QCoro::Task<Result<void>>()> gatherPasswords{};
        /// Opens the system's notification settings; none where the program cannot.
        std::function<QCoro::Task<bool>()> openOsNotificationSettings;
    };

    explicit DiagnosticsQml(Sources sources, QObject *parent = nullptr);

    static DiagnosticsQml *create(QQmlEngine *qml, QJSEngine *js);

    [[nodiscard]] SnapshotListModel *logRows() { return &_logRows; }
    [[nodiscard]] int entryCount() const { return _entryCount; }
    [[nodiscard]] bool canOpenOsNotificationSettings() const
    {
        return bool(_sources.openOsNotificationSettings);
    }
    [[nodiscard]] HealthChecksNotifier *health() const { return _sources.health; }

    /// Builds the report and puts it on the clipboard (an `ActionResult`).
    Q_INVOKABLE QCoro::QmlTask copyReport();
    /// Builds the report and saves it where the user chooses; the result's value is "saved"
    /// or "cancelled", its message on failure "No se pudo exportar: " and the reason.
    Q_INVOKABLE QCoro::QmlTask exportReport();
    /// Moves the passwords back to the keychain; failure message "No se pudo usar el llavero: "
    /// and the reason.
    Q_INVOKABLE QCoro::QmlTask useKeychain();
    /// Moves the passwords left in the store not in use to where the mode says, then runs
    /// the checks again.
    Q_INVOKABLE QCoro::QmlTask gatherPasswords();
    Q_INVOKABLE void openOsNotificationSettings();
    /// A view that shows `logRows` starts (true) or stops (false) watching them.
    Q_INVOKABLE void watchLog(bool watching);

Q_SIGNALS:
    void logChanged();

private:
    void _refreshLog();

    Sources _sources;
    GadgetListModel<DiagnosticLogRow> _logRows;
    int _entryCount = 0;
    int _logWatchers = 0;
};

/// One card of the health screen.
class HealthCheckRow
{
    Q_GADGET
    QML_ANONYMOUS
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    /// "ok", "warning" or "error".
    Q_PROPERTY(QString level MEMBER level CONSTANT)
    /// "Bien", "Revisar" or "No anda".
    Q_PROPERTY(QString badge MEMBER badge CONSTANT)
    /// The badge's icon.
    Q_PROPERTY(QString badgeIcon MEMBER badgeIcon CONSTANT)
    Q_PROPERTY(QString detail MEMBER detail CONSTANT)
    /// "Cómo solucionarlo: " and the fix; empty when there is none.
    Q_PROPERTY(QString fix MEMBER fix CONSTANT)
    /// The action's member name ("accounts", "audio", …); empty when there is none.
    Q_PROPERTY(QString action MEMBER action CONSTANT)
    Q_PROPERTY(QString actionLabel MEMBER actionLabel CONSTANT)
public:
    QString title;
    QString level;
    QString badge;
    QString badgeIcon;
    QString detail;
    QString fix;
    QString action;
    QString actionLabel;
    friend bool operator==(const HealthCheckRow &, const HealthCheckRow &) = default;
};

/// What the health views make their objects from.
struct HealthViewSources
{
    HealthChecksNotifier *health = nullptr;

    VINTOR_REQUIRED_SOURCES(health)
};

class DiagnosticsViews;

/// What the health screen shows: the summary and the checks, watched while the screen lives
/// (and checked again when the application comes back to the foreground).
class HealthScreenModel : VINTOR_VIEW_OBJECT(DiagnosticsViews, HealthViewSources)
{
    Q_OBJECT
    QML_ELEMENT
    /// The health checks, handed over by the view that makes it (`DiagnosticsViews`).
    Q_PROPERTY(vintor::DiagnosticsViews *sources READ sources WRITE setSources NOTIFY sourcesChanged
                   REQUIRED)
    Q_PROPERTY(QString summary READ summary NOTIFY changed)
    /// The checks are there to show (not computing for the first time, not failed).
    Q_PROPERTY(bool available READ available NOTIFY changed)
    Q_PROPERTY(vintor::SnapshotListModel *checks READ checks CONSTANT)
public:
    explicit HealthScreenModel(QObject *parent = nullptr);
    explicit HealthScreenModel(Sources sources, QObject *parent = nullptr);
    ~HealthScreenModel() override;

    [[nodiscard]] QString summary() const;
    [[nodiscard]] bool available() const;
    [[nodiscard]] SnapshotListModel *checks() { return &_checks; }

    /// "Volver a revisar".
    Q_INVOKABLE void recheck();

Q_SIGNALS:
    void changed();

protected:
    void wire() override;

private:
    void _apply();

    GadgetListModel<HealthCheckRow> _checks;
};

/// The health checks in one line, as the settings screen's entry shows them: "Revisando..."
/// until the first result, the summary and " · log de la sesión para exportar" once there is
/// one, a fixed text when the checks could not run. The checks are watched only while `view`
/// is on screen: visible in a window that is shown. A view made ahead, before it is placed in
/// the window, or one left for another section does not make them run.
class HealthSummaryModel : VINTOR_VIEW_OBJECT(DiagnosticsViews, HealthViewSources),
                           public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    /// The health checks, handed over by the view that makes it (`DiagnosticsViews`).
    Q_PROPERTY(vintor::DiagnosticsViews *sources READ sources WRITE setSources NOTIFY sourcesChanged
                   REQUIRED)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    /// The view that shows the line.
    Q_PROPERTY(QQuickItem *view READ view WRITE setView NOTIFY viewChanged)
    /// Whether the line is on screen; the checks are watched only then.
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)
public:
    explicit HealthSummaryModel(QObject *parent = nullptr) : ViewObject(parent) {}
    explicit HealthSummaryModel(Sources sources, QObject *parent = nullptr);
    ~HealthSummaryModel() override;

    [[nodiscard]] QString subtitle() const;
    [[nodiscard]] QQuickItem *view() const { return _view; }
    void setView(QQuickItem *view);
    [[nodiscard]] bool active() const { return _active; }

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void changed();
    void viewChanged();
    void activeChanged();

protected:
    void wire() override;

private:
    void _followWindow(QQuickWindow *window);
    void _update();

    QPointer<QQuickItem> _view;
    QMetaObject::Connection _viewVisible;
    QMetaObject::Connection _viewWindow;
    QMetaObject::Connection _windowVisible;
    bool _complete = false;
    bool _active = false;
};

/// What the health views make their objects from, as the views' singleton `DiagnosticsViews`.
class DiagnosticsViews : public ViewSources<HealthViewSources>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using ViewSources::ViewSources;
    static DiagnosticsViews *create(QQmlEngine *, QJSEngine *js)
    {
        return QmlInstance<DiagnosticsViews>::forEngine(js);
    }
};

} // namespace vintor
