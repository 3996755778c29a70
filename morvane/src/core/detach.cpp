#include "core/detach.h"

#include "core/result.h"

#include <QDebug>

namespace morvane {

namespace {

DetachedErrorSink &sink()
{
    static DetachedErrorSink current;
    return current;
}

} // namespace

void setDetachedErrorSink(DetachedErrorSink next)
{
    sink() = std::move(next);
}

void reportDetachedError(const QString &what, const std::exception_ptr &thrown)
{
    const QString error = describeThrown(thrown);
    if (const DetachedErrorSink &current = sink())
        current(what, error);
    else
        qWarning().noquote() << what + QStringLiteral(": ") + error;
}

} // namespace morvane
