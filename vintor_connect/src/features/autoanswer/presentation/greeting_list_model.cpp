#include "features/autoanswer/presentation/greeting_list_model.h"

#include "core/detach.h"
#include "features/call/call.h"

#include "vintor_namespace.h"

namespace vintor {

GreetingListModel::GreetingListModel(QObject *parent)
    : GreetingListModel(AutoAnswerViewSources{}, parent)
{
}

GreetingListModel::GreetingListModel(const AutoAnswerViewSources &sources, QObject *parent)
    : QObject(parent), _sources(sources)
{
    _start();
}

void GreetingListModel::setSources(AutoAnswerViews *views)
{
    if (!takeViewSources(_given, views))
        return;
    _sources = views->sources();
    _start();
    Q_EMIT sourcesChanged();
}

void GreetingListModel::_start()
{
    if (_sources.settings)
        connect(_sources.settings, &AutoAnswerNotifier::stateChanged, this,
                &GreetingListModel::_refresh);
    if (_sources.greetings)
        connect(_sources.greetings, &GreetingsNotifier::stateChanged, this,
                &GreetingListModel::_refresh);
    _refresh();
}

int GreetingListModel::linesNaming(const QString &greetingId) const
{
    int count = 0;
    if (_sources.settings) {
        for (const auto &[line, config] : _sources.settings->state())
            count += config.greetingId == greetingId ? 1 : 0;
    }
    return count;
}

void GreetingListModel::_refresh()
{
    const GreetingLibrary library =
        _sources.greetings ? _sources.greetings->state() : GreetingLibrary{};
    QList<GreetingRow> rows;
    for (const Greeting &greeting : library.greetings) {
        const bool general = library.generalId == greeting.id;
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
        _sources.greetings ? _sources.greetings->state().byId(greetingId) : std::nullopt;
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
    return [](QPointer<AutoAnswerNotifier> settings, QPointer<GreetingsNotifier> greetings,
              QString id) -> QCoro::Task<QVariant> {
        if (settings) {
            auto forgetting = settings->forgetGreeting(id);
            co_await forgetting;
        }
        if (greetings) {
            auto removing = greetings->remove(id);
            co_await removing;
        }
        co_return true;
    }(_sources.settings, _sources.greetings, greetingId);
}

void GreetingListModel::setGeneral(const QString &greetingId)
{
    if (_sources.greetings)
        detach(_sources.greetings->setGeneral(greetingId),
               QStringLiteral("Elegir la grabación general"));
}

} // namespace vintor
