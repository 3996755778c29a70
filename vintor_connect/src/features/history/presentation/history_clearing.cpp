#include "features/history/presentation/history_clearing.h"

#include "vintor_namespace.h"

namespace vintor {

HistoryClearing::HistoryClearing(QObject *parent) : QObject(parent) {}

HistoryClearing::HistoryClearing(const HistoryScreenSources &sources, QObject *parent)
    : QObject(parent), _history(sources.history), _messages(sources.messages)
{
}

void HistoryClearing::setSources(HistoryViews *views)
{
    if (!takeViewSources(_given, views))
        return;
    _history = views->sources().history;
    _messages = views->sources().messages;
    Q_EMIT sourcesChanged();
}

QString HistoryClearing::question() const
{
    const qsizetype calls = _history ? _history->state().size() : 0;
    const qsizetype messages = _messages ? _messages->state().size() : 0;
    if (calls == 0 && messages == 0)
        return {};
    QString text =
        QStringLiteral("Se borran ") +
        (calls == 1 ? QStringLiteral("la llamada") : QStringLiteral("las %1 llamadas").arg(calls)) +
        QStringLiteral(" del historial, de todas las líneas");
    if (messages == 1)
        text += QStringLiteral(", y el mensaje que dejaron");
    else if (messages > 1)
        text += QStringLiteral(", y los %1 mensajes que dejaron").arg(messages);
    return text + QStringLiteral(". No se puede deshacer.");
}

QCoro::QmlTask HistoryClearing::clearAll()
{
    return [](QPointer<CallHistoryNotifier> history,
              QPointer<VoiceMessagesNotifier> messages) -> QCoro::Task<QVariant> {
        if (messages) {
            auto clearing = messages->clear();
            co_await clearing;
        }
        if (history) {
            auto clearing = history->clear();
            co_await clearing;
        }
        co_return QVariant::fromValue(ActionResult{});
    }(_history, _messages);
}

} // namespace vintor
