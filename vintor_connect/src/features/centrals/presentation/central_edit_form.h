#pragma once

#include "features/centrals/data/centrals_notifier.h"
#include "features/centrals/domain/central_lines.h"
#include "features/centrals/presentation/centrals_qml.h"
#include "qml_face.h"
#include "view_object.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QStringList>

#include <QCoroQmlTask>

#include <functional>
#include <optional>

#include "vintor_namespace.h"

namespace vintor {

/// "1 cuenta", "2 cuentas".
[[nodiscard]] QString accountCountText(int count);

/// What the central editor is made from.
struct CentralEditSources
{
    CentralsNotifier *centrals = nullptr;
    /// The lines over the centrals, which live in `linesOwner` and go with it.
    CentralLines *lines = nullptr;
    QObject *linesOwner = nullptr;
    /// What goes with a deleted central besides it (run after it is removed).
    CentralsQml::CentralCleanup cleanup;

    VINTOR_REQUIRED_SOURCES(centrals, lines, linesOwner)
};

class CentralViews;

/// The central editor's state: the four fields as typed, the transport, their checks (the
/// host by the same rule the engine registers with) and the save and delete rules. Made by
/// the screen over the views' sources, or in tests over the holders.
class CentralEditForm : VINTOR_VIEW_OBJECT(CentralViews, CentralEditSources)
{
    Q_OBJECT
    QML_ELEMENT
    /// What it reads and saves through, handed over by the view that makes it (`CentralViews`).
    Q_PROPERTY(
        vintor::CentralViews *sources READ sources WRITE setSources NOTIFY sourcesChanged REQUIRED)
    Q_PROPERTY(bool isNew READ isNew NOTIFY startedChanged)
    Q_PROPERTY(QString stackTitle READ stackTitle NOTIFY startedChanged)
    Q_PROPERTY(QString centralId READ centralId NOTIFY startedChanged)
    /// The title of the central as it was opened (for the delete question).
    Q_PROPERTY(QString openedTitle READ openedTitle NOTIFY startedChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY fieldsChanged)
    Q_PROPERTY(QString domain READ domain WRITE setDomain NOTIFY fieldsChanged)
    Q_PROPERTY(QString port READ port WRITE setPort NOTIFY fieldsChanged)
    Q_PROPERTY(QString wsUrl READ wsUrl WRITE setWsUrl NOTIFY fieldsChanged)
    /// Index into `transports` (UDP, TCP, TLS, WSS).
    Q_PROPERTY(int transportIndex READ transportIndex WRITE setTransportIndex NOTIFY fieldsChanged)
    Q_PROPERTY(QStringList transports READ transports CONSTANT)
    Q_PROPERTY(bool needsGateway READ needsGateway NOTIFY fieldsChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    /// The messages under the fields; empty until a save was attempted, and for valid fields.
    Q_PROPERTY(QString domainError READ domainError NOTIFY fieldsChanged)
    Q_PROPERTY(QString portError READ portError NOTIFY fieldsChanged)
    Q_PROPERTY(QString wsUrlError READ wsUrlError NOTIFY fieldsChanged)
public:
    /// Edits nothing until its `sources` are set.
    explicit CentralEditForm(QObject *parent = nullptr) : ViewObject(parent) {}
    explicit CentralEditForm(Sources sources, QObject *parent = nullptr);
    /// Over the centrals and the lines that live in `lines`, with nothing else to clear.
    template <typename Lines>
    CentralEditForm(CentralsNotifier *centrals, Lines *lines, QObject *parent = nullptr)
        : CentralEditForm(Sources{centrals, lines, lines, {}}, parent)
    {
    }

    /// A new central (its id fixed now) or, when `id` names one, that central.
    Q_INVOKABLE void start(const QString &id = QString());

    [[nodiscard]] bool isNew() const { return _isNew; }
    [[nodiscard]] QString stackTitle() const;
    [[nodiscard]] QString centralId() const { return _base.id(); }
    [[nodiscard]] QString openedTitle() const { return _base.title(); }
    [[nodiscard]] QString name() const { return _name; }
    [[nodiscard]] QString domain() const { return _domain; }
    [[nodiscard]] QString port() const { return _port; }
    [[nodiscard]] QString wsUrl() const { return _wsUrl; }
    [[nodiscard]] int transportIndex() const { return int(_transport); }
    [[nodiscard]] static QStringList transports();
    [[nodiscard]] bool needsGateway() const { return _transport == SipTransport::wss; }
    [[nodiscard]] bool busy() const { return _busy; }
    void setName(const QString &text);
    void setDomain(const QString &text);
    void setPort(const QString &text);
    void setWsUrl(const QString &text);
    void setTransportIndex(int index);

    [[nodiscard]] QString domainError() const { return _attempted ? domainProblem() : QString(); }
    [[nodiscard]] QString portError() const { return _attempted ? portProblem() : QString(); }
    [[nodiscard]] QString wsUrlError() const { return _attempted ? wsUrlProblem() : QString(); }

    struct SaveOutcome
    {
        bool saved = false;
        /// The success toast, when saved.
        QString toast;
        std::optional<Central> central;
    };
    /// Checks the fields (the messages then show), stores the central and, for an existing
    /// one, lays it over its lines. Nothing is stored when a field fails.
    QCoro::Task<SaveOutcome> save();
    /// For views: done with the toast and the saved central as the value, or refused.
    Q_INVOKABLE QCoro::QmlTask saveFromView();

    /// Why the central cannot be deleted (it still has lines), or empty.
    Q_INVOKABLE QString deleteRefusal() const;
    /// Deletes the central; refused (false) while lines use it.
    QCoro::Task<bool> remove();
    /// For views: done once deleted, else refused.
    Q_INVOKABLE QCoro::QmlTask removeFromView();

Q_SIGNALS:
    void startedChanged();
    void fieldsChanged();
    void busyChanged();

protected:
    void wire() override;

private:
    [[nodiscard]] QString domainProblem() const;
    [[nodiscard]] QString portProblem() const;
    [[nodiscard]] QString wsUrlProblem() const;
    void setBusy(bool busy);

    Central _base = Central::empty();
    bool _isNew = true;
    QString _name;
    QString _domain;
    QString _port = QStringLiteral("5060");
    QString _wsUrl;
    SipTransport _transport = SipTransport::udp;
    bool _attempted = false;
    bool _busy = false;
};

/// What the central editor is made from, as the views' singleton `CentralViews`.
class CentralViews : public ViewSources<CentralEditSources>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using ViewSources::ViewSources;
    static CentralViews *create(QQmlEngine *, QJSEngine *js)
    {
        return QmlInstance<CentralViews>::forEngine(js);
    }
};

} // namespace vintor
