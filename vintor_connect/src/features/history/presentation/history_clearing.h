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
class HistoryClearing : VINTOR_VIEW_OBJECT(HistoryViews, HistoryScreenSources)
{
    Q_OBJECT
    QML_ELEMENT
    /// The history's, handed over by the view that makes it.
    Q_PROPERTY(
        vintor::HistoryViews *sources READ sources WRITE setSources NOTIFY sourcesChanged REQUIRED)
public:
    /// Clears nothing until its `sources` are set.
    explicit HistoryClearing(QObject *parent = nullptr) : ViewObject(parent) {}
    explicit HistoryClearing(Sources sources, QObject *parent = nullptr);

    /// The question before clearing everything, or "" when there is nothing to clear.
    Q_INVOKABLE QString question() const;
    /// Clears every voice message (their files too), then the history.
    Q_INVOKABLE QCoro::QmlTask clearAll();

protected:
    void wire() override;
};

} // namespace vintor
