/*
 * Turns an exception that escaped detached work into a DetachedError and hands it to the one
 * process-wide sink, or prints it as a warning while that sink is empty.
 */
#include "core/detach.h"

#include "core/result.h"

#include <QDebug>
#include <QFileInfo>

namespace morvane {

namespace {

DetachedErrorSink &sink()
{
    // Built on the first call, so a sink can be installed even while other files' static objects
    // are still being constructed.
    static DetachedErrorSink current;
    return current;
}

} // namespace

void setDetachedErrorSink(DetachedErrorSink next)
{
    sink() = std::move(next);
}

QString describePlace(const std::source_location &where)
{
    return QFileInfo(QString::fromUtf8(where.file_name())).fileName() + QLatin1Char(':') +
           QString::number(where.line());
}

void reportDetachedError(const QString &what, const std::exception_ptr &thrown,
                         std::source_location where)
{
    const DetachedError error{what, describeThrown(thrown), describePlace(where)};
    if (const DetachedErrorSink &current = sink())
        current(error);
    else
        qWarning().noquote() << error.what + QStringLiteral(": ") + error.error +
                                    QStringLiteral(" (") + error.startedAt + QLatin1Char(')');
}

} // namespace morvane
