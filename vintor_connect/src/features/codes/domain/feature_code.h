#pragma once

#include "config/config_json.h"
#include "core/result.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>
#include <utility>
#include <vector>

#include "vintor_namespace.h"

namespace vintor {

/// How a code is used: placed as a call from the dial pad, or sent as tones during a call.
enum class FeatureCodeKind { dial, inCall };
/// How a code resolved for one central relates to the general list.
enum class FeatureCodeOrigin { general, overridden, hidden, centralOnly };

[[nodiscard]] QString memberName(FeatureCodeKind kind);
[[nodiscard]] QString memberName(FeatureCodeOrigin origin);

/// A PBX feature code (star code). Immutable. A code with no central is general; one with a
/// central adapts the general code of the same id there (or is that central's own), and a
/// hidden one hides it there. "{}" in the code marks where an asked value goes.
class FeatureCode
{
    Q_GADGET
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(QString label READ label CONSTANT)
    Q_PROPERTY(QString code READ code CONSTANT)
    Q_PROPERTY(QString kind READ _kindName CONSTANT)
    Q_PROPERTY(QString group READ group CONSTANT)
    Q_PROPERTY(QString description READ _descriptionText CONSTANT)
    Q_PROPERTY(QString argLabel READ _argLabelText CONSTANT)
    Q_PROPERTY(QString centralId READ _centralIdText CONSTANT)
    Q_PROPERTY(bool hidden READ hidden CONSTANT)
    Q_PROPERTY(bool needsArgument READ needsArgument CONSTANT)
public:
    struct Fields
    {
        QString id;
        QString label;
        QString code;
        FeatureCodeKind kind = FeatureCodeKind::dial;
        QString group = QStringLiteral("Otros");
        std::optional<QString> description;
        std::optional<QString> argLabel;
        std::optional<QString> centralId;
        bool hidden = false;

        friend bool operator==(const Fields &, const Fields &) = default;
    };

    FeatureCode() = default;
    explicit FeatureCode(Fields fields) : _f(std::move(fields)) {}

    /// The id of a code added by the user: "custom-" + the current microseconds.
    [[nodiscard]] static QString newId();

    /// "id", "label" and "code" must be texts and the code may hold only the characters of a
    /// feature code; "group", "description", "argLabel", "centralId" texts or absent, "hidden"
    /// a truth value or absent. Anything else throws std::invalid_argument. "kind" other than
    /// the exact member names is dial.
    [[nodiscard]] static FeatureCode fromJson(const MorvaneJson &json);
    /// The keys in field order; "description", "argLabel", "centralId" only when set,
    /// "hidden" only when true.
    [[nodiscard]] MorvaneJson toJson() const;

    [[nodiscard]] const QString &id() const { return _f.id; }
    [[nodiscard]] const QString &label() const { return _f.label; }
    [[nodiscard]] const QString &code() const { return _f.code; }
    [[nodiscard]] FeatureCodeKind kind() const { return _f.kind; }
    [[nodiscard]] const QString &group() const { return _f.group; }
    [[nodiscard]] const std::optional<QString> &description() const { return _f.description; }
    [[nodiscard]] const std::optional<QString> &argLabel() const { return _f.argLabel; }
    [[nodiscard]] const std::optional<QString> &centralId() const { return _f.centralId; }
    [[nodiscard]] bool hidden() const { return _f.hidden; }
    [[nodiscard]] const Fields &fields() const { return _f; }

    /// The code holds "{}".
    [[nodiscard]] bool needsArgument() const;
    /// The code with every "{}" replaced by the argument trimmed (removed without one).
    [[nodiscard]] QString resolve(const QString &argument = QString()) const;
    /// `resolve`, refused with a message for the user unless the result is a non-empty dial
    /// string (0-9, "*", "#", "+"): what may be handed to the engine.
    [[nodiscard]] Result<QString> dialText(const QString &argument = QString()) const;
    /// The hiding marker of this code for a central (this code's own when none is given).
    [[nodiscard]] FeatureCode copyWith(std::optional<QString> centralId = std::nullopt) const;

    friend bool operator==(const FeatureCode &, const FeatureCode &) = default;

private:
    QString _kindName() const { return memberName(_f.kind); }
    QString _descriptionText() const { return _f.description.value_or(QString()); }
    QString _argLabelText() const { return _f.argLabel.value_or(QString()); }
    QString _centralIdText() const { return _f.centralId.value_or(QString()); }

    Fields _f;
};

/// Why a code text cannot be kept (a character other than 0-9, "*", "#", "+", "{", "}"), as a
/// message for the user; nothing when it can.
[[nodiscard]] std::optional<QString> featureCodeRefusal(const QString &code);

/// A code as it applies to one central, with how it relates to the general list and, for an
/// overridden or hidden one, the general code it adapts.
class ResolvedFeatureCode
{
    Q_GADGET
    Q_PROPERTY(vintor::FeatureCode code MEMBER code CONSTANT)
    Q_PROPERTY(QString origin READ _originName CONSTANT)
    Q_PROPERTY(QVariant base READ _baseValue CONSTANT)
public:
    FeatureCode code;
    FeatureCodeOrigin origin = FeatureCodeOrigin::general;
    std::optional<FeatureCode> base;

    friend bool operator==(const ResolvedFeatureCode &, const ResolvedFeatureCode &) = default;

private:
    QString _originName() const { return memberName(origin); }
    QVariant _baseValue() const { return base ? QVariant::fromValue(*base) : QVariant(); }
};

/// The 28 built-in general codes, in their list order.
[[nodiscard]] const QList<FeatureCode> &builtInFeatureCodes();

/// The codes that apply to a central, with their origins: the general codes in order (each
/// replaced or marked hidden by the central's entry of its id, the later entry winning), then
/// the central's own visible codes. With no central, the general codes as they are.
[[nodiscard]] QList<ResolvedFeatureCode>
resolveFeatureCodes(const QList<FeatureCode> &codes, const std::optional<QString> &centralId);

/// The codes a user can use on a line of that central: the resolved ones that are not hidden.
[[nodiscard]] QList<FeatureCode> featureCodesFor(const QList<FeatureCode> &codes,
                                                 const std::optional<QString> &centralId);

/// The groups in the order each first occurs, each with its codes in list order.
[[nodiscard]] std::vector<std::pair<QString, QList<FeatureCode>>>
groupFeatureCodes(const QList<FeatureCode> &codes);

} // namespace vintor

Q_DECLARE_METATYPE(vintor::FeatureCode)
Q_DECLARE_METATYPE(vintor::ResolvedFeatureCode)
