/*
 * Chooses the line for a call by trying the asked line, then the one remembered for the number,
 * against the registrations, with the call account as the fallback.
 */
#include "features/dialer/domain/call_line.h"

#include <algorithm>

#include "vintor_namespace.h"

namespace vintor {

std::optional<QString> callLine(const CallLineChoice &choice, const SipState &state,
                                const std::optional<SipAccount> &callAccount)
{
    std::optional<QString> remembered;
    if (const auto it = choice.lastLines.constFind(choice.number); it != choice.lastLines.cend())
        remembered = *it;
    for (const std::optional<QString> &candidate : {choice.asked, remembered}) {
        // An empty or unregistered candidate passes the turn to the next one; the first registered
        // candidate ends the search, with or without a line.
        if (!candidate || candidate->isEmpty() || !state.isRegistered(*candidate))
            continue;
        if (choice.configured &&
            std::none_of(choice.configured->cbegin(), choice.configured->cend(),
                         [&](const SipAccountModel &line) { return line.id() == *candidate; }))
            return std::nullopt;
        return candidate;
    }
    if (callAccount)
        return callAccount->id();
    return std::nullopt;
}

} // namespace vintor
