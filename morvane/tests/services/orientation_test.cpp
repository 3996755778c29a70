/*
 * Checks how the orientation manager starts: init takes the stored mode or else the given default,
 * then publishes it and requests the matching orientations. Manager and store are shared by the
 * process, so each case resets both, writes its value and only then awaits init.
 */
#include "core/morvane.h"
#include "core/orientation/morvane_orientation_manager.h"
#include "storage/morvane_storage.h"

#include <QSignalSpy>

#include <gtest/gtest.h>
#include <vtest/await.h>

using namespace morvane;
using O = MorvaneDeviceOrientation;
using M = MorvaneOrientationMode;

namespace {

TEST(OrientationManager, Init_StoredOrDefault_PublishesAndRequestsTheMode)
{
    struct Case
    {
        const char *what;
        // JSON text, so a stored string carries its own quotes: "\"Landscape\"" is a string, while
        // "3" is a number and leads to the default. Without a value the key is not written.
        std::optional<const char *> stored;
        M defaultMode;
        M expected;
        QList<O> request;
        // The mode is automatic after a reset, so a case that ends in automatic expects no signal
        // and the others one.
        int signalCount;
    };
    const QList<O> all{O::portraitUp, O::portraitDown, O::landscapeLeft, O::landscapeRight};
    const std::vector<Case> cases{
        {"nothing stored, default portrait",
         std::nullopt,
         M::portrait,
         M::portrait,
         {O::portraitUp, O::portraitDown},
         1},
        {"stored Landscape in any case",
         "\"Landscape\"",
         M::automatic,
         M::landscape,
         {O::landscapeLeft, O::landscapeRight},
         1},
        {"a text naming no mode is auto, not the default", "\"sideways\"", M::portrait,
         M::automatic, all, 0},
        {"a stored non-text falls back to the default",
         "3",
         M::landscape,
         M::landscape,
         {O::landscapeLeft, O::landscapeRight},
         1},
        {"default auto changes nothing", std::nullopt, M::automatic, M::automatic, all, 0},
    };
    auto *manager = MorvaneOrientationManager::instance();
    for (const Case &c : cases) {
        // GIVEN the stored choice (the store in memory)
        Morvane::resetForTesting();
        MorvaneStorage::resetForTesting();
        manager->resetForTesting();
        if (c.stored)
            vtest::await(
                MorvaneStorage::setValue(QString::fromLatin1(MorvaneOrientationManager::storageKey),
                                         MorvaneJson::parse(*c.stored)));
        // Created after the reset and before init, so that it counts the signals of init alone.
        QSignalSpy spy(manager, &MorvaneOrientationManager::modeChanged);
        // WHEN the manager starts with the default
        vtest::await(manager->init(c.defaultMode));
        // THEN the mode is published and its orientations requested
        EXPECT_EQ(manager->mode(), c.expected) << c.what;
        EXPECT_EQ(manager->lastRequest(), c.request) << c.what;
        EXPECT_EQ(spy.count(), c.signalCount) << c.what;
    }
    EXPECT_EQ(toString(M::landscape), QStringLiteral("MorvaneOrientationMode.landscape"));
    // No fixture cleans up here, so the last case's stored value and mode are cleared by hand for
    // later tests.
    MorvaneStorage::resetForTesting();
    manager->resetForTesting();
}

} // namespace
