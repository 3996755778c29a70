/*
 * Keeps the list of feature codes in a StoredSetting, which holds the current value, loads it and
 * writes it as JSON through readList and writeList. Single edits copy the current list, alter the
 * copy and hand it to change(). An import goes through commit() instead, because its caller must
 * learn of a failed write. Codes coming in through save() or import() pass refusalOf() before the
 * list is touched. A code's place is its id together with its central, so a general code and a
 * central's version of it can stand side by side.
 */
#include "features/codes/data/feature_codes_notifier.h"

#include "features/diagnostics/diagnostics.h"

#include <QSet>

#include <exception>
#include <stdexcept>
#include <utility>

#include "vintor_namespace.h"

namespace vintor {

namespace {

using List = QList<FeatureCode>;

/// Members that are not objects are skipped; one code that does not read fails the list.
List readList(const MorvaneJson &stored)
{
    const auto list = stored.is_object() ? stored.find("codes") : stored.end();
    // The checks run in this order because `list` may be dereferenced only once it is known not to
    // be the end.
    if (!stored.is_object() || list == stored.end() || !list->is_array())
        throw std::invalid_argument("the stored value holds no list of feature codes");
    List codes;
    for (const MorvaneJson &item : *list) {
        if (item.is_object())
            codes.append(FeatureCode::fromJson(item));
    }
    return codes;
}

MorvaneJson writeList(const List &codes)
{
    // Made an array explicitly, so that an empty list is written as [] and not as null, which
    // readList would refuse.
    MorvaneJson list = MorvaneJson::array();
    for (const FeatureCode &code : codes)
        list.push_back(code.toJson());
    MorvaneJson value = MorvaneJson::object();
    value["codes"] = std::move(list);
    return value;
}

// Two absent centrals compare equal and an absent one differs from any set one, so a general code
// matches only general codes.
bool samePlace(const FeatureCode &a, const FeatureCode &b)
{
    return a.id() == b.id() && a.centralId() == b.centralId();
}

// The same rule as samePlace in a form a set can hold; the two must change together. The separator
// stops central and id from running into each other: central "a" with id "bc" and central "ab"
// with id "c" give different keys.
QString placeKey(const FeatureCode &code)
{
    // The central first, as an absent one can never look like an id.
    return (code.centralId() ? QStringLiteral("c:") + *code.centralId() : QStringLiteral("g")) +
           QChar(0x1f) + code.id();
}

// Reports the first refused code only. An empty list passes, so a replacing import may leave no
// codes.
Result<void> refusalOf(const List &codes)
{
    for (const FeatureCode &code : codes) {
        if (const auto refusal = featureCodeRefusal(code.code()))
            return Result<void>::err(UnknownFailure(*refusal));
    }
    return Result<void>::ok();
}

} // namespace

FeatureCodesNotifier::FeatureCodesNotifier(QObject *parent)
    : QObject(parent),
      _setting({.key = QString::fromLatin1(storageKey),
                .decode = &readList,
                .encode = &writeList,
                .merge = StoredSetting<List>::takeStored(),
                // The stored list is the whole truth: a write replaces it entirely.
                .entries = SettingEntries::whole(),
                .store = SettingStore::jsonText(),
                .unreadableText = QStringLiteral("No se pudieron leer los "
                                                 "códigos de servicio guardados"),
                .unwrittenText = QStringLiteral("No se pudieron guardar los códigos de servicio"),
                .category = &lcFeatureCodes,
                .changed = [this] { Q_EMIT stateChanged(); },
                .initial = builtInFeatureCodes()})
{
    // A constructor cannot await; whoever needs the stored list awaits loaded().
    _setting.startLoading();
}

QCoro::Task<void> FeatureCodesNotifier::loaded() const
{
    return _setting.load();
}

QCoro::Task<void> FeatureCodesNotifier::change(List codes)
{
    return _setting.change(std::move(codes), SettingTouch::all());
}

QCoro::Task<Result<void>> FeatureCodesNotifier::save(FeatureCode code)
{
    if (Result<void> refused = refusalOf({code}); refused.isError())
        co_return refused;
    List next = state();
    bool replaced = false;
    for (FeatureCode &existing : next) {
        if (samePlace(existing, code)) {
            existing = code;
            replaced = true;
            // Only the first match is replaced.
            break;
        }
    }
    if (!replaced)
        next.append(std::move(code));
    auto writing = change(std::move(next));
    co_await writing;
    // A failed write is not reported here: the setting warns of it and the new list stays in use.
    // An error from this method means a refused code.
    co_return Result<void>::ok();
}

QCoro::Task<void> FeatureCodesNotifier::remove(QString id, std::optional<QString> centralId)
{
    List next = state();
    // The captures by reference are sound because removeIf finishes before the method returns its
    // task.
    next.removeIf(
        [&](const FeatureCode &code) { return code.id() == id && code.centralId() == centralId; });
    return change(std::move(next));
}

QCoro::Task<void> FeatureCodesNotifier::removeCentral(QString centralId)
{
    List next = state();
    next.removeIf([&](const FeatureCode &code) { return code.centralId() == centralId; });
    return change(std::move(next));
}

QCoro::Task<void> FeatureCodesNotifier::resetToDefaults()
{
    // Works on a copy, so the shared built-in list stays intact. General codes that the user added
    // or changed are dropped.
    List next = builtInFeatureCodes();
    for (const FeatureCode &code : state()) {
        if (code.centralId())
            next.append(code);
    }
    return change(std::move(next));
}

QCoro::Task<Result<int>> FeatureCodesNotifier::import(List codes, bool replace)
{
    if (Result<void> refused = refusalOf(codes); refused.isError())
        co_return Result<int>::err(refused.failure());
    // Counted before `codes` is moved from below.
    const int count = int(codes.size());
    // Taken once the stored list is in: the codes kept are those of the list as stored.
    auto loading = loaded();
    co_await loading;
    List next;
    if (!replace) {
        // With a, b, c in the list, importing b and d in a merge gives a, c, b, d.
        QSet<QString> imported;
        for (const FeatureCode &code : codes)
            imported.insert(placeKey(code));
        for (const FeatureCode &code : state()) {
            if (!imported.contains(placeKey(code)))
                next.append(code);
        }
    }
    next.append(std::move(codes));
    // Stored before it is shown: an import that cannot be stored changes nothing.
    std::exception_ptr failure;
    try {
        auto writing = _setting.commit(std::move(next), SettingTouch::all());
        co_await writing;
    } catch (...) {
        failure = std::current_exception();
    }
    // The caught exception travels on as the failure's cause.
    if (failure)
        co_return Result<int>::err(
            StorageFailure(QStringLiteral("No se pudieron guardar los códigos de la central"),
                           std::nullopt, failure));
    co_return Result<int>::ok(count);
}

} // namespace vintor
