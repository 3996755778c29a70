#pragma once

#include "config/config_json.h"
#include "storage/date_time.h"

#include <QString>

#include <optional>
#include <stdexcept>

namespace morvane {

/// How a user signed in.
enum class MorvaneAuthProvider { guest, email, google, apple, supabase, custom };

QString memberName(MorvaneAuthProvider provider);
/// "MorvaneAuthProvider." followed by the member's name.
QString toString(MorvaneAuthProvider provider);
/// The member whose name, in lower case, equals the trimmed text in lower case; `guest` for
/// nothing or no match.
MorvaneAuthProvider authProviderFromString(const std::optional<QString> &text);

/// A stored user that does not parse.
class MorvaneUserParseError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// The framework's user, as stored under "morvane_auth_current_user".
struct MorvaneUser
{
    QString id;
    std::optional<QString> email;
    QString displayName = QStringLiteral("Usuario");
    std::optional<QString> photoUrl;
    MorvaneAuthProvider provider = MorvaneAuthProvider::guest;
    bool isAnonymous = false;
    /// An object.
    MorvaneJson metadata = MorvaneJson::object();
    MorvaneDateTime createdAt;
    std::optional<MorvaneDateTime> lastSignInAt;

    /// Throws `MorvaneUserParseError` for a missing id or a value of the wrong type.
    static MorvaneUser fromJson(const MorvaneJson &json);
    /// All nine keys, absent optional fields as null.
    [[nodiscard]] MorvaneJson toJson() const;

    /// Field by field: metadata entry by entry whatever their order, date-times by instant and
    /// kind (local or UTC).
    friend bool operator==(const MorvaneUser &a, const MorvaneUser &b);
};

size_t qHash(const MorvaneUser &user, size_t seed = 0) noexcept;

} // namespace morvane
