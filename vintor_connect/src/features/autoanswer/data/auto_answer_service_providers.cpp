/*
 * Assembles the answering machine's service from the holders of its state, read out of the scope,
 * together with the function that tells whether an audio file exists.
 */
#include "features/audio/audio.h"
#include "features/autoanswer/autoanswer.h"
#include "features/autoanswer/data/auto_answer_service.h"
#include "features/call/call.h"
#include "features/history/history.h"
#include "features/lines/lines.h"

#include "vintor_namespace.h"

namespace vintor {

// Each read is dereferenced on the spot, so every provider named here has to yield an object. The
// designated initializers must follow the order in which Sources declares its members, so a new
// source takes the same position in both places.
const Provider<AutoAnswerService> autoAnswerServiceProvider([](StateScope &scope) {
    // The holders it reads exist and start loading before the first call arrives.
    return std::make_unique<AutoAnswerService>(
        AutoAnswerService::Sources{.engine = *sipEngineProvider.read(scope),
                                   .settings = *autoAnswerProvider.read(scope),
                                   .greetings = *greetingsProvider.read(scope),
                                   .modes = *lineModesProvider.read(scope),
                                   .oneAtATime = *autoAnswerOneAtATimeProvider.read(scope),
                                   .history = *callHistoryProvider.read(scope),
                                   .messages = *voiceMessagesProvider.read(scope),
                                   .automatedCalls = *automatedCallsProvider.read(scope),
                                   .status = *autoAnswerStatusProvider.read(scope),
                                   .fileExists = &audioFileExists});
});

} // namespace vintor
