/*
 * Defines the provider, whose factory makes the notifier without a parent.
 */
#include "features/codes/codes.h"

#include "vintor_namespace.h"

namespace vintor {

const Provider<FeatureCodesNotifier> featureCodesProvider([](StateScope &) {
    return std::make_unique<FeatureCodesNotifier>();
});

} // namespace vintor
