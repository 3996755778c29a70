#pragma once

#include "features/autoanswer/domain/auto_answer_config.h"
#include "storage/stored_setting.h"

#include <QList>
#include <QObject>

#include <qcoro/qcorotask.h>

#include <utility>

#include "vintor_namespace.h"

namespace vintor {

/// Every configured line's answering-machine settings, in the order the lines were first
/// configured, stored as {line id: settings} under "vintor_auto_answer".
class AutoAnswerNotifier : public QObject
{
    Q_OBJECT
public:
    using State = QList<std::pair<QString, AutoAnswerConfig>>;
    static inline const QString storageKey = QStringLiteral("vintor_auto_answer");

    explicit AutoAnswerNotifier(QObject *parent = nullptr);

    [[nodiscard]] const State &state() const { return _setting.value(); }
    [[nodiscard]] bool isLoaded() const { return _setting.isLoaded(); }
    /// The line's settings, or the defaults.
    [[nodiscard]] AutoAnswerConfig of(const QString &lineId) const;
    [[nodiscard]] bool has(const QString &lineId) const;

    QCoro::Task<void> save(QString lineId, AutoAnswerConfig config);
    QCoro::Task<void> remove(QString lineId);
    /// Lines naming the greeting fall back to the general one; nothing is written when none
    /// names it.
    QCoro::Task<void> forgetGreeting(QString greetingId);

Q_SIGNALS:
    void stateChanged();
    void loaded();

private:
    StoredSetting<State> _setting;
};

/// The greeting library ("vintor_greetings"). Each greeting owns its file, deleted after the
/// change that releases it is written.
class GreetingsNotifier : public QObject
{
    Q_OBJECT
public:
    static inline const QString storageKey = QStringLiteral("vintor_greetings");

    explicit GreetingsNotifier(QObject *parent = nullptr);

    [[nodiscard]] const GreetingLibrary &state() const { return _setting.value(); }
    [[nodiscard]] bool isLoaded() const { return _setting.isLoaded(); }

    /// Appends or replaces by id; the first greeting saved while none is general becomes it.
    QCoro::Task<void> save(Greeting greeting);
    QCoro::Task<void> setGeneral(QString id);
    QCoro::Task<void> remove(QString id);

Q_SIGNALS:
    void stateChanged();
    void loaded();

private:
    StoredSetting<GreetingLibrary> _setting;
};

/// The greeting the line's answering machine would play: its own while it exists, else the
/// general one; none when neither exists.
[[nodiscard]] std::optional<Greeting> lineGreeting(const AutoAnswerNotifier &settings,
                                                   const GreetingsNotifier &greetings,
                                                   const QString &lineId);

} // namespace vintor
