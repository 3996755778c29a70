#pragma once
// The stores started afresh between the steps of an end-to-end test.
#include "data/morvane_data.h"
#include "storage/morvane_storage.h"
#include "storage/sqlite_storage_driver.h"

#include <vtest/await.h>

namespace vintor_e2e {

/// The stores started afresh: what is read next comes from the files, as in a new process.
inline void restartStores()
{
    vtest::await(morvane::SqliteStorageDriver::shared().resetForTesting());
    morvane::MorvaneStorage::resetForTesting();
    morvane::MorvaneData::resetForTesting();
}

} // namespace vintor_e2e
