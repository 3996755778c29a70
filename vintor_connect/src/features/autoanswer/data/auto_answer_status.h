#pragma once

#include <QMap>
#include <QObject>
#include <QString>

#include <optional>

#include "vintor_namespace.h"

namespace vintor {

/// The status text the answering machine shows for each call it works on.
class AutoAnswerStatus : public QObject
{
    Q_OBJECT
public:
    using State = QMap<QString, QString>;
    [[nodiscard]] const State &state() const { return _state; }
    void set(const QString &callId, const std::optional<QString> &text);

Q_SIGNALS:
    void stateChanged();

private:
    State _state;
};

} // namespace vintor
