#pragma once

#include "sip_engine.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <optional>

#include <qcoro/qcorotask.h>

#include "vintor_namespace.h"

namespace vintor {

/// The sound devices the engine sees, asked (with a rescan) on the first `load` and kept until
/// `invalidate` asks again. Nothing is asked before a reader needs the list, so creating the
/// holder does not start the engine.
class AudioDevicesNotifier : public QObject
{
    Q_OBJECT
public:
    explicit AudioDevicesNotifier(SipEngine &engine, QObject *parent = nullptr);

    [[nodiscard]] const QList<AudioDevice> &state() const { return _devices; }
    [[nodiscard]] bool isLoaded() const { return _loaded; }

    /// Asks the engine once; later calls complete at once. An engine failure is printed and
    /// leaves the list as it was (a later `invalidate` asks again).
    void load();
    /// Asks the engine again, with a rescan ("Buscar de nuevo").
    void invalidate();

Q_SIGNALS:
    void stateChanged();

private:
    QCoro::Task<void> _fetch();

    QPointer<SipEngine> _engine;
    QList<AudioDevice> _devices;
    bool _requested = false;
    bool _loaded = false;
};

/// The file names of the engine's built-in ringtones that are installed, asked once.
class BuiltInRingtonesNotifier : public QObject
{
    Q_OBJECT
public:
    explicit BuiltInRingtonesNotifier(SipEngine &engine, QObject *parent = nullptr);

    [[nodiscard]] const QStringList &state() const { return _names; }
    [[nodiscard]] bool isLoaded() const { return _loaded; }
    /// Asks the engine the first time; later calls do nothing.
    void load();

Q_SIGNALS:
    void stateChanged();

private:
    QCoro::Task<void> _fetch();

    QPointer<SipEngine> _engine;
    QStringList _names;
    bool _requested = false;
    bool _loaded = false;
};

/// The imported ringtones: the sorted paths of the files directly in the ringtones folder,
/// listed when created and again on `invalidate` (after an import).
class CustomRingtonesNotifier : public QObject
{
    Q_OBJECT
public:
    explicit CustomRingtonesNotifier(QObject *parent = nullptr);

    [[nodiscard]] const QStringList &state() const { return _paths; }
    void invalidate();

Q_SIGNALS:
    void stateChanged();

private:
    QStringList _paths;
};

/// The latest audio notice for the user (a missing device), or none. The shell shows it as a
/// warning and sets it back to none.
class AudioNoticeNotifier : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    [[nodiscard]] const std::optional<QString> &state() const { return _notice; }
    /// Publishes a notice; every call is a new notice, even with the text of the last one.
    void publish(const QString &notice);
    void clear();

Q_SIGNALS:
    void stateChanged();

private:
    std::optional<QString> _notice;
};

} // namespace vintor
