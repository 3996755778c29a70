/*
 * Presents the centrals, the filter and the line counts to QML. The notifier's state is copied
 * into display rows on each change, while the filter and the counts are read from their holders
 * when asked for, with signals passed on to say when to ask again. The notifier and the filter
 * holder are held weakly, so the getters give empty answers once those are gone; the lines are a
 * plain pointer that must outlive this object.
 */
#include "features/centrals/presentation/centrals_qml.h"

#include "core/detach.h"
#include "core/display_text.h"

#include "vintor_namespace.h"

namespace vintor {

CentralsQml::CentralsQml(CentralsNotifier *centrals, ValueHolder<std::optional<QString>> *filter,
                         CentralLines *lines, QObject *parent)
    : QObject(parent), _notifier(centrals), _filter(filter), _lines(lines)
{
    // Without lines the counts stay empty and no change is reported for them. `this` is the
    // context, so the callback ends with this object.
    if (_lines)
        _lines->onLinesChanged(this, [this] { Q_EMIT lineCountsChanged(); });
    // The chip's text follows the filtered central's title.
    QObject::connect(centrals, &CentralsNotifier::stateChanged, this, &CentralsQml::filterChanged);
    QObject::connect(centrals, &CentralsNotifier::stateChanged, this, &CentralsQml::_refresh);
    QObject::connect(filter, &ValueHolderBase::stateChanged, this, &CentralsQml::filterChanged);
    // The connections only report later changes, so the rows for the current state are filled in
    // here.
    _refresh();
}

CentralsQml *CentralsQml::create(QQmlEngine *, QJSEngine *js)
{
    return QmlInstance<CentralsQml>::forEngine(js);
}

void CentralsQml::_refresh()
{
    if (!_notifier)
        return;
    QList<CentralRow> rows;
    for (const Central &central : _notifier->state())
        rows.append(CentralRow{central.id(), morvane::displayText(central.title()),
                               morvane::displayText(central.address())});
    _centrals.applyValues(rows, [](const CentralRow &row) { return row.id; });
    Q_EMIT stateChanged();
}

QString CentralsQml::filter() const
{
    return _filter ? _filter->state().value_or(QString()) : QString();
}

void CentralsQml::setFilter(const QString &centralId)
{
    if (!_filter)
        return;
    // An empty id is stored as "no filter", the counterpart of filter(), which reads an unset
    // value as an empty string.
    _filter->set(centralId.isEmpty() ? std::nullopt : std::optional<QString>(centralId));
}

QVariantMap CentralsQml::lineCounts() const
{
    QVariantMap counts;
    if (!_lines)
        return counts;
    // The map is kept in a local so that begin() and end() belong to the same one; each
    // countByCentral() call returns its own.
    const QMap<QString, int> byCentral = _lines->countByCentral();
    for (auto it = byCentral.begin(); it != byCentral.end(); ++it)
        counts.insert(it.key(), it.value());
    return counts;
}

QString CentralsQml::filterChipText() const
{
    // The filter may still hold the id of a central that no longer exists. It then finds nothing
    // and the chip says "todas", although filter() still returns that id.
    const std::optional<Central> selected =
        _notifier && _filter ? _notifier->byId(_filter->state()) : std::nullopt;
    return QStringLiteral("Central: ") +
           (selected ? morvane::displayText(selected->title()) : QStringLiteral("todas"));
}

bool CentralsQml::filterActive() const
{
    return _notifier && _filter && _notifier->byId(_filter->state()).has_value();
}

QVariantList CentralsQml::filterChoices(const QVariantMap &counts) const
{
    const auto entry = [](const QString &id, const QString &text, bool current) {
        return QVariantMap{{QStringLiteral("id"), id},
                           {QStringLiteral("text"), text},
                           {QStringLiteral("current"), current}};
    };
    const bool active = filterActive();
    const QString selected = filter();
    // "Todas" is marked as current whenever no existing central is filtered, so a leftover id does
    // not leave the menu without a selection.
    QVariantList choices{entry(QString(), QStringLiteral("Todas las centrales"), !active)};
    if (!_notifier)
        return choices;
    for (const Central &central : _notifier->state()) {
        // A central missing from `counts` yields an invalid QVariant, whose toInt() is 0, so it
        // shows as "Oficina (0)".
        choices.append(entry(central.id(),
                             morvane::displayText(central.title()) + QStringLiteral(" (") +
                                 QString::number(counts.value(central.id()).toInt()) +
                                 QLatin1Char(')'),
                             active && central.id() == selected));
    }
    return choices;
}

QVariant CentralsQml::central(const QString &id) const
{
    const std::optional<Central> found = _notifier ? _notifier->byId(id) : std::nullopt;
    return found ? QVariant::fromValue(*found) : QVariant();
}

QCoro::QmlTask CentralsQml::remove(const QString &id)
{
    QPointer<CentralsNotifier> notifier = _notifier;
    // The values go in as parameters so that they live in the coroutine's frame; captures of this
    // temporary lambda would be gone after the first wait.
    return [](QPointer<CentralsNotifier> notifier, QString id,
              CentralCleanup cleanup) -> QCoro::Task<QVariant> {
        // A throw in here, be it for the missing notifier or from the removal, ends up in the
        // Result given to the view. It also skips the cleanup, which therefore runs only after a
        // completed removal.
        auto removed = runGuarded([notifier, id, cleanup]() -> QCoro::Task<void> {
            if (!notifier)
                throw std::runtime_error("Las centrales ya no están disponibles");
            auto removeTask = notifier->remove(id);
            co_await removeTask;
            // Detached, so the view's answer neither waits for the cleanup nor reports how it
            // went.
            if (cleanup)
                detach(cleanup(id), QStringLiteral("Borrado de lo que era de la central"));
        });
        Result<void> result = co_await removed;
        co_return QVariant::fromValue(ActionResult::of(result));
    }(notifier, id, _cleanup);
}

} // namespace vintor
