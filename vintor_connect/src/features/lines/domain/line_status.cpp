/*
 * Derives what the line list shows from each LineStatus: its state, rank and last activity, then
 * which lines pass the filters and in what order. filterLines normalises the query, keeps lines
 * through lineKept and sorts them with before. sortsAlike compares the values that ordering
 * depends on, while countLines and lineTags summarise a list without changing it.
 */
#include "features/lines/domain/line_status.h"

#include <algorithm>

#include "vintor_namespace.h"

namespace vintor {

namespace {

// Dividing by 1000 turns the tick count into milliseconds and drops the remainder: 1234567 becomes
// 1234.
QDateTime toDateTime(const MorvaneDateTime &time)
{
    const auto micros = time.instant().time_since_epoch().count();
    return QDateTime::fromMSecsSinceEpoch(micros / 1000);
}

/// Titles are compared by UTF-16 code unit after lower-casing: no locale collation.
bool titleBefore(const LineStatus &a, const LineStatus &b)
{
    return a.account.account().title().toLower() < b.account.account().title().toLower();
}

// Ringing lines come first under every sort order; the chosen order applies only between lines
// that both ring or both do not.
bool before(const LineStatus &a, const LineStatus &b, LineSort sort)
{
    if (a.isRinging() != b.isRinging())
        return a.isRinging();
    switch (sort) {
    case LineSort::name:
        return titleBefore(a, b);
    case LineSort::status:
        if (a.statusRank() != b.statusRank())
            return a.statusRank() < b.statusRank();
        return titleBefore(a, b);
    case LineSort::activity: {
        const auto ta = a.lastActivity();
        const auto tb = b.lastActivity();
        if (!ta && !tb)
            return titleBefore(a, b);
        // Exactly one line has activity here, and that one goes first. Lines without activity
        // therefore gather at the end, ordered by title.
        if (!ta || !tb)
            return bool(ta);
        // Newest first. Equal times count as a tie, for which the stable sort keeps the input
        // order.
        return *ta > *tb;
    }
    }
    return false;
}

// The query must already be lower-cased, because only the texts are lowered here. A match anywhere
// inside one text is enough; words are not matched across two texts.
bool containsQuery(const LineStatus &line, const QHash<QString, QString> &centralNames,
                   const QString &query)
{
    const SipAccount &account = line.account.account();
    QStringList texts{account.title(), account.username(), account.domain(),
                      account.label().value_or(QString())};
    texts += account.tags();
    // A central id with no known name adds an empty text, which cannot contain the non-empty
    // needle lineKept passes.
    if (const auto &central = line.account.centralId())
        texts << centralNames.value(*central);
    return std::any_of(texts.cbegin(), texts.cend(),
                       [&](const QString &text) { return text.toLower().contains(query); });
}

} // namespace

bool LineStatus::isRegistered() const
{
    return registration.status() == RegistrationStatus::registered;
}

bool LineStatus::isRinging() const
{
    return std::any_of(calls.cbegin(), calls.cend(),
                       [](const SipCall &call) { return call.state() == CallState::incoming; });
}

// Any state other than incoming counts, so a line with one ringing and one connected call is both
// isRinging and inCall.
bool LineStatus::inCall() const
{
    return std::any_of(calls.cbegin(), calls.cend(),
                       [](const SipCall &call) { return call.state() != CallState::incoming; });
}

std::optional<SipCall> LineStatus::ringingCall() const
{
    for (const SipCall &call : calls) {
        if (call.state() == CallState::incoming)
            return call;
    }
    return std::nullopt;
}

// Lower ranks sort first. Calls outrank registration: a line whose registration failed but which
// has a connected call gets 1, not 2.
int LineStatus::statusRank() const
{
    if (isRinging())
        return 0;
    if (inCall())
        return 1;
    switch (registration.status()) {
    case RegistrationStatus::failed:
        return 2;
    case RegistrationStatus::registering:
        return 3;
    case RegistrationStatus::registered:
        return 4;
    case RegistrationStatus::unregistered:
        break;
    }
    return 5;
}

// Takes the later of the last recorded call and the current calls by start time. With a recorded
// call at 10:00 and a current one from 10:05 the result is 10:05; with neither it is empty.
std::optional<QDateTime> LineStatus::lastActivity() const
{
    std::optional<QDateTime> latest;
    if (lastCall)
        latest = toDateTime(lastCall->startedAt());
    for (const SipCall &call : calls) {
        if (!latest || call.startedAt() > *latest)
            latest = call.startedAt();
    }
    return latest;
}

// The filters overlap, and a line that is still registering matches none of the last three.
bool LineStatus::matches(LineFilter filter) const
{
    switch (filter) {
    case LineFilter::all:
        return true;
    case LineFilter::ringing:
        return isRinging();
    case LineFilter::inCall:
        return inCall();
    case LineFilter::registered:
        return registration.status() == RegistrationStatus::registered;
    case LineFilter::error:
        return registration.status() == RegistrationStatus::failed;
    case LineFilter::unregistered:
        return registration.status() == RegistrationStatus::unregistered;
    }
    return false;
}

QList<LineStatus> filterLines(const QList<LineStatus> &lines,
                              const std::optional<QString> &centralFilter,
                              const QHash<QString, QString> &centralNames, LineFilter statusFilter,
                              const QString &query, LineSort sort,
                              const std::optional<QString> &tagFilter)
{
    // Normalised once here, as lineKept expects; a query of only spaces becomes empty and filters
    // nothing.
    const QString needle = query.trimmed().toLower();
    QList<LineStatus> kept;
    for (const LineStatus &line : lines) {
        if (lineKept(line, centralFilter, centralNames, statusFilter, needle, tagFilter))
            kept << line;
    }
    // Stability matters because before treats some lines as equal, for example two with the same
    // lower-cased title, and these should not swap places between refreshes.
    std::stable_sort(kept.begin(), kept.end(), [sort](const LineStatus &a, const LineStatus &b) {
        return before(a, b, sort);
    });
    return kept;
}

// All the filters must pass. An unset tag or central filter lets every line through, and the text
// search, which builds several strings, runs last.
bool lineKept(const LineStatus &line, const std::optional<QString> &centralFilter,
              const QHash<QString, QString> &centralNames, LineFilter statusFilter,
              const QString &needle, const std::optional<QString> &tagFilter)
{
    if (!line.matches(statusFilter))
        return false;
    if (tagFilter && !line.account.account().tags().contains(*tagFilter))
        return false;
    // A line without a central is dropped too, since an empty optional differs from one that holds
    // an id.
    if (centralFilter && line.account.centralId() != centralFilter)
        return false;
    return needle.isEmpty() || containsQuery(line, centralNames, needle);
}

// Stricter than a tie in before: titles must match even under the activity order, where lines with
// equal times are not compared by title.
bool sortsAlike(const LineStatus &a, const LineStatus &b, LineSort sort)
{
    if (a.isRinging() != b.isRinging() ||
        a.account.account().title().toLower() != b.account.account().title().toLower())
        return false;
    switch (sort) {
    case LineSort::name:
        return true;
    case LineSort::status:
        return a.statusRank() == b.statusRank();
    case LineSort::activity:
        return a.lastActivity() == b.lastActivity();
    }
    return false;
}

// A line adds to every filter it matches, so the counts can sum to more than the number of lines.
// Filters without matches are present with 0.
QMap<LineFilter, int> countLines(const QList<LineStatus> &lines)
{
    QMap<LineFilter, int> counts;
    for (LineFilter filter :
         {LineFilter::all, LineFilter::ringing, LineFilter::inCall, LineFilter::registered,
          LineFilter::error, LineFilter::unregistered}) {
        counts[filter] =
            int(std::count_if(lines.cbegin(), lines.cend(),
                              [filter](const LineStatus &l) { return l.matches(filter); }));
    }
    return counts;
}

// Tags differing only in case stay separate, and the sort is by code unit, so "Zeta" comes before
// "alfa".
QStringList lineTags(const QList<LineStatus> &lines)
{
    QStringList tags;
    for (const LineStatus &line : lines)
        tags += line.account.account().tags();
    tags.removeDuplicates();
    std::sort(tags.begin(), tags.end());
    return tags;
}

} // namespace vintor
