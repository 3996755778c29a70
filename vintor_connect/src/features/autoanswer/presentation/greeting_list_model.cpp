/*
 * Turns the greeting library and the lines' answering settings into display rows, and carries out
 * deleting a greeting and choosing the general one. A state change in either notifier rebuilds the
 * whole row list, so the "propia de" counts follow the settings as well as the library. Until the
 * sources are wired, the rows and the delete question are built as if the library were empty.
 */
#include "features/autoanswer/presentation/greeting_list_model.h"

#include "core/detach.h"
#include "features/call/call.h"

#include "vintor_namespace.h"

namespace vintor {

GreetingListModel::GreetingListModel(Sources sources, QObject *parent) : ViewObject(parent)
{
    take(std::move(sources));
}

void GreetingListModel::wire()
{
    follow(in().settings, &AutoAnswerNotifier::stateChanged, &GreetingListModel::_refresh);
    follow(in().greetings, &GreetingsNotifier::stateChanged, &GreetingListModel::_refresh);
    // Builds the first rows from the state already there, without waiting for a change.
    _refresh();
}

// Counts only lines that name this id themselves. A line with no greeting of its own uses the
// general one and is not counted.
int GreetingListModel::linesNaming(const QString &greetingId) const
{
    int count = 0;
    if (wired()) {
        for (const auto &[line, config] : in().settings->state())
            count += config.greetingId == greetingId ? 1 : 0;
    }
    return count;
}

void GreetingListModel::_refresh()
{
    const GreetingLibrary library = wired() ? in().greetings->state() : GreetingLibrary{};
    QList<GreetingRow> rows;
    for (const Greeting &greeting : library.greetings) {
        const bool general = library.generalId == greeting.id;
        // A 65 s greeting that two lines name gives "01:05 · propia de 2 líneas"; with no lines
        // naming it, that part is left out.
        QStringList parts{formatDuration(greeting.duration)};
        if (general)
            parts.append(QStringLiteral("General"));
        if (const int lines = linesNaming(greeting.id); lines > 0)
            parts.append(QStringLiteral("propia de ") + QString::number(lines) +
                         (lines == 1 ? QStringLiteral(" línea") : QStringLiteral(" líneas")));
        rows.append(GreetingRow{greeting.id, greeting.name, greeting.path,
                                parts.join(QStringLiteral(" · ")), general});
    }
    _rows.applyValues(rows, [](const GreetingRow &row) { return row.greetingId; });
}

QString GreetingListModel::deleteQuestion(const QString &greetingId) const
{
    const std::optional<Greeting> greeting =
        wired() ? in().greetings->state().byId(greetingId) : std::nullopt;
    QString text = QStringLiteral("Se borra \"") + (greeting ? greeting->name : QString()) +
                   QStringLiteral("\".");
    const int lines = linesNaming(greetingId);
    if (lines == 1)
        text += QStringLiteral(" La línea que la usaba pasa a la general.");
    else if (lines > 1)
        text += QStringLiteral(" Las ") + QString::number(lines) +
                QStringLiteral(" líneas que la usaban pasan a la general.");
    return text;
}

QCoro::QmlTask GreetingListModel::remove(const QString &greetingId)
{
    // The lambda captures nothing: its arguments are copied into the coroutine, so it does not
    // need this model after suspending. The settings go first, so no line still names the greeting
    // when it is removed.
    return [](QPointer<AutoAnswerNotifier> settings, QPointer<GreetingsNotifier> greetings,
              QString id) -> QCoro::Task<QVariant> {
        if (settings) {
            auto forgetting = settings->forgetGreeting(id);
            co_await forgetting;
        }
        // The QPointer is tested only now because the notifier may have been destroyed during the
        // wait above.
        if (greetings) {
            auto removing = greetings->remove(id);
            co_await removing;
        }
        co_return true;
    }(in().settings, in().greetings, greetingId);
}

void GreetingListModel::setGeneral(const QString &greetingId)
{
    if (wired())
        detach(in().greetings->setGeneral(greetingId),
               QStringLiteral("Elegir la grabación general"));
}

} // namespace vintor
