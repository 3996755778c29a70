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

/// What the device list shows: the engine's devices once read, whether a reading is under way,
/// and why the last one failed.
struct AudioDevicesState
{
    /// Empty while a reading is under way and after a failed one.
    QList<AudioDevice> devices;
    bool loading = false;
    /// The engine's message when the last reading failed.
    std::optional<QString> error;

    friend bool operator==(const AudioDevicesState &, const AudioDevicesState &) = default;
};

/// The sound devices the engine sees, asked (with a rescan) on the first `load` and kept until
/// `invalidate` asks again. Nothing is asked before a reader needs the list, so creating the
/// holder does not start the engine.
class AudioDevicesNotifier : public QObject
{
    Q_OBJECT
public:
    explicit AudioDevicesNotifier(SipEngine &engine, QObject *parent = nullptr);

    [[nodiscard]] const AudioDevicesState &state() const { return _state; }
    /// A reading has ended, with the devices or with a failure.
    [[nodiscard]] bool isLoaded() const { return _requested && !_state.loading; }

    /// Asks the engine once; later calls complete at once. A failure ends the reading with
    /// its message (and is printed); a later `invalidate` asks again.
    void load();
    /// Asks the engine again, with a rescan ("Buscar de nuevo"); the state shows it loading
    /// at once.
    void invalidate();

Q_SIGNALS:
    void stateChanged();

private:
    QCoro::Task<void> _fetch(quint64 ticket);
    void _start();
    void _publish(AudioDevicesState state);

    QPointer<SipEngine> _engine;
    AudioDevicesState _state;
    bool _requested = false;
    /// The latest reading's number: an older one that ends later changes nothing.
    quint64 _ticket = 0;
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
