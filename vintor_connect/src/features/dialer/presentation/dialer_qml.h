#pragma once

#include "features/dialer/data/call_placer.h"
#include "features/dialer/presentation/dialer_controller.h"
#include "snapshot_list_model.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>

#include <QCoroQmlTask>

#include "vintor_namespace.h"

namespace vintor {

/// Call placement as views see it: `placeCall` with its messages, the line for a number, and
/// the registered lines' count and titles.
class CallPlacementQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(CallPlacement)
    QML_SINGLETON
    Q_PROPERTY(int registeredCount READ registeredCount NOTIFY changed)
public:
    explicit CallPlacementQml(DialerSources sources, QObject *parent = nullptr);

    static CallPlacementQml *create(QQmlEngine *qml, QJSEngine *js);

    [[nodiscard]] int registeredCount() const;

    /// An `ActionResult`: `ok` when placed, else `message` is the error toast's text.
    Q_INVOKABLE QCoro::QmlTask placeCall(const QString &number, const QString &lineId);
    /// The line a call to `number` would use ("" for none).
    Q_INVOKABLE QString resolveCallLine(const QString &number,
                                        const QString &preferredLineId) const;
    Q_INVOKABLE bool isDialingOn(const QString &lineId) const;
    /// The configured line's title, else the id itself.
    Q_INVOKABLE QString lineTitle(const QString &lineId) const;

    /// The selection click of a tapped key.
    Q_INVOKABLE void selectionHaptic();

Q_SIGNALS:
    /// Lines, calls, remembered lines or the default line changed.
    void changed();

private:
    [[nodiscard]] SipController *_controller() const;

    DialerSources _sources;
    mutable RegisteredLineTally _registered;
};

/// What a list row's call button shows for its number: the line a call would go out on (the
/// preferred line, else the one last used for the number, else the default one), whether it
/// can be placed now, the tooltip and the number of registered lines. Given the `placement`
/// (the `CallPlacement` singleton), it follows the lines, the calls and the remembered lines.
class CallButtonModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        vintor::CallPlacementQml *placement READ placement WRITE setPlacement NOTIFY inputsChanged)
    Q_PROPERTY(QString number READ number WRITE setNumber NOTIFY inputsChanged)
    Q_PROPERTY(
        QString preferredLineId READ preferredLineId WRITE setPreferredLineId NOTIFY inputsChanged)
    /// "" when there is none.
    Q_PROPERTY(QString line READ line NOTIFY changed)
    /// A line was found and it is not already dialing.
    Q_PROPERTY(bool canCall READ canCall NOTIFY changed)
    /// "Llamar con <línea>", or "Llamar" without a line.
    Q_PROPERTY(QString tooltip READ tooltip NOTIFY changed)
    Q_PROPERTY(int registeredCount READ registeredCount NOTIFY changed)
public:
    explicit CallButtonModel(QObject *parent = nullptr) : QObject(parent) {}

    [[nodiscard]] CallPlacementQml *placement() const { return _placement; }
    void setPlacement(CallPlacementQml *placement);
    [[nodiscard]] QString number() const { return _number; }
    void setNumber(const QString &number);
    [[nodiscard]] QString preferredLineId() const { return _preferred; }
    void setPreferredLineId(const QString &lineId);
    [[nodiscard]] QString line() const { return _line; }
    [[nodiscard]] bool canCall() const { return _canCall; }
    [[nodiscard]] QString tooltip() const { return _tooltip; }
    [[nodiscard]] int registeredCount() const { return _registered; }

Q_SIGNALS:
    void inputsChanged();
    void changed();

private:
    void _refresh();

    QPointer<CallPlacementQml> _placement;
    QString _number;
    QString _preferred;
    QString _line;
    bool _canCall = false;
    QString _tooltip = QStringLiteral("Llamar");
    int _registered = 0;
};

/// The line picker's list for one opening of the picker.
class LinePickerModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    /// The dialer's, handed over by the view that makes it.
    Q_PROPERTY(
        vintor::DialerViews *sources READ sources WRITE setSources NOTIFY sourcesChanged REQUIRED)
    Q_PROPERTY(
        QString suggestedLineId READ suggestedLineId WRITE setSuggestedLineId NOTIFY inputsChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY inputsChanged)
    Q_PROPERTY(vintor::SnapshotListModel *rows READ rows CONSTANT)
    /// "<n> líneas activas".
    Q_PROPERTY(QString countText READ countText NOTIFY rowsChanged)
    /// The search field takes the focus at once (7 or more registered lines).
    Q_PROPERTY(bool focusSearch READ focusSearch NOTIFY rowsChanged)
public:
    /// Lists no line until its `sources` are set.
    explicit LinePickerModel(QObject *parent = nullptr);

    [[nodiscard]] DialerViews *sources() const { return _given; }
    /// Set once, as the view makes the model.
    void setSources(DialerViews *views);

    [[nodiscard]] QString suggestedLineId() const { return _suggested; }
    void setSuggestedLineId(const QString &id);
    [[nodiscard]] QString query() const { return _query; }
    void setQuery(const QString &query);
    [[nodiscard]] SnapshotListModel *rows() { return &_rows; }
    [[nodiscard]] QString countText() const;
    [[nodiscard]] bool focusSearch() const { return _count >= 7; }
    /// Gives `search` the focus once the events queued now are handled (the dialog takes the
    /// focus as it opens), when the search is to take it then and `picker` is shown.
    Q_INVOKABLE void claimSearchFocusLater(QQuickItem *picker, QQuickItem *search);

Q_SIGNALS:
    void sourcesChanged();
    void inputsChanged();
    void rowsChanged();

private:
    void _refresh();

    QPointer<DialerViews> _given;
    QString _suggested;
    QString _query;
    int _count = 0;
    RegisteredLineTally _registered;
    GadgetListModel<LinePickerRow> _rows;
};

} // namespace vintor
