#include "features/centrals/centrals.h"

#include "vintor_namespace.h"

namespace vintor {

const Provider<CentralsNotifier> centralsProvider([](StateScope &) {
    return std::make_unique<CentralsNotifier>();
});

const Provider<CentralFilterNotifier> centralFilterProvider([](StateScope &) {
    return std::make_unique<CentralFilterNotifier>();
});

} // namespace vintor
