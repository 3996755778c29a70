#pragma once

#include "config/config_json.h"

#include <QList>
#include <QMetaType>
#include <QString>

#include <chrono>
#include <optional>

#include "vintor_namespace.h"

namespace vintor {

/// What the answering machine does once the greeting has played.
enum class AfterMessage { hangUp, keepOpen, record };

[[nodiscard]] QString memberName(AfterMessage after);

/// One line's answering-machine settings.
struct AutoAnswerConfig
{
    Q_GADGET
    Q_PROPERTY(bool enabled MEMBER enabled CONSTANT)
    Q_PROPERTY(int delaySeconds MEMBER delaySeconds CONSTANT)
    Q_PROPERTY(QString after READ _afterName CONSTANT)
    Q_PROPERTY(int maxRecordSeconds MEMBER maxRecordSeconds CONSTANT)
    /// Empty for the general greeting.
    Q_PROPERTY(QString greetingId READ _greetingIdText CONSTANT)
public:
    bool enabled = false;
    int delaySeconds = 15;
    AfterMessage after = AfterMessage::hangUp;
    int maxRecordSeconds = 60;
    /// None: the general greeting.
    std::optional<QString> greetingId;

    /// Throws std::invalid_argument for a value of the wrong type.
    [[nodiscard]] static AutoAnswerConfig fromJson(const MorvaneJson &json);
    [[nodiscard]] MorvaneJson toJson() const;
    /// Given values replace fields; `useGeneral` clears the greeting whatever else is given.
    [[nodiscard]] AutoAnswerConfig copyWith(std::optional<bool> enabled = std::nullopt,
                                            std::optional<int> delaySeconds = std::nullopt,
                                            std::optional<AfterMessage> after = std::nullopt,
                                            std::optional<int> maxRecordSeconds = std::nullopt,
                                            std::optional<QString> greetingId = std::nullopt,
                                            bool useGeneral = false) const;

    friend bool operator==(const AutoAnswerConfig &, const AutoAnswerConfig &) = default;

private:
    QString _afterName() const { return memberName(after); }
    QString _greetingIdText() const { return greetingId.value_or(QString()); }
};

/// One greeting recording; it owns the WAV file at `path`.
struct Greeting
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString path MEMBER path CONSTANT)
    Q_PROPERTY(qint64 durationMs READ _durationMs CONSTANT)
public:
    QString id;
    QString name;
    QString path;
    std::chrono::milliseconds duration{0};

    /// Throws std::invalid_argument without a text "id", "name" or "path".
    [[nodiscard]] static Greeting fromJson(const MorvaneJson &json);
    [[nodiscard]] MorvaneJson toJson() const;

    friend bool operator==(const Greeting &, const Greeting &) = default;

private:
    qint64 _durationMs() const { return duration.count(); }
};

/// The greetings in the order they were first saved, and the general one.
struct GreetingLibrary
{
    QList<Greeting> greetings;
    std::optional<QString> generalId;

    [[nodiscard]] static GreetingLibrary fromJson(const MorvaneJson &json);
    [[nodiscard]] MorvaneJson toJson() const;

    [[nodiscard]] std::optional<Greeting> byId(const std::optional<QString> &id) const;
    [[nodiscard]] std::optional<Greeting> general() const { return byId(generalId); }
    /// The line's chosen greeting while it exists, else the general one (which may be none).
    [[nodiscard]] std::optional<Greeting> forConfig(const AutoAnswerConfig &config) const;

    friend bool operator==(const GreetingLibrary &, const GreetingLibrary &) = default;
};

} // namespace vintor
