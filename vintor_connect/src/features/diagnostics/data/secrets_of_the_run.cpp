/*
 * Keeps one list of distinct, non-empty secrets for the whole process, with a mutex guarding both
 * adding and reading.
 */
#include "features/diagnostics/data/secrets_of_the_run.h"

#include <QMutex>
#include <QMutexLocker>

#include "vintor_namespace.h"

namespace vintor {

namespace {

struct Secrets
{
    QMutex mutex;
    QStringList list;
};

Secrets &secrets()
{
    static Secrets instance;
    return instance;
}

} // namespace

void rememberSecret(const QString &secret)
{
    if (secret.isEmpty())
        return;
    Secrets &s = secrets();
    const QMutexLocker lock(&s.mutex);
    if (!s.list.contains(secret))
        s.list << secret;
}

QStringList secretsOfTheRun()
{
    Secrets &s = secrets();
    const QMutexLocker lock(&s.mutex);
    // The copy is made before the lock is released, so callers can use it freely.
    return s.list;
}

} // namespace vintor
