#pragma once

#include <QObject>
#include <QSet>
#include <QString>

#include "vintor_namespace.h"

namespace vintor {

/// An observable set of call ids, replaced whole on every change; empty at start.
class CallIdSet : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    [[nodiscard]] const QSet<QString> &ids() const { return _ids; }
    [[nodiscard]] bool contains(const QString &callId) const { return _ids.contains(callId); }

    /// Replaces the whole set; no signal when it is equal.
    void set(QSet<QString> ids);
    void add(const QString &callId);
    void remove(const QString &callId);

Q_SIGNALS:
    void stateChanged();

private:
    QSet<QString> _ids;
};

} // namespace vintor
