/*
 * Holds a flat list of keyed gadget values and brings it to a new snapshot through row removals,
 * inserts, moves and data changes, so that views keep the rows that stay. Rows can also be
 * appended, or have their values replaced by key. Key lookups use a hash built on first need; a
 * change that shifts rows marks it stale before the end call that notifies views, since a slot may
 * look up a key at once.
 */
#include "snapshot_list_model.h"

#include <QMetaProperty>
#include <QSet>

#include <atomic>

namespace vintor {

namespace {

constexpr int valueRole = Qt::UserRole;

// Constant-initialised, so a model built during another file's static initialisation already finds
// a valid null.
constinit std::atomic<SnapshotListModel::Watcher> watcher{nullptr};

} // namespace

SnapshotListModel::SnapshotListModel(const QMetaObject &gadget, Equal equal, QObject *parent)
    : QAbstractListModel(parent), _gadget(gadget), _equal(std::move(equal))
{
    _roles.insert(valueRole, QByteArrayLiteral("value"));
    // The offset skips inherited properties: the gadget's first own property gets UserRole + 1,
    // its second UserRole + 2. data() reverses this sum.
    for (int i = _gadget.propertyOffset(); i < _gadget.propertyCount(); ++i)
        _roles.insert(valueRole + 1 + (i - _gadget.propertyOffset()), _gadget.property(i).name());
    // Called when the roles are ready but no row exists and a subclass's part is not constructed
    // yet. Models built before a watcher was stored are not reported to it.
    if (const Watcher watch = watcher.load())
        watch(*this);
}

void SnapshotListModel::watchEveryModel(Watcher next)
{
    watcher.store(next);
}

void SnapshotListModel::apply(QList<Row> next)
{
    const int before = count();
    QSet<QString> nextKeys;
    for (const Row &row : next)
        nextKeys.insert(row.key);

    // 1. Rows that are gone, removed in contiguous runs from the end.
    for (int i = int(_rows.size()) - 1; i >= 0;) {
        if (nextKeys.contains(_rows[i].key)) {
            --i;
            continue;
        }
        // Going backwards keeps the indexes still to visit valid. With rows A B C D and next A D,
        // i = 2 gives first = 1; B and C go in one step and the loop resumes at 0.
        int first = i;
        while (first > 0 && !nextKeys.contains(_rows[first - 1].key))
            --first;
        beginRemoveRows({}, first, i);
        _rows.remove(first, i - first + 1);
        _positionsKnown = false;
        endRemoveRows();
        i = first - 1;
    }

    // 2. Walk the new order: a row that sits later is moved up, new ones inserted (a run of
    // new rows in one insert, so that a long list arrives in one step).
    QSet<QString> present;
    // Holds the keys left after the removals and is not updated below, so it tells rows that were
    // already there from new ones.
    present.reserve(_rows.size());
    for (const Row &row : std::as_const(_rows))
        present.insert(row.key);
    for (int i = 0; i < next.size(); ++i) {
        const QString &key = next[i].key;
        if (i < _rows.size() && _rows[i].key == key)
            continue;
        if (!present.contains(key)) {
            int end = i + 1;
            while (end < next.size() && !present.contains(next[end].key))
                ++end;
            beginInsertRows({}, i, end - 1);
            // Opens the whole gap at once, so the rows behind it shift once for the run.
            _rows.insert(i, end - i, Row{});
            _positionsKnown = false;
            for (int k = i; k < end; ++k)
                _rows[k] = next[k];
            endInsertRows();
            i = end - 1;
            continue;
        }
        int from = -1;
        // Rows before i already match, so the search starts after it. With A B C and next C A B, C
        // moves from 2 to 0, and A and B then need no move.
        for (int j = i + 1; j < _rows.size(); ++j) {
            if (_rows[j].key == key) {
                from = j;
                break;
            }
        }
        if (from >= 0) {
            beginMoveRows({}, from, from, {}, i);
            _rows.move(from, i);
            _positionsKnown = false;
            endMoveRows();
        } else {
            // Reached when a present key was already placed, so `next` repeats it: rows A with
            // next A A insert a second A.
            beginInsertRows({}, i, i);
            _rows.insert(i, next[i]);
            _positionsKnown = false;
            endInsertRows();
        }
    }

    // 3. Rows that stayed but show something else.
    for (int i = 0; i < next.size(); ++i) {
        // Row i now has the key of next[i], so values can be compared by index.
        if (_equal(_rows[i].value, next[i].value))
            continue;
        _rows[i].value = std::move(next[i].value);
        const QModelIndex changed = index(i);
        Q_EMIT dataChanged(changed, changed);
    }

    if (count() != before)
        Q_EMIT countChanged();
}

void SnapshotListModel::append(QList<Row> rows)
{
    if (rows.isEmpty())
        return;
    const int first = count();
    beginInsertRows({}, first, first + int(rows.size()) - 1);
    // The rows before keep their places: the known positions only gain the new ones.
    if (_positionsKnown) {
        // Has to run before `rows` is moved into the list below.
        for (int i = 0; i < int(rows.size()); ++i)
            _positionOf.insert(rows[i].key, first + i);
    }
    _rows.append(std::move(rows));
    endInsertRows();
    Q_EMIT countChanged();
}

// Keys that are not in the list are ignored. No row moves, so the positions stay valid.
void SnapshotListModel::replace(QList<Row> rows)
{
    const QHash<QString, int> &positions = _positions();
    for (Row &row : rows) {
        const auto at = positions.constFind(row.key);
        if (at == positions.cend() || _equal(_rows[*at].value, row.value))
            continue;
        _rows[*at].value = std::move(row.value);
        const QModelIndex changed = index(*at);
        Q_EMIT dataChanged(changed, changed);
    }
}

const QHash<QString, int> &SnapshotListModel::_positions() const
{
    if (!_positionsKnown) {
        _positionOf.clear();
        _positionOf.reserve(_rows.size());
        // For a repeated key the last row wins, and so it does in indexOf and get.
        for (int i = 0; i < _rows.size(); ++i)
            _positionOf.insert(_rows[i].key, i);
        _positionsKnown = true;
    }
    return _positionOf;
}

QVariant SnapshotListModel::get(const QString &key) const
{
    const int i = indexOf(key);
    return i < 0 ? QVariant() : _rows[i].value;
}

QVariant SnapshotListModel::at(int index) const
{
    return index >= 0 && index < _rows.size() ? _rows[index].value : QVariant();
}

int SnapshotListModel::indexOf(const QString &key) const
{
    return _positions().value(key, -1);
}

int SnapshotListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant SnapshotListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QVariant &value = _rows[index.row()].value;
    if (role == Qt::DisplayRole)
        return _rows[index.row()].key;
    if (role == valueRole)
        return value;
    const int property = _gadget.propertyOffset() + (role - valueRole - 1);
    if (role <= valueRole || property >= _gadget.propertyCount())
        return {};
    // Reads through a raw pointer, so each row's value must hold the gadget type given to the
    // constructor.
    return _gadget.property(property).readOnGadget(value.constData());
}

QHash<int, QByteArray> SnapshotListModel::roleNames() const
{
    return _roles;
}

} // namespace vintor
