#pragma once

#include "features/autoanswer/data/auto_answer_notifiers.h"
#include "platform/file_dialog_client.h"
#include "qml_face.h"
#include "sip_engine.h"
#include "view_object.h"

#include <QPointer>
#include <QQmlEngine>

#include <memory>

#include "vintor_namespace.h"

namespace vintor {

/// What the answering-machine screens make their own objects from; the composition root fills
/// it, a view test builds its own.
struct AutoAnswerViewSources
{
    QPointer<SipEngine> engine;
    QPointer<AutoAnswerNotifier> settings;
    QPointer<GreetingsNotifier> greetings;
    /// The host's file dialogs; without them a file cannot be chosen.
    std::shared_ptr<const FileDialogClient> dialogs;

    VINTOR_REQUIRED_SOURCES(engine, settings, greetings)
};

/// What the answering-machine screens make their objects from, as the views' singleton
/// `AutoAnswerViews`.
class AutoAnswerViews : public ViewSources<AutoAnswerViewSources>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using ViewSources::ViewSources;
    static AutoAnswerViews *create(QQmlEngine *, QJSEngine *js)
    {
        return QmlInstance<AutoAnswerViews>::forEngine(js);
    }
};

} // namespace vintor
