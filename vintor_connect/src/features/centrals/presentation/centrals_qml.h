#pragma once

#include <functional>

#include "features/centrals/data/centrals_notifier.h"
#include "features/centrals/domain/central_lines.h"
#include "qml_face.h"
#include "snapshot_list_model.h"
#include "value_holder.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>

#include <QCoroQmlTask>

#include <functional>

#include "vintor_namespace.h"

namespace vintor {

/// The centrals and the central filter as views see them.
/// A central as the list shows it: its title and address as plain, isolated text (see
/// `morvane::displayText`); the central keeps them as they came.
class CentralRow
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString address MEMBER address CONSTANT)
public:
    QString id;
    QString title;
    QString address;

    friend bool operator==(const CentralRow &, const CentralRow &) = default;
};

class CentralsQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Centrals)
    QML_SINGLETON
    /// The centrals in their stored order, keyed by id (rows: `CentralRow`).
    Q_PROPERTY(vintor::SnapshotListModel *centrals READ centrals CONSTANT)
    /// The central whose lines are shown; empty for all.
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged)
    /// Number of lines per central id (centrals without lines have no entry).
    Q_PROPERTY(QVariantMap lineCounts READ lineCounts NOTIFY lineCountsChanged)
    /// The filter chip's text: "Central: " and the filtered central's title, or "todas".
    Q_PROPERTY(QString filterChipText READ filterChipText NOTIFY filterChanged)
    /// A central is filtered (it exists); the chip then offers to clear the filter.
    Q_PROPERTY(bool filterActive READ filterActive NOTIFY filterChanged)
public:
    /// `lines` (may be null) gives the line counts and must outlive the face.
    CentralsQml(CentralsNotifier *centrals, ValueHolder<std::optional<QString>> *filter,
                CentralLines *lines = nullptr, QObject *parent = nullptr);

    static CentralsQml *create(QQmlEngine *qml, QJSEngine *js);

    [[nodiscard]] SnapshotListModel *centrals() { return &_centrals; }
    [[nodiscard]] QString filter() const;
    void setFilter(const QString &centralId);

    [[nodiscard]] QVariantMap lineCounts() const;
    [[nodiscard]] QString filterChipText() const;
    [[nodiscard]] bool filterActive() const;
    /// The filter menu: "Todas las centrales" (id ""), then each central as "title (count)",
    /// with the count from `counts` (0 when absent); entries {id, text, current}.
    Q_INVOKABLE QVariantList filterChoices(const QVariantMap &counts) const;

    [[nodiscard]] CentralsNotifier *notifier() const { return _notifier; }
    [[nodiscard]] ValueHolder<std::optional<QString>> *filterHolder() const { return _filter; }
    [[nodiscard]] CentralLines *lines() const { return _lines; }

    /// What goes with a deleted central besides the central itself (its choices in other
    /// features); run after the central is removed.
    using CentralCleanup = std::function<QCoro::Task<void>(QString centralId)>;
    void setCentralCleanup(CentralCleanup cleanup) { _cleanup = std::move(cleanup); }
    [[nodiscard]] const CentralCleanup &centralCleanup() const { return _cleanup; }

    /// The central (a `Central`), or nothing.
    Q_INVOKABLE QVariant central(const QString &id) const;
    Q_INVOKABLE QCoro::QmlTask remove(const QString &id);

Q_SIGNALS:
    void stateChanged();
    void filterChanged();
    void lineCountsChanged();

private:
    void _refresh();

    QPointer<CentralsNotifier> _notifier;
    QPointer<ValueHolder<std::optional<QString>>> _filter;
    CentralLines *_lines = nullptr;
    CentralCleanup _cleanup;
    GadgetListModel<CentralRow> _centrals;
};

} // namespace vintor

Q_DECLARE_METATYPE(vintor::CentralRow)
