#pragma once

#include <QObject>
#include <QtQmlIntegration/qqmlintegration.h>

namespace vintor {

/// An observable truth value kept in memory only (false at start), e.g. whether the calls
/// overlay is open.
class FlagHolder : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool value READ value WRITE set NOTIFY valueChanged)
public:
    using QObject::QObject;

    [[nodiscard]] bool value() const { return _value; }
    /// Signals only when the value changes.
    void set(bool value)
    {
        if (value == _value)
            return;
        _value = value;
        Q_EMIT valueChanged();
    }

Q_SIGNALS:
    void valueChanged();

private:
    bool _value = false;
};

} // namespace vintor
