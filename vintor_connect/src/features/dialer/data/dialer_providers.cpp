#include "features/dialer/dialer.h"

#include "vintor_namespace.h"

namespace vintor {

const Provider<TextHolder> dialNumberProvider([](StateScope &) {
    return std::make_unique<TextHolder>();
});
const Provider<TextHolder> dialLineIdProvider([](StateScope &) {
    return std::make_unique<TextHolder>();
});
const Provider<LastLineNotifier> lastLineByNumberProvider([](StateScope &) {
    return std::make_unique<LastLineNotifier>();
});

} // namespace vintor
