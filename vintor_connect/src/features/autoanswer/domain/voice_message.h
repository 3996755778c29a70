#pragma once

#include "config/config_json.h"
#include "storage/date_time.h"

#include <QString>

#include <chrono>
#include <optional>

#include "vintor_namespace.h"

namespace vintor {

/// A caller's message that the answering machine recorded, named by the call's id.
struct VoiceMessage
{
    QString id;
    QString accountId;
    QString remoteUser;
    std::optional<QString> remoteDisplayName;
    MorvaneDateTime receivedAt;
    std::chrono::milliseconds duration{0};
    QString path;
    bool heard = false;

    /// Throws std::invalid_argument without a text "id", "accountId", "remoteUser", "path" or
    /// a parsable "receivedAt".
    [[nodiscard]] static VoiceMessage fromJson(const MorvaneJson &json);
    [[nodiscard]] MorvaneJson toJson() const;

    friend bool operator==(const VoiceMessage &, const VoiceMessage &) = default;
};

} // namespace vintor
