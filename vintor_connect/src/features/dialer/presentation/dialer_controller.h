#pragma once

#include "features/dialer/data/call_placer.h"
#include "features/dialer/data/dialer_sources.h"
#include "features/dialer/presentation/number_input.h"
#include "features/history/history.h"
#include "qml_face.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QString>
#include <QtQmlIntegration/qqmlintegration.h>

#include <functional>
#include <optional>

#include "vintor_namespace.h"

namespace vintor {

/// What the dialer's views make their objects from, as the views' singleton `DialerViews`.
class DialerViews : public ViewSources<DialerSources>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using ViewSources::ViewSources;
    static DialerViews *create(QQmlEngine *, QJSEngine *js)
    {
        return QmlInstance<DialerViews>::forEngine(js);
    }
};

/// The dialer screen's logic: its number (shared through the dialer's number holder), the line
/// the next call goes out on, key flashes and tones as the number grows, the keys typed
/// anywhere in the screen, and the call, redial and recall of the last number.
class DialerController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// The dialer's, handed over by the view that makes it; until they are, the controller
    /// has no line and calls nothing.
    Q_PROPERTY(
        vintor::DialerViews *sources READ sources WRITE setSources NOTIFY sourcesChanged REQUIRED)
    Q_PROPERTY(QString number READ number WRITE setNumber NOTIFY numberChanged)
    Q_PROPERTY(QString flashedKey READ flashedKey NOTIFY flashedKeyChanged)
    Q_PROPERTY(QString lineId READ lineId NOTIFY linesChanged)
    Q_PROPERTY(bool hasLine READ hasLine NOTIFY linesChanged)
    /// "Llamar con …", or the notice that no line is registered.
    Q_PROPERTY(QString chipText READ chipText NOTIFY linesChanged)
    Q_PROPERTY(bool isDefaultLine READ isDefaultLine NOTIFY linesChanged)
    /// More than one line is registered: the chip opens the picker.
    Q_PROPERTY(bool canChooseLine READ canChooseLine NOTIFY linesChanged)
    Q_PROPERTY(bool canCall READ canCall NOTIFY linesChanged)
    Q_PROPERTY(bool canRedial READ canRedial NOTIFY linesChanged)
    Q_PROPERTY(QString redialTooltip READ redialTooltip NOTIFY linesChanged)
    Q_PROPERTY(QString addContactTooltip READ addContactTooltip NOTIFY numberChanged)
    Q_PROPERTY(bool directTyping READ directTyping NOTIFY directTypingChanged)
    /// The central of the dialer's line ("" without a line or central): whose codes it offers.
    Q_PROPERTY(QString centralId READ centralId NOTIFY linesChanged)
public:
    /// What `handleKey` did with a key.
    enum KeyOutcome { NotHandled = 0, Handled = 1, HandledFocusField = 2 };
    Q_ENUM(KeyOutcome)

    explicit DialerController(QObject *parent = nullptr);

    [[nodiscard]] DialerViews *sources() const { return _given; }
    /// Set once, as the view makes the controller.
    void setSources(DialerViews *views);

    [[nodiscard]] QString number() const { return _number; }
    /// The field's text changed (typing, pasting, the pad, the chips, another screen).
    void setNumber(const QString &text);
    [[nodiscard]] QString flashedKey() const { return _flash.flashedKey(); }
    [[nodiscard]] QString lineId() const { return _line().value_or(QString()); }
    [[nodiscard]] bool hasLine() const { return _line().has_value(); }
    [[nodiscard]] QString chipText() const;
    [[nodiscard]] bool isDefaultLine() const;
    [[nodiscard]] bool canChooseLine() const;
    [[nodiscard]] bool canCall() const;
    [[nodiscard]] bool canRedial() const;
    [[nodiscard]] QString redialTooltip() const;
    [[nodiscard]] QString addContactTooltip() const;
    [[nodiscard]] bool directTyping() const;
    [[nodiscard]] QString centralId() const;

    Q_INVOKABLE void append(const QString &key);
    Q_INVOKABLE void backspace();
    /// Calls the number, or with an empty field recalls the last number called.
    Q_INVOKABLE void call();
    /// Enter in the number field: calls when a call can start.
    Q_INVOKABLE void submit();
    /// Calls the last number called again, on its line.
    Q_INVOKABLE void redial();
    /// Calls a feature code picked for the dialer's line; the number is left as it is.
    Q_INVOKABLE void callCode(const QString &code);
    /// The line chosen in the picker.
    Q_INVOKABLE void chooseLine(const QString &lineId);
    /// A key press that reached the screen, the number field's own among them (`KeyOutcome`):
    /// the one place that decides what the dialer does with a key. What it leaves goes on to
    /// the shell's bindings.
    Q_INVOKABLE int handleKey(int key, int modifiers, const QString &text, bool fieldHasFocus,
                              bool autoRepeat = false);
    /// The number field takes the focus (the screen was shown, or the window's focus moved):
    /// the screen is shown in a window whose focus is nowhere, on the screen, on the window's
    /// content or on an item that holds the field, so that digits typed go into the number
    /// without a click while no other control has the keys.
    Q_INVOKABLE static bool fieldTakesFocus(QQuickItem *screen, QQuickItem *field);
    /// From now on the field takes the focus whenever `fieldTakesFocus` says so: now, each time
    /// the screen is shown and each time the focus of its window moves, once the events queued
    /// then are handled (what moved the focus may not be done with it).
    Q_INVOKABLE void keepFieldFocus(QQuickItem *screen, QQuickItem *field);

    [[nodiscard]] const DialpadKeyFlash &flash() const { return _flash; }

Q_SIGNALS:
    void sourcesChanged();
    void numberChanged();
    void flashedKeyChanged();
    void linesChanged();
    void directTypingChanged();
    /// A call could not start: the message for an error toast.
    void failed(const QString &message);
    /// A placement finished (placed or not).
    void placementFinished(bool placed);

private:
    /// The dialer's holders, or nothing when no sources were given (or they went with the
    /// application's scope).
    [[nodiscard]] const DialerSources *_in() const;
    void _wire();
    void _onNumberChanged();
    void _keyTone(const QString &character);
    void _place(QString number, std::optional<QString> lineId, bool clearOnSuccess);
    void _loadLastCalled();
    [[nodiscard]] std::optional<QString> _line() const;
    [[nodiscard]] std::optional<CallLogEntry> _lastOutgoing() const;
    [[nodiscard]] int _registeredCount() const;
    /// A binding of the shell takes the key now.
    [[nodiscard]] bool _shellTakes(int key, int modifiers) const;
    mutable RegisteredLineTally _registered;

    QPointer<DialerViews> _given;
    QString _number;
    QString _lastText;
    DialpadKeyFlash _flash;
    void _claimFieldFocusLater();
    void _watchFocusOf(QQuickWindow *window);
    QPointer<QQuickItem> _screen;
    QPointer<QQuickItem> _field;
    QMetaObject::Connection _windowFocus;
    bool _focusClaimQueued = false;
};

} // namespace vintor
