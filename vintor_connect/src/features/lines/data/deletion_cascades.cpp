/*
 * Clears what other features keep for a deleted central or line, one holder after the other. The
 * public methods only pass a copy of _sources and the id to free coroutines, and each step awaits
 * the holder's own removal before the next begins.
 */
#include "features/lines/data/deletion_cascades.h"

#include "vintor_namespace.h"

namespace vintor {

namespace {

// The coroutines take the holders by value: what they need lives in their own frames, not in
// the service that started them.

QCoro::Task<void> removeCodesOfCentral(QPointer<FeatureCodesNotifier> codes, QString centralId)
{
    if (!codes)
        co_return;
    auto removing = codes->removeCentral(std::move(centralId));
    co_await removing;
}

QCoro::Task<void> forgetCentralIn(DeletionCascades::Sources sources, QString centralId)
{
    // The id is copied here, not moved, because the later steps need it too.
    auto removingCodes = removeCodesOfCentral(sources.codes, centralId);
    co_await removingCodes;
    if (sources.audio) {
        auto forgetting = sources.audio->forget(CascadeLevel::central, centralId);
        co_await forgetting;
    }
    if (sources.ringtones) {
        auto forgetting = sources.ringtones->forget(CascadeLevel::central, centralId);
        co_await forgetting;
    }
}

QCoro::Task<void> forgetLineIn(DeletionCascades::Sources sources, QString lineId)
{
    if (sources.autoAnswer) {
        auto removing = sources.autoAnswer->remove(lineId);
        co_await removing;
    }
    // Tested right before use and not once at the top, since a holder can be deleted while an
    // earlier step is awaited.
    if (sources.audio) {
        auto forgetting = sources.audio->forget(CascadeLevel::line, lineId);
        co_await forgetting;
    }
    if (sources.ringtones) {
        auto forgetting = sources.ringtones->forget(CascadeLevel::line, lineId);
        co_await forgetting;
    }
}

} // namespace

QCoro::Task<void> DeletionCascades::forgetCentral(QString centralId) const
{
    // A plain function that returns the task: as a coroutine it would keep this in its frame.
    return forgetCentralIn(_sources, std::move(centralId));
}

QCoro::Task<void> DeletionCascades::forgetLine(QString lineId) const
{
    return forgetLineIn(_sources, std::move(lineId));
}

} // namespace vintor
