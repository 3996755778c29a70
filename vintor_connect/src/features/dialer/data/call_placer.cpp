/*
 * Remembers which line last called each number, places calls, and builds the rows of the line
 * picker. LastLineNotifier holds the number-to-line map and persists it through its StoredSetting.
 * CallPlacer picks a line with callLine(), awaits the controller, and on success feeds the pair
 * back into LastLineNotifier, which resolve() later reads. The picker functions keep no state:
 * linePickerRows() starts from registeredLines() and arranges the result into sections of headers
 * and tiles.
 */
#include "features/dialer/data/call_placer.h"

#include "features/account/account.h"
#include "features/call/call.h"
#include "features/diagnostics/diagnostics.h"

#include <algorithm>

#include "vintor_namespace.h"

namespace vintor {

namespace {

// A value that is not a string is kept as its JSON text, so one odd entry does not make the whole
// map fail to load.
QString storedText(const MorvaneJson &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

} // namespace

LastLineNotifier::LastLineNotifier(QObject *parent)
    : QObject(parent),
      _setting(
          {.key = QString::fromLatin1(storageKey),
           .decode =
               [](const MorvaneJson &stored) {
                   // Only an object has the number keys this map is built from, so any other
                   // stored value is rejected by throwing instead of being read as an empty map.
                   if (!stored.is_object())
                       throw std::invalid_argument("the stored lines are not an object");
                   State read;
                   for (auto it = stored.begin(); it != stored.end(); ++it)
                       read.insert(QString::fromStdString(it.key()), storedText(it.value()));
                   return read;
               },
           .encode =
               [](const State &state) {
                   MorvaneJson json = MorvaneJson::object();
                   // QHash iterates in no fixed order; sorting the keys adds the members in the
                   // same order for the same map.
                   QStringList numbers = state.keys();
                   numbers.sort();
                   for (const QString &number : numbers)
                       json[number.toStdString()] = state.value(number).toStdString();
                   return json;
               },
           // What was remembered before the load finished wins over the stored pairs.
           .merge =
               [](const State &current, State stored, bool) {
                   // With "100" held as line B in memory and stored pairs "100" to A and "200" to
                   // C, the result is "100" to B and "200" to C: stored numbers survive, and newer
                   // choices are kept.
                   for (auto it = current.cbegin(); it != current.cend(); ++it)
                       stored.insert(it.key(), it.value());
                   return std::optional<State>(std::move(stored));
               },
           .entries = SettingEntries::objectMembers(),
           .store = SettingStore::jsonText(),
           .unreadableText = QStringLiteral("No se pudo leer la última línea usada por número"),
           .unwrittenText = QStringLiteral("No se pudo guardar la última línea usada por número"),
           .category = &lcKeyboard,
           .changed = [this] { Q_EMIT stateChanged(); },
           .loaded = {},
           .initial = {}})
{
    _setting.startLoading();
}

void LastLineNotifier::remember(const QString &number, const QString &lineId)
{
    // Calling a number again on the same line ends here, without a new write or a change to the
    // setting.
    const auto it = state().constFind(number);
    if (it != state().cend() && *it == lineId)
        return;
    // state() is read-only, so the change is made on a copy and handed over whole, together with
    // the one entry that was touched.
    State next = state();
    next.insert(number, lineId);
    detach(_setting.change(std::move(next), SettingTouch::entry(number)),
           QStringLiteral("Guardar la última línea usada"));
}

CallPlacer::CallPlacer(SipController *controller, CallAccountNotifier *callAccount,
                       LastLineNotifier *lastLines, QObject *parent)
    : QObject(parent), _controller(controller), _callAccount(callAccount), _lastLines(lastLines)
{
}

std::optional<QString> CallPlacer::resolve(const QString &number,
                                           const std::optional<QString> &preferred) const
{
    // The controller can be destroyed before the placer, and without its state no registration can
    // be tested.
    if (!_controller)
        return std::nullopt;
    return callLine({.asked = preferred,
                     .number = number,
                     .lastLines = _lastLines ? _lastLines->state() : LastLineNotifier::State(),
                     .configured = std::nullopt},
                    _controller->state(), _callAccount ? _callAccount->state() : std::nullopt);
}

// Both parameters are taken by value: a coroutine copies them into its frame, so they stay valid
// across the co_await even when the caller's strings are gone.
QCoro::Task<PlaceOutcome> CallPlacer::place(QString number, std::optional<QString> lineId)
{
    // Taken before the first suspension, because the placer may be destroyed while the call is
    // being set up.
    QPointer<CallPlacer> self(this);
    if (!_controller)
        co_return PlaceOutcome{false, noLineMessage};
    // The number and its remembered lines are left empty here, so only the asked line or the call
    // account can be chosen. A caller that wants the remembered line passes it as lineId, for
    // example from resolve().
    const std::optional<QString> line =
        callLine({.asked = lineId, .number = {}, .lastLines = {}, .configured = std::nullopt},
                 _controller->state(), _callAccount ? _callAccount->state() : std::nullopt);
    if (!line)
        co_return PlaceOutcome{false, noLineMessage};
    auto calling = _controller->call(number, *line);
    const Result<SipCall> result = co_await calling;
    if (result.isError())
        co_return PlaceOutcome{false, failedPrefix + result.failure().message()};
    // Reached only after a successful call. After the await, members may be read only if self is
    // still set. The line stored is the one used, not the one asked for: if A was asked but is not
    // registered and the call account B was used, B is remembered.
    if (self && _lastLines)
        _lastLines->remember(number, *line);
    co_return PlaceOutcome{true, QString()};
}

QList<SipAccount> registeredLines(const QList<SipAccountModel> &lines, const SipState &state)
{
    QList<SipAccount> out;
    for (const SipAccountModel &line : lines)
        if (state.isRegistered(line.account().id()))
            out.append(line.account());
    // The sort is stable, so lines whose titles differ only in case keep their configured order
    // and the picker does not shuffle them.
    std::stable_sort(out.begin(), out.end(), [](const SipAccount &a, const SipAccount &b) {
        return a.title().toLower() < b.title().toLower();
    });
    return out;
}

int registeredLineCount(const QList<SipAccountModel> &lines, const SipState &state)
{
    // Must use the same test as registeredLines(), or the count and the list would disagree.
    return int(std::count_if(lines.cbegin(), lines.cend(), [&](const SipAccountModel &line) {
        return state.isRegistered(line.account().id());
    }));
}

namespace {

// Expects q already trimmed and lower-cased, as linePickerRows() passes it; only the line's own
// texts are lowered here. An empty q matches every line.
bool matches(const SipAccount &line, const QString &q)
{
    if (q.isEmpty())
        return true;
    if (line.title().toLower().contains(q) || line.username().toLower().contains(q) ||
        line.domain().toLower().contains(q))
        return true;
    return std::any_of(line.tags().cbegin(), line.tags().cend(),
                       [&](const QString &tag) { return tag.toLower().contains(q); });
}

LinePickerRow header(const QString &text)
{
    LinePickerRow row;
    // The "header:" and "line:" prefixes keep a section's key apart from a line's key, even if a
    // line's id equals a header's text.
    row.key = QStringLiteral("header:") + text;
    row.kind = QStringLiteral("header");
    row.text = text;
    return row;
}

LinePickerRow tile(const SipAccount &line, const SipState &state, bool isDefault,
                   const QString &badge)
{
    LinePickerRow row;
    row.key = QStringLiteral("line:") + line.id();
    row.kind = QStringLiteral("line");
    row.text = line.title();
    row.lineId = line.id();
    row.isDefault = isDefault;
    row.badge = badge;
    QStringList parts{line.username() + QStringLiteral("@") + line.domain()};
    const bool dialing = state.isDialingOn(line.id());
    // Dialing takes precedence over the call count. An idle line shows just "user@domain", one
    // with two calls "user@domain · 2 en curso", and a dialing one "user@domain · llamando" with
    // its row disabled.
    if (dialing)
        parts << QStringLiteral("llamando");
    else if (const auto calls = state.callsOf(line.id()).size(); calls > 0)
        parts << QString::number(calls) + QStringLiteral(" en curso");
    row.subtitle = parts.join(QStringLiteral(" · "));
    row.enabled = !dialing;
    return row;
}

} // namespace

QList<LinePickerRow> linePickerRows(const QList<SipAccountModel> &configured, const SipState &state,
                                    const std::optional<SipAccount> &callAccount,
                                    const std::optional<QString> &suggestedLineId,
                                    const QString &query)
{
    const QList<SipAccount> lines = registeredLines(configured, state);
    const std::optional<QString> defaultId =
        callAccount ? std::optional<QString>(callAccount->id()) : std::nullopt;
    std::optional<SipAccount> defaultLine, suggested;
    // Both are looked up among the registered lines, so an unregistered call account or suggestion
    // gets no section. When both ids name the same line, the first branch wins and it appears
    // once, as the default.
    for (const SipAccount &line : lines) {
        if (defaultId && line.id() == *defaultId)
            defaultLine = line;
        else if (suggestedLineId && line.id() == *suggestedLineId)
            suggested = line;
    }
    const QString q = query.trimmed().toLower();
    QList<SipAccount> others;
    for (const SipAccount &line : lines)
        if ((!defaultLine || line.id() != defaultLine->id()) &&
            (!suggested || line.id() != suggested->id()) && matches(line, q))
            others.append(line);

    QList<LinePickerRow> rows;
    // This notice means that no line is registered. A query that matches nothing adds no such row.
    if (lines.isEmpty()) {
        LinePickerRow empty;
        empty.key = QStringLiteral("empty");
        empty.kind = QStringLiteral("empty");
        empty.text = QStringLiteral("No hay ninguna línea registrada");
        rows.append(empty);
    }
    if (defaultLine && q.isEmpty()) {
        rows << header(QStringLiteral("POR DEFECTO")) << tile(*defaultLine, state, true, {});
    }
    if (suggested && q.isEmpty()) {
        rows << header(QStringLiteral("SUGERIDA"))
             << tile(*suggested, state, false, QStringLiteral("usada antes con este número"));
    }
    if (!others.isEmpty()) {
        // The remaining lines keep the title order from registeredLines(); a query only changes
        // their heading and filters them.
        rows << header(q.isEmpty() ? QStringLiteral("ACTIVAS") : QStringLiteral("RESULTADOS"));
        for (const SipAccount &line : others)
            rows << tile(line, state, false, {});
    }
    return rows;
}

} // namespace vintor
