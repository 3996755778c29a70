#pragma once

#include "features/autoanswer/autoanswer.h"
#include "features/lines/domain/line_mode.h"
#include "storage/stored_setting.h"

#include <QMap>
#include <QObject>

#include <qcoro/qcorotask.h>

#include "vintor_namespace.h"

namespace vintor {

/// The lines' explicit modes ("vintor_line_modes", {line id: member name}). `normal` is
/// never held: setting it removes the line's entry.
class LineModesNotifier : public QObject
{
    Q_OBJECT
public:
    using State = QMap<QString, LineMode>;
    static inline const QString storageKey = QStringLiteral("vintor_line_modes");

    explicit LineModesNotifier(QObject *parent = nullptr);

    [[nodiscard]] const State &state() const { return _setting.value(); }
    [[nodiscard]] bool isLoaded() const { return _setting.isLoaded(); }
    QCoro::Task<void> set(QString lineId, LineMode mode);

Q_SIGNALS:
    void stateChanged();
    void loaded();

private:
    StoredSetting<State> _setting;
};

/// Whether the automatic answers act only while no other call is in progress
/// ("vintor_auto_one_at_a_time", {"enabled": truth value}).
class AutoAnswerOneAtATimeNotifier : public QObject
{
    Q_OBJECT
public:
    static inline const QString storageKey = QStringLiteral("vintor_auto_one_at_a_time");

    explicit AutoAnswerOneAtATimeNotifier(QObject *parent = nullptr);

    [[nodiscard]] bool state() const { return _setting.value(); }
    [[nodiscard]] bool isLoaded() const { return _setting.isLoaded(); }
    QCoro::Task<void> set(bool enabled);

Q_SIGNALS:
    void stateChanged();

private:
    StoredSetting<bool> _setting;
};

/// The row actions shown as buttons in each line's row ("vintor_line_actions",
/// {"visible": [member names]}), in the order they were added. The stored list replaces the
/// initial one once read.
class VisibleLineActionsNotifier : public QObject
{
    Q_OBJECT
public:
    using State = QList<LineAction>;
    static inline const QString storageKey = QStringLiteral("vintor_line_actions");
    /// Call, do not disturb, answering machine and audio profile.
    [[nodiscard]] static State initial();

    explicit VisibleLineActionsNotifier(QObject *parent = nullptr);

    [[nodiscard]] const State &state() const { return _setting.value(); }
    [[nodiscard]] bool isLoaded() const { return _setting.isLoaded(); }
    [[nodiscard]] bool isVisible(LineAction action) const { return state().contains(action); }
    /// Adds or removes the action, then writes the set (a failed write is ignored).
    QCoro::Task<void> setVisible(LineAction action, bool visible);
    QCoro::Task<void> load() const { return _setting.load(); }

Q_SIGNALS:
    void stateChanged();

private:
    StoredSetting<State> _setting;
};

/// The holders a line's mode is made of.
struct LineModeSources
{
    LineModesNotifier &modes;
    AutoAnswerNotifier &autoAnswer;
    GreetingsNotifier &greetings;
};

/// The line's effective mode: its explicit mode, else the answering machine when it is
/// enabled and has a greeting to play, else normal.
[[nodiscard]] LineMode lineMode(const LineModeSources &sources, const QString &lineId);

/// Sets the line's mode; false (nothing changed) when the answering machine is chosen for a
/// line without a greeting. Choosing the answering machine enables it, any other mode
/// disables it.
QCoro::Task<bool> setLineMode(LineModeSources sources, QString lineId, LineMode mode);

} // namespace vintor
