#pragma once

#include "features/call/presentation/calls_panel_row.h"
#include "qml_face.h"
#include "snapshot_list_model.h"
#include "view_object.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QTimer>

#include <QCoroQmlTask>

#include "vintor_namespace.h"

namespace vintor {

class AccountsNotifier;
class AutoAnswerStatus;
class CallIdSet;
class ContactsNotifier;
class LineModesService;
class SipController;
template <typename T> class ValueHolder;

/// What the calls panel, its bar, its overlay and the in-call keypad read and act through;
/// the composition root fills it once.
struct CallsPanelSources
{
    SipController *controller = nullptr;
    AccountsNotifier *accounts = nullptr;
    /// The address book, for the callers' names.
    ContactsNotifier *contacts = nullptr;
    /// Calls answered silently, the answering machine's status texts, the service that hands
    /// a silent call over, whether the narrow window's overlay is open.
    CallIdSet *silent = nullptr;
    AutoAnswerStatus *autoAnswerStatus = nullptr;
    LineModesService *lineModes = nullptr;
    ValueHolder<bool> *panelOpen = nullptr;

    VINTOR_REQUIRED_SOURCES(controller, accounts, contacts, silent, autoAnswerStatus, lineModes,
                            panelOpen)
};

class CallsPanelViews;

/// What the calls views make their objects from, as the views' singleton `CallsPanelViews`.
class CallsPanelViews : public ViewSources<CallsPanelSources>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using ViewSources::ViewSources;
    static CallsPanelViews *create(QQmlEngine *, QJSEngine *js)
    {
        return QmlInstance<CallsPanelViews>::forEngine(js);
    }
};

/// The calls panel and bar as views see them: the grouped rows with what each card shows
/// (title, detail, answering status, speaker, answered), the bar's text, a call's texts read
/// fresh, and whether the narrow window's overlay is open. The rows follow the calls, the
/// silent ones, the lines, the contacts and the answering statuses; while a card shows an
/// answered call, one timer for all of them moves the cards' talk time on once a second.
class CallsPanelModel : VINTOR_VIEW_OBJECT(CallsPanelViews, CallsPanelSources)
{
    Q_OBJECT
    QML_ELEMENT
    /// What it shows and acts through, handed over by the view that makes it.
    Q_PROPERTY(vintor::CallsPanelViews *sources READ sources WRITE setSources NOTIFY sourcesChanged
                   REQUIRED)
    Q_PROPERTY(vintor::SnapshotListModel *rows READ rows CONSTANT)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    Q_PROPERTY(QString barText READ barText NOTIFY changed)
    Q_PROPERTY(bool ringing READ ringing NOTIFY changed)
    Q_PROPERTY(bool overlayOpen READ overlayOpen WRITE setOverlayOpen NOTIFY overlayOpenChanged)
    // The fixed colours of answer and hang-up buttons.
    Q_PROPERTY(QColor answerBackground READ answerBackground CONSTANT)
    Q_PROPERTY(QColor answerForeground READ answerForeground CONSTANT)
    Q_PROPERTY(QColor hangupBackground READ hangupBackground CONSTANT)
    Q_PROPERTY(QColor hangupForeground READ hangupForeground CONSTANT)
public:
    [[nodiscard]] static QColor answerBackground();
    [[nodiscard]] static QColor answerForeground();
    [[nodiscard]] static QColor hangupBackground();
    [[nodiscard]] static QColor hangupForeground();

    /// Shows no call until its `sources` are set.
    explicit CallsPanelModel(QObject *parent = nullptr);

    [[nodiscard]] SnapshotListModel *rows() { return &_rows; }
    [[nodiscard]] bool empty() const { return _rows.count() == 0; }
    [[nodiscard]] QString barText() const;
    [[nodiscard]] bool ringing() const;
    [[nodiscard]] bool overlayOpen() const;
    void setOverlayOpen(bool open);

    /// `callStateLabel` of the call now ("" when none or gone).
    Q_INVOKABLE QString stateLabel(const QString &callId) const;
    /// The call's talk time now, "00:00" before it connected.
    Q_INVOKABLE QString talkTime(const QString &callId) const;
    /// The caller as the card shows it (`morvane::displayText`): the contact's name, else the
    /// remote user. The details and the line's title are shown the same way.
    Q_INVOKABLE QString callerTitle(const QString &callId) const;
    /// The incoming card's line (a row's `detail`): remote user (when not the title), display
    /// name, "a <línea>".
    Q_INVOKABLE QString incomingDetail(const QString &callId) const;
    /// The active card's line (a row's `detail`): remote user (when not the title), line title,
    /// state text.
    Q_INVOKABLE QString activeDetail(const QString &callId) const;
    /// A silent or held tile's line (a row's `detail`): the line's title.
    Q_INVOKABLE QString tileDetail(const QString &callId) const;
    /// A silent or held tile's talk time (a row's `time`), as of the panel's last rebuild.
    Q_INVOKABLE QString tileTime(const QString &callId) const;
    Q_INVOKABLE QString lineTitle(const QString &lineId) const;
    /// The central of the line ("" when the line is unknown or has none).
    Q_INVOKABLE QString centralOf(const QString &lineId) const;
    Q_INVOKABLE QString autoAnswerText(const QString &callId) const;
    Q_INVOKABLE bool isSpeakerMuted(const QString &callId) const;
    /// The call was answered (its connected time is set).
    Q_INVOKABLE bool wasAnswered(const QString &callId) const;
    Q_INVOKABLE bool isMuted(const QString &callId) const;
    /// Hands a silently answered call to the user.
    Q_INVOKABLE QCoro::QmlTask takeSilent(const QString &callId);

Q_SIGNALS:
    void changed();
    void overlayOpenChanged();

protected:
    void wire() override;

private:
    void _refresh();
    /// Writes the cards' details again where the talk time moved on.
    void _tick();
    [[nodiscard]] std::optional<SipCall> _call(const QString &callId) const;
    /// The caller as the call's contact or the call names it, as it came.
    [[nodiscard]] QString _callerName(const SipCall &call) const;

    GadgetListModel<CallsPanelRow> _rows;
    QTimer _ticker;
};

} // namespace vintor
