#pragma once

#include "features/centrals/domain/central.h"

#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

#include "vintor_namespace.h"

namespace vintor {

/// What the central screens need of the lines that use the centrals; the lines' holder
/// implements it, so the centrals feature needs nothing of the accounts feature.
class CentralLines
{
public:
    virtual ~CentralLines() = default;

    /// Number of lines per central id; centrals without lines have no entry.
    [[nodiscard]] virtual QMap<QString, int> countByCentral() const = 0;
    /// Lays an edited central over its lines and registers the live ones again; gives the
    /// number of lines saved.
    virtual QCoro::Task<int> applyCentral(Central central) = 0;
    /// Calls `changed` (on `context`'s thread, while it lives) whenever the lines change.
    virtual QMetaObject::Connection onLinesChanged(QObject *context,
                                                   std::function<void()> changed) = 0;
};

} // namespace vintor
