#pragma once

#include "features/audio/data/audio_settings_notifiers.h"
#include "features/audio/data/audio_source_notifiers.h"
#include "platform/file_dialog_client.h"
#include "qml_face.h"
#include "sip_engine.h"
#include "view_object.h"

#include <QPointer>
#include <QQmlEngine>

#include <memory>

#include "vintor_namespace.h"

namespace vintor {

/// What the audio feature's screens and fields make their own objects from (QML builds them
/// without arguments); the composition root fills it, a view test builds its own.
struct AudioViewSources
{
    QPointer<SipEngine> engine;
    QPointer<AudioSettingsNotifier> settings;
    QPointer<RingtoneSettingsNotifier> ringtones;
    QPointer<AudioDevicesNotifier> devices;
    QPointer<BuiltInRingtonesNotifier> builtInRingtones;
    QPointer<CustomRingtonesNotifier> customRingtones;
    /// The host's file dialogs; without them a file cannot be chosen.
    std::shared_ptr<const FileDialogClient> dialogs;

    VINTOR_REQUIRED_SOURCES(engine, settings, ringtones, devices, builtInRingtones, customRingtones)
};

/// What the audio feature's screens and fields make their objects from, as the views'
/// singleton `AudioViews`.
class AudioViews : public ViewSources<AudioViewSources>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using ViewSources::ViewSources;
    static AudioViews *create(QQmlEngine *, QJSEngine *js)
    {
        return QmlInstance<AudioViews>::forEngine(js);
    }
};

/// Seconds with one decimal and " s": 2500 ms is "2.5 s".
[[nodiscard]] QString secondsText(qint64 milliseconds);

} // namespace vintor
