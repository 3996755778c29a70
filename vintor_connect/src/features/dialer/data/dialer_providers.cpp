#include "features/dialer/dialer.h"

#include "vintor_namespace.h"

namespace vintor {

const Provider<TextNotifier> dialNumberProvider([](StateScope &) {
    return std::make_unique<TextNotifier>();
});
const Provider<TextNotifier> dialLineIdProvider([](StateScope &) {
    return std::make_unique<TextNotifier>();
});
const Provider<LastLineNotifier> lastLineByNumberProvider([](StateScope &) {
    return std::make_unique<LastLineNotifier>();
});

} // namespace vintor
