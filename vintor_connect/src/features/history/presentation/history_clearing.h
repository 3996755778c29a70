#pragma once

#include "features/history/presentation/history_screen_model.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>

#include <QCoroQmlTask>

#include "vintor_namespace.h"

namespace vintor {

/// The clearing of the whole history and every voice message, as the dialog that asks for it
/// sees it (the history screen's and the settings screen's).
class HistoryClearing : public QObject
{
    Q_OBJECT
    QML_ELEMENT
public:
    /// Over the history screen's sources handed to the views.
    explicit HistoryClearing(QObject *parent = nullptr);
    HistoryClearing(const HistoryScreenSources &sources, QObject *parent = nullptr);

    /// The question before clearing everything, or "" when there is nothing to clear.
    Q_INVOKABLE QString question() const;
    /// Clears every voice message (their files too), then the history.
    Q_INVOKABLE QCoro::QmlTask clearAll();

private:
    QPointer<CallHistoryNotifier> _history;
    QPointer<VoiceMessagesNotifier> _messages;
};

} // namespace vintor
