/*
 * Converts the answering-machine settings and the greeting library to and from JSON, and picks the
 * greeting a line plays. Parsing throws std::invalid_argument on a wrong outer type, while some
 * fields merely fall back to a default. Greetings are referred to by id, and the lookup tolerates
 * ids that no longer match: forConfig tries the line's own greeting through byId and then the
 * general one.
 */
#include "features/autoanswer/domain/auto_answer_config.h"

#include <stdexcept>

#include "vintor_namespace.h"

namespace vintor {

namespace {

std::string missingText(const char *key)
{
    return std::string("greeting without a text ") + key;
}

// Absent and null both mean "not set", so the caller's default applies. A value such as 15.5 or
// "15" throws and is neither rounded nor converted.
std::optional<int> optionalInt(const MorvaneJson &json, const char *key)
{
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return std::nullopt;
    if (!it->is_number_integer())
        throw std::invalid_argument(std::string("answering-machine setting not an integer: ") +
                                    key);
    return it->get<int>();
}

} // namespace

// These names are both the stored form and what the screen uses: fromJson and
// AutoAnswerLineForm::setAfter match against them. If one were renamed, settings saved under the
// old name would load as hangUp.
QString memberName(AfterMessage after)
{
    switch (after) {
    case AfterMessage::hangUp:
        return QStringLiteral("hangUp");
    case AfterMessage::keepOpen:
        return QStringLiteral("keepOpen");
    case AfterMessage::record:
        return QStringLiteral("record");
    }
    return {};
}

AutoAnswerConfig AutoAnswerConfig::fromJson(const MorvaneJson &json)
{
    if (!json.is_object())
        throw std::invalid_argument("answering-machine settings are not an object");
    AutoAnswerConfig config;
    if (const auto it = json.find("enabled"); it != json.end() && !it->is_null()) {
        if (!it->is_boolean())
            throw std::invalid_argument("answering-machine enabled is not a truth value");
        config.enabled = it->get<bool>();
    }
    // These defaults repeat the member initializers in the header; if they drifted apart, an empty
    // object would load differently from a default-constructed config.
    config.delaySeconds = optionalInt(json, "delaySeconds").value_or(15);
    config.maxRecordSeconds = optionalInt(json, "maxRecordSeconds").value_or(60);
    // An unknown or non-text "after" keeps the default hangUp, unlike the other fields, where a
    // wrong type throws.
    if (const auto it = json.find("after"); it != json.end() && it->is_string()) {
        const QString name = QString::fromStdString(it->get<std::string>());
        for (AfterMessage a :
             {AfterMessage::hangUp, AfterMessage::keepOpen, AfterMessage::record}) {
            if (memberName(a) == name)
                config.after = a;
        }
    }
    if (const auto it = json.find("greetingId"); it != json.end() && !it->is_null()) {
        if (!it->is_string())
            throw std::invalid_argument("answering-machine greetingId is not a text");
        config.greetingId = QString::fromStdString(it->get<std::string>());
    }
    return config;
}

MorvaneJson AutoAnswerConfig::toJson() const
{
    MorvaneJson json = MorvaneJson::object();
    json["enabled"] = enabled;
    json["delaySeconds"] = delaySeconds;
    json["after"] = memberName(after).toStdString();
    json["maxRecordSeconds"] = maxRecordSeconds;
    // Without the key, fromJson restores no greetingId, which stands for the general greeting.
    if (greetingId)
        json["greetingId"] = greetingId->toStdString();
    return json;
}

// An absent argument keeps the field, and a zero or false counts as given: copyWith(std::nullopt,
// 0) changes only the delay. Since an absent greetingId also means "keep", clearing it needs the
// separate flag, applied last.
AutoAnswerConfig
AutoAnswerConfig::copyWith(std::optional<bool> enabled_, std::optional<int> delaySeconds_,
                           std::optional<AfterMessage> after_, std::optional<int> maxRecordSeconds_,
                           std::optional<QString> greetingId_, bool useGeneral) const
{
    AutoAnswerConfig next = *this;
    if (enabled_)
        next.enabled = *enabled_;
    if (delaySeconds_)
        next.delaySeconds = *delaySeconds_;
    if (after_)
        next.after = *after_;
    if (maxRecordSeconds_)
        next.maxRecordSeconds = *maxRecordSeconds_;
    if (greetingId_)
        next.greetingId = greetingId_;
    if (useGeneral)
        next.greetingId.reset();
    return next;
}

Greeting Greeting::fromJson(const MorvaneJson &json)
{
    if (!json.is_object())
        throw std::invalid_argument("a greeting is not an object");
    Greeting greeting;
    greeting.id = morvane_json::requiredText(json, "id", missingText);
    greeting.name = morvane_json::requiredText(json, "name", missingText);
    greeting.path = morvane_json::requiredText(json, "path", missingText);
    // A missing or non-integer duration leaves 0 and does not reject the greeting.
    if (const auto it = json.find("durationMs"); it != json.end() && it->is_number_integer())
        greeting.duration = std::chrono::milliseconds(it->get<qint64>());
    return greeting;
}

MorvaneJson Greeting::toJson() const
{
    return MorvaneJson{{"id", id.toStdString()},
                       {"name", name.toStdString()},
                       {"path", path.toStdString()},
                       {"durationMs", qint64(duration.count())}};
}

GreetingLibrary GreetingLibrary::fromJson(const MorvaneJson &json)
{
    if (!json.is_object())
        throw std::invalid_argument("the greeting library is not an object");
    GreetingLibrary library;
    if (const auto it = json.find("greetings"); it != json.end() && it->is_array()) {
        // Elements that are not objects are skipped, but an object that Greeting::fromJson rejects
        // fails the whole library.
        for (const MorvaneJson &element : *it) {
            if (element.is_object())
                library.greetings.append(Greeting::fromJson(element));
        }
    }
    // Must come after the greetings are read, because byId searches the list just filled. An id
    // that matches none of them is dropped, leaving the library without a general greeting.
    if (const auto it = json.find("generalId"); it != json.end() && it->is_string()) {
        const QString id = QString::fromStdString(it->get<std::string>());
        if (library.byId(id))
            library.generalId = id;
    }
    return library;
}

MorvaneJson GreetingLibrary::toJson() const
{
    MorvaneJson list = MorvaneJson::array();
    for (const Greeting &greeting : greetings)
        list.push_back(greeting.toJson());
    MorvaneJson json = MorvaneJson::object();
    json["greetings"] = std::move(list);
    if (generalId)
        json["generalId"] = generalId->toStdString();
    return json;
}

// Takes an optional so that greetingId and generalId can be passed as they are. The first match
// wins and is returned as a copy.
std::optional<Greeting> GreetingLibrary::byId(const std::optional<QString> &id) const
{
    if (!id)
        return std::nullopt;
    for (const Greeting &greeting : greetings) {
        if (greeting.id == *id)
            return greeting;
    }
    return std::nullopt;
}

// With greetings a and b, a being the general, a config that names b gets b. Once b is gone the
// same config gets a, without having to be rewritten.
std::optional<Greeting> GreetingLibrary::forConfig(const AutoAnswerConfig &config) const
{
    if (auto own = byId(config.greetingId))
        return own;
    return general();
}

} // namespace vintor
