#pragma once

#include "features/audio/audio.h"
#include "features/autoanswer/autoanswer.h"
#include "features/codes/codes.h"

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include "vintor_namespace.h"

namespace vintor {

/// What goes with a deleted central or line: the settings other features keep under its id.
/// Each clearing takes its own copy of the holders' (weak) references, so that it runs on after
/// the editor that started it, and that editor's copy of the service, have gone; a holder
/// already gone is skipped.
class DeletionCascades
{
public:
    struct Sources
    {
        QPointer<FeatureCodesNotifier> codes;
        QPointer<AudioSettingsNotifier> audio;
        QPointer<RingtoneSettingsNotifier> ringtones;
        QPointer<AutoAnswerNotifier> autoAnswer;
    };

    explicit DeletionCascades(Sources sources) : _sources(std::move(sources)) {}

    /// A deleted central's feature codes, audio profile and ringtone choices, one after the
    /// other.
    [[nodiscard]] QCoro::Task<void> forgetCentral(QString centralId) const;
    /// A deleted line's answering-machine settings, audio profile and ringtone choices, one
    /// after the other.
    [[nodiscard]] QCoro::Task<void> forgetLine(QString lineId) const;

private:
    Sources _sources;
};

} // namespace vintor
