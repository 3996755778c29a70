#pragma once

#include <QDateTime>
#include <QString>

#include <utility>

#include "vintor_namespace.h"

namespace vintor {

/// One line of the diagnostic log.
class DiagnosticEntry
{
public:
    DiagnosticEntry(QDateTime time, QString tag, QString message)
        : _time(std::move(time)), _tag(std::move(tag)), _message(std::move(message))
    {
    }

    [[nodiscard]] const QDateTime &time() const { return _time; }
    [[nodiscard]] const QString &tag() const { return _tag; }
    [[nodiscard]] const QString &message() const { return _message; }

    /// "HH:mm:ss.zzz [tag] message", the message unchanged (line breaks included).
    [[nodiscard]] QString toString() const;

    friend bool operator==(const DiagnosticEntry &, const DiagnosticEntry &) = default;

private:
    QDateTime _time;
    QString _tag;
    QString _message;
};

} // namespace vintor
