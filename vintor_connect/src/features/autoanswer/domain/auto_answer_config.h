#pragma once

#include "config/config_json.h"

#include <QList>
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
};

/// One greeting recording; it owns the WAV file at `path`.
struct Greeting
{
    QString id;
    QString name;
    QString path;
    std::chrono::milliseconds duration{0};

    /// Throws std::invalid_argument without a text "id", "name" or "path".
    [[nodiscard]] static Greeting fromJson(const MorvaneJson &json);
    [[nodiscard]] MorvaneJson toJson() const;

    friend bool operator==(const Greeting &, const Greeting &) = default;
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
