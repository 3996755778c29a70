#pragma once

#include "features/dialer/presentation/call_placement.h"
#include "features/dialer/presentation/dialer_controller.h"
#include "snapshot_list_model.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>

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
    /// Counts the changes of lines, calls and remembered lines, so bindings that call the
    /// invokables below can depend on them.
    Q_PROPERTY(int revision READ revision NOTIFY changed)
public:
    explicit CallPlacementQml(QObject *parent = nullptr);

    static CallPlacementQml *create(QQmlEngine *qml, QJSEngine *js);

    [[nodiscard]] int registeredCount() const;
    [[nodiscard]] int revision() const { return _revision; }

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
    void changed();

private:
    int _revision = 0;
};

/// The line picker's list for one opening of the picker.
class LinePickerModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString suggestedLineId READ suggestedLineId WRITE setSuggestedLineId
                   NOTIFY inputsChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY inputsChanged)
    Q_PROPERTY(vintor::SnapshotListModel *rows READ rows CONSTANT)
    /// "<n> líneas activas".
    Q_PROPERTY(QString countText READ countText NOTIFY rowsChanged)
    /// The search field takes the focus at once (7 or more registered lines).
    Q_PROPERTY(bool focusSearch READ focusSearch NOTIFY rowsChanged)
public:
    explicit LinePickerModel(QObject *parent = nullptr);

    [[nodiscard]] QString suggestedLineId() const { return _suggested; }
    void setSuggestedLineId(const QString &id);
    [[nodiscard]] QString query() const { return _query; }
    void setQuery(const QString &query);
    [[nodiscard]] SnapshotListModel *rows() { return &_rows; }
    [[nodiscard]] QString countText() const;
    [[nodiscard]] bool focusSearch() const { return _count >= 7; }

Q_SIGNALS:
    void inputsChanged();
    void rowsChanged();

private:
    void _refresh();

    QString _suggested;
    QString _query;
    int _count = 0;
    GadgetListModel<LinePickerRow> _rows;
};

} // namespace vintor
