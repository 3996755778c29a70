#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QString>
#include <QVariant>
#include <QtQmlIntegration/qqmlintegration.h>

#include <functional>
#include <utility>

namespace vintor {

/// A list model over a holder's snapshots: each new list of rows is applied as the row
/// removals, moves, inserts and data changes that turn the old list into it, matched by each
/// row's key (an id). It never resets, so a view keeps its scroll position, current item and
/// delegates while rows come and go.
///
/// Rows are values of one `Q_GADGET` type; every property of the gadget is a role of its own
/// name (a delegate says `required property string remoteUser`), and the role "value" holds
/// the whole gadget.
class SnapshotListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    using Equal = std::function<bool(const QVariant &, const QVariant &)>;
    struct Row
    {
        QString key;
        QVariant value;
    };

    /// `gadget` describes the rows' type; `equal` tells whether two rows with one key show the
    /// same (unequal ones get a data change).
    SnapshotListModel(const QMetaObject &gadget, Equal equal, QObject *parent = nullptr);

    /// Called with every model made from then on, at the end of its constructor; none in the
    /// program (the view tests hand each model to Qt's model tester). Models add no rows or
    /// roles past this class, so the model is whole by then.
    using Watcher = void (*)(SnapshotListModel &model);
    static void watchEveryModel(Watcher watcher);

    /// Turns the model's rows into `rows` (keys must be unique) with row signals only.
    void apply(QList<Row> rows);
    /// Adds `rows` after the last one in one insert, in time of their own number (their keys
    /// must be new to the model): the next page of a long list.
    void append(QList<Row> rows);
    /// Replaces the rows with these keys in place, a data change for each one that shows
    /// something else; keys the model does not hold are left out. Costs what the given rows
    /// cost, however many rows the model holds.
    void replace(QList<Row> rows);

    [[nodiscard]] int count() const { return int(_rows.size()); }
    [[nodiscard]] const QList<Row> &rows() const { return _rows; }

    /// The row with that key, or an invalid value.
    Q_INVOKABLE QVariant get(const QString &key) const;
    /// The row at that index, or an invalid value.
    Q_INVOKABLE QVariant at(int index) const;
    /// The index of the row with that key, or -1.
    Q_INVOKABLE int indexOf(const QString &key) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    /// The position of each key, made again after a change of the rows' order.
    const QHash<QString, int> &_positions() const;

    const QMetaObject &_gadget;
    Equal _equal;
    QList<Row> _rows;
    mutable QHash<QString, int> _positionOf;
    mutable bool _positionsKnown = false;
    QHash<int, QByteArray> _roles;
};

/// A `SnapshotListModel` of one gadget type `T`, compared with `T`'s `==`.
template <typename T> class GadgetListModel : public SnapshotListModel
{
public:
    explicit GadgetListModel(QObject *parent = nullptr)
        : SnapshotListModel(
              T::staticMetaObject,
              [](const QVariant &a, const QVariant &b) { return a.value<T>() == b.value<T>(); },
              parent)
    {
    }

    /// Applies `values`, each keyed by `keyOf`.
    template <typename Range, typename KeyOf> void applyValues(const Range &values, KeyOf keyOf)
    {
        QList<Row> rows;
        for (const T &value : values)
            rows.append(Row{keyOf(value), QVariant::fromValue(value)});
        apply(std::move(rows));
    }
    /// Appends `values`, each keyed by `keyOf` (see `append`).
    template <typename Range, typename KeyOf> void appendValues(const Range &values, KeyOf keyOf)
    {
        QList<Row> rows;
        for (const T &value : values)
            rows.append(Row{keyOf(value), QVariant::fromValue(value)});
        append(std::move(rows));
    }
    /// Replaces the rows of `values` in place (see `replace`), each keyed by `keyOf`.
    template <typename Range, typename KeyOf> void replaceValues(const Range &values, KeyOf keyOf)
    {
        QList<Row> rows;
        for (const T &value : values)
            rows.append(Row{keyOf(value), QVariant::fromValue(value)});
        replace(std::move(rows));
    }
};

} // namespace vintor
