/*
 * Words the question asked before the whole history is cleared, and clears the voice messages and
 * then the calls in one task.
 */
#include "features/history/presentation/history_clearing.h"

#include "vintor_namespace.h"

namespace vintor {

HistoryClearing::HistoryClearing(Sources sources, QObject *parent) : ViewObject(parent)
{
    take(std::move(sources));
}

void HistoryClearing::wire()
{
    watch(in().history);
    watch(in().messages);
}

QString HistoryClearing::question() const
{
    if (!wired())
        return {};
    const qsizetype calls = in().history->state().size();
    const qsizetype messages = in().messages->state().size();
    if (calls == 0 && messages == 0)
        return {};
    // Three calls and one message give "Se borran las 3 llamadas del historial, de todas las
    // líneas, y el mensaje que dejaron. No se puede deshacer."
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
    // The sources are passed as parameters, which the coroutine keeps in its own frame; captures
    // would die with the lambda. Each pointer is checked right before use, as the history may go
    // while the messages are being cleared.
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
    }(wired() ? in().history : nullptr, wired() ? in().messages : nullptr);
}

} // namespace vintor
