/*
 * Sets how the centrals' notifier and the holder of the filtered central's id are built; neither
 * factory reads the scope.
 */
#include "features/centrals/centrals.h"

#include "vintor_namespace.h"

namespace vintor {

const Provider<CentralsNotifier> centralsProvider([](StateScope &) {
    return std::make_unique<CentralsNotifier>();
});

const Provider<ValueHolder<std::optional<QString>>> centralFilterProvider([](StateScope &) {
    return std::make_unique<ValueHolder<std::optional<QString>>>();
});

} // namespace vintor
